#!/bin/sh
# Installs what is missing, builds in Release and runs the main job: the player when it is
# built, otherwise the engine's demonstration over a generated sample.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/bin/QORPlayer ]; then
  exec build/release/bin/QORPlayer "$@"
fi
SAMPLE_DIR=build/release/sample
sh tests/fixtures/make_media.sh "$SAMPLE_DIR"
if [ -x build/release/bin/qor_demo ]; then
  exec build/release/bin/qor_demo "$SAMPLE_DIR" "$@"
fi
echo "Sample media generated in $SAMPLE_DIR:"
ls -l "$SAMPLE_DIR"
