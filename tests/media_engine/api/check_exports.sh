#!/bin/sh
# libVorpex.so exports its 54 ASF_ calls under their plain names, and nothing else.
set -eu
LIB=$1
EXPECTED="ASF_AdjustedWndRect ASF_CaptureBMP ASF_CaptureJPEG ASF_CloseFile ASF_GetExamine \
  ASF_GetFileInfo ASF_GetIOName ASF_GetPlayTime ASF_GetTerminalInfo ASF_GetVideoSize \
  ASF_Initialize ASF_OpenFile ASF_Pause ASF_Play ASF_PlayFirstFrame ASF_PlayOneByOne \
  ASF_PlaySound ASF_ReadFirstGPSInfo ASF_SetBFrameCallBack ASF_SetDDrawParam \
  ASF_SetDecCallBack ASF_SetDisplayCallBack ASF_SetEndCallBack ASF_SetMsgInitDraw \
  ASF_SetPlayRate ASF_SetPlayRect ASF_SetPlayTime ASF_SetVideoParam ASF_SetVolume \
  ASF_ShowOSDText ASF_Stop ASF_StopSound ASF_UnInitialize \
  ASF_WriteCloseFile ASF_WriteFrameToFile ASF_WriteOpenFile ASF_WriteReset \
  ASF_CloseIndexBuild ASF_CloseIndexReader ASF_GetBuildTotalSecond ASF_GetIndexFileInfo \
  ASF_OpenIndexBuild ASF_OpenIndexReader ASF_SetBuildCallBack ASF_SetReaderCallBack \
  ASF_StartIndexBuild ASF_StartIndexReader ASF_StopIndexBuild ASF_StopIndexReader \
  ASF_OpenConvert ASF_SetConvertCallBack ASF_StartConvert ASF_StopConvert ASF_CloseConvert"
# shellcheck disable=SC2086
sh "$(dirname "$0")/../../support/check_exact_exports.sh" "$LIB" $EXPECTED
