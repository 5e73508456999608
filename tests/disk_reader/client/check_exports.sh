#!/bin/sh
# A build of libTrevask.so exports its 56 names and nothing else, at 50 addresses: six
# names are second names of others.
set -eu
LIB=$1
EXPECTED="DR_GetMediaPartInfo DR_Search_Init DR_Search_Quit DR_GetEncrypt DR_SearchCheckEncrypt \
  DR_Search DR_SearchUnit DR_FreeSearch DR_FreeSearchUnit DR_GetUnitList DR_FreeUnitList \
  DR_FreeBadUnitList DR_GetBadUnitList DR_GetDateInfo DR_FreeDateInfo DR_Read_Init DR_Read_Quit \
  DR_GetInfo DR_ReadCheckEncrypt DR_StartRead DR_StartUnitRead DR_StopRead DR_StopUnitRead \
  DR_SeekTime DR_SeekPos DR_ReadFrame DR_ReadNextIFrame DR_ReadPrevIFrame DR_ReadUnitFrame \
  DR_FreeFrame DR_FormatMediaPart DR_DeleteUnit DR_ExportRawUnit DR_GetDiskDetail \
  COMM_InitSearch COMM_QuitSearch COMM_GetUnitList COMM_SearchUnitRecList COMM_FreeUnitList \
  COMM_FreeUnitRecList \
  PAVO_MRL_Init PAVO_MRL_End PAVO_MRL_SeekEnd PAVO_MRL_OpenFile PAVO_MRL_CloseFile \
  PAVO_MRL_ReadFileInfo PAVO_MRL_SeekBegin PAVO_MRL_SeekIFrame PAVO_MRL_GetNextFrame \
  PAVO_MRL_GetNextIFrame PAVO_MRL_GetPrevIFrame PAVO_MRL_FreeFrame PAVO_MRL_GetDateInfo \
  PAVO_MRL_Search PAVO_MRL_FreeSearch PAVO_MRL_FreeDateInfo"
# shellcheck disable=SC2086
sh "$(dirname "$0")/../../support/check_exact_exports.sh" "$LIB" $EXPECTED
addresses=$(nm -D --defined-only "$LIB" | awk '$3 ~ /^(DR_|COMM_|PAVO_MRL_)/ { print $1 }' | sort -u | wc -l)
echo "$(echo $EXPECTED | wc -w) names at $addresses addresses"
[ "$addresses" -eq 50 ]
