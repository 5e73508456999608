#!/bin/sh
# Installs what is missing, then builds and runs every test twice: in a Release build and
# in an AddressSanitizer + UndefinedBehaviorSanitizer build; then runs each libFuzzer
# target briefly (clang build) over its committed corpus.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh scripts/install-deps.sh
JOBS=$(nproc)
FUZZ_SECONDS=${QOR_FUZZ_SECONDS:-20}

echo "== Release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQOR_WERROR=ON >/dev/null
cmake --build build/release -j "$JOBS"
(cd build/release && ctest --output-on-failure -j "$JOBS")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_WERROR=ON -DQOR_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$JOBS" -LE no_sanitizer)

echo "== libFuzzer targets (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DQOR_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$JOBS"
sh scripts/run-fuzzers.sh build/fuzz "$FUZZ_SECONDS"
