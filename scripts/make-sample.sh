#!/bin/sh
# make-sample.sh MAKER SAMPLE SETTINGS: the main command's first-run step.
# - Makes the sample (recordings and a recorder disk image) with the sample maker MAKER into
#   the folder SAMPLE when it is not there yet; an existing sample is kept as it is.
# - When the player has no settings file SETTINGS yet, writes one whose last folder is the
#   sample's recordings, so the first "Browse Folder" opens there, and whose audio type is
#   the sample's sound (3, G.711 A-law). A settings file that exists is never touched; the
#   program itself keeps its own defaults.
set -eu
MAKER=$1 SAMPLE=$2 SETTINGS=$3
if [ ! -d "$SAMPLE" ]; then
  "$MAKER" "$SAMPLE"
fi
SAMPLE_ABS=$(cd "$SAMPLE" && pwd)
if [ ! -e "$SETTINGS" ] && [ ! -L "$SETTINGS" ]; then
  case $SAMPLE_ABS in
    *'
'*) echo "The sample's path holds a line break: no settings file written" >&2; exit 0 ;;
  esac
  # noclobber: a file that appeared meanwhile is not replaced.
  if (set -C; printf '[CONFIG]\nLAST_FOLDER=%s/recordings/\n[AUDIO]\nAUDIOTYPE=3\n' "$SAMPLE_ABS" >"$SETTINGS") 2>/dev/null; then
    echo "New settings $SETTINGS: \"Browse Folder\" opens at $SAMPLE_ABS/recordings/"
  fi
fi
