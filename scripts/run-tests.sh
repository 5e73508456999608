#!/bin/bash
# Installs what is missing, then builds and runs every test twice: in a Release build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build; runs the engine's threaded
# tests once more under ThreadSanitizer; then runs each libFuzzer target briefly (clang
# build) over its committed corpus.
set -eu
# pipefail keeps a failing ctest from hiding behind tee.
set -o pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/install-deps.sh
JOBS=$(nproc)
FUZZ_SECONDS=${QOR_FUZZ_SECONDS:-10}

echo "== Release build and tests ($(date +%T))"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON >/dev/null
cmake --build build/release -j "$JOBS"
LOGS=$(mktemp -d)
(cd build/release && ctest --output-on-failure -j "$JOBS") | tee "$LOGS/release.log"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests ($(date +%T))"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_WERROR=ON -DQOR_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$JOBS" -LE no_sanitizer) | tee "$LOGS/asan.log"

echo "== ThreadSanitizer build: engine threads, playback, conversion and their soaks, racing disk-reader opens and probes, the conversion window's run ($(date +%T))"
TSAN_TESTS="engine_base_tests engine_sound_tests queue_tests engine_play_clock_tests engine_playback_tests engine_play_soak_tests engine_api_tests engine_index_tests engine_asf_api_tests engine_writer_tests engine_player_step_tests engine_convert_tests disk_client_tests disk_reader_probe_tests player_convert_run_tests"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DQOR_TSAN=ON -DQOR_WERROR=ON -DQOR_BUILD_PLAYER=OFF -DQOR_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build/tsan -j "$JOBS" --target $TSAN_TESTS
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$JOBS" -R "^($(echo $TSAN_TESTS | tr ' ' '|'))\$") | tee "$LOGS/tsan.log"

echo "== libFuzzer targets (${FUZZ_SECONDS}s each) ($(date +%T))"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DQOR_FUZZ=ON >/dev/null
# Only the fuzz targets: the rest of the tree is built and tested above.
# shellcheck disable=SC2046
cmake --build build/fuzz -j "$JOBS" --target $(cut -d' ' -f1 build/fuzz/fuzzers.txt)
sh scripts/run-fuzzers.sh build/fuzz "$FUZZ_SECONDS" "$JOBS"

# One closing line over both ctest runs (a failing run has already stopped the script).
passed=0
for log in "$LOGS"/release.log "$LOGS"/asan.log "$LOGS"/tsan.log; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${n:-0}))
done
rm -rf "$LOGS"
echo "total: $passed passed, 0 failed ($(date +%T))"
