#!/bin/sh
# Installs what is missing, builds in Release, makes the sample on the first run
# (build/release/sample, kept across runs; scripts/make-sample.sh) and starts the player from
# its build folder. Without a display the player runs for a short while on a virtual X
# server (Xvfb), so the command also works on a headless machine.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
sh scripts/make-sample.sh build/release/bin/qor_sample build/release/sample build/release/bin/ZARIVavade.ini
PLAYER=build/release/bin/QORPlayer
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$PLAYER" "$@"
fi
SECS=${QOR_HEADLESS_SECONDS:-15}
echo "No display: running the player on Xvfb for ${SECS}s"
status=0
xvfb-run -a timeout "$SECS" "$PLAYER" "$@" || status=$?
# timeout's 124 means the player was still running when the time was up: it started fine.
if [ "$status" -eq 124 ] || [ "$status" -eq 0 ]; then
  echo "The player started and ran headless."
  exit 0
fi
echo "The player exited with status $status"
exit "$status"
