#!/bin/sh
# Runs every fuzz target of a fuzz build for the given seconds over a copy of its corpus,
# as many at a time as given (default 1). A failing target prints its log's tail. A build
# that lists no target, or a target without its committed seed corpus, fails: a fuzz stage
# that ran nothing, or ran from nothing, must not pass.
set -eu
BUILD=$1
SECONDS_EACH=${2:-20}
PARALLEL=${3:-1}
LIST="$BUILD/fuzzers.txt"
[ -s "$LIST" ] || { echo "no fuzz targets listed in $LIST (a build configured with -DQOR_FUZZ=ON lists them)"; exit 1; }
RESULTS=$(mktemp -d)

run_one() {
  name=$1 corpus=$2
  if [ ! -d "$corpus" ]; then
    echo "no seed corpus at $corpus" >"$RESULTS/$name.log"
    return
  fi
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/
  if "$BUILD/bin/$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 "$work" \
      2>"$RESULTS/$name.log"; then
    touch "$RESULTS/$name.ok"
  fi
  rm -rf "$work"
}

running=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  run_one "$name" "$corpus" </dev/null &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait
    running=0
  fi
done < "$LIST"
wait

count=0
failed=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  echo "-- $name"
  if [ -e "$RESULTS/$name.ok" ]; then
    grep -E 'stat::number_of_executed_units' "$RESULTS/$name.log" || true
    count=$((count + 1))
  else
    tail -60 "$RESULTS/$name.log"
    echo "fuzz target $name failed"
    failed=$((failed + 1))
  fi
done < "$LIST"
rm -rf "$RESULTS"
[ "$failed" -eq 0 ] || exit 1
echo "$count fuzz targets ran clean"
