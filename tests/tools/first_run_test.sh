#!/bin/sh
# first_run_test.sh SOURCE MAKER WORK: the main command's first-run step
# (scripts/make-sample.sh) into WORK as it runs into build/release: the sample is made and
# a new settings file points "Browse Folder" at it; a second run changes neither; a settings
# file the person already has is never touched. WORK is left for the player's first-run
# test.
set -eu
SOURCE=$1 MAKER=$2 WORK=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK/bin"
STEP="sh $SOURCE/scripts/make-sample.sh $MAKER $WORK/sample $WORK/bin/ZARIVavade.ini"

$STEP >"$WORK/first.log" || fail "first run: $(cat "$WORK/first.log")"
grep -q "Sample written to" "$WORK/first.log" || fail "the sample was not made"
[ "$(ls "$WORK/sample/recordings" | grep -c '\.qor$')" = 5 ] || fail "the sample has not five recordings"
[ -s "$WORK/sample/recorder-disk.img" ] || fail "the sample has no disk image"
ABS=$(cd "$WORK/sample" && pwd)
printf '[CONFIG]\nLAST_FOLDER=%s/recordings/\n[AUDIO]\nAUDIOTYPE=3\n' "$ABS" >"$WORK/expected.ini"
cmp -s "$WORK/expected.ini" "$WORK/bin/ZARIVavade.ini" || fail "settings: $(cat "$WORK/bin/ZARIVavade.ini")"

# A second run keeps both as they are.
stamp=$(ls -l --time-style=+%s.%N "$WORK/sample/recorder-disk.img")
$STEP >"$WORK/second.log" || fail "second run"
if grep -q "Sample written" "$WORK/second.log"; then fail "the sample was made again"; fi
[ "$stamp" = "$(ls -l --time-style=+%s.%N "$WORK/sample/recorder-disk.img")" ] || fail "the sample changed"
cmp -s "$WORK/expected.ini" "$WORK/bin/ZARIVavade.ini" || fail "the settings changed"

# The person's own settings file stays byte for byte.
mkdir -p "$WORK/own"
printf '[LANGUAGE]\r\nLANG=lan_ru\r\n' >"$WORK/own/ZARIVavade.ini"
cp "$WORK/own/ZARIVavade.ini" "$WORK/own.ini"
sh "$SOURCE/scripts/make-sample.sh" "$MAKER" "$WORK/sample" "$WORK/own/ZARIVavade.ini" >/dev/null || fail "run beside own settings"
cmp -s "$WORK/own.ini" "$WORK/own/ZARIVavade.ini" || fail "the person's settings file changed"
rm -rf "$WORK/own" "$WORK/own.ini" "$WORK/expected.ini"
echo "first_run_script: passed"
