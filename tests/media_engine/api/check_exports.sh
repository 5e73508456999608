#!/bin/sh
# Checks that libVorpex.so exports each play and conversion export under its plain name.
set -eu
LIB=$1
missing=0
for name in ASF_AdjustedWndRect ASF_CaptureBMP ASF_CaptureJPEG ASF_CloseFile ASF_GetExamine \
  ASF_GetFileInfo ASF_GetIOName ASF_GetPlayTime ASF_GetTerminalInfo ASF_GetVideoSize \
  ASF_Initialize ASF_OpenFile ASF_Pause ASF_Play ASF_PlayFirstFrame ASF_PlayOneByOne \
  ASF_PlaySound ASF_ReadFirstGPSInfo ASF_SetBFrameCallBack ASF_SetDDrawParam \
  ASF_SetDecCallBack ASF_SetDisplayCallBack ASF_SetEndCallBack ASF_SetMsgInitDraw \
  ASF_SetPlayRate ASF_SetPlayRect ASF_SetPlayTime ASF_SetVideoParam ASF_SetVolume \
  ASF_ShowOSDText ASF_Stop ASF_StopSound ASF_UnInitialize \
  ASF_OpenConvert ASF_SetConvertCallBack ASF_StartConvert ASF_StopConvert ASF_CloseConvert; do
  if ! nm -D --defined-only "$LIB" | awk '$2 == "T" { print $3 }' | grep -qx "$name"; then
    echo "missing export: $name"
    missing=1
  fi
done
exit $missing
