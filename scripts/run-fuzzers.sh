#!/bin/sh
# Runs every fuzz target of a fuzz build for the given seconds over a copy of its corpus.
set -eu
BUILD=$1
SECONDS_EACH=${2:-20}
LIST="$BUILD/fuzzers.txt"
[ -s "$LIST" ] || { echo "no fuzz targets"; exit 0; }
count=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "-- $name"
  "$BUILD/bin/$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 "$work" 2>"$work.log" || {
    tail -60 "$work.log"; echo "fuzz target $name failed"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$work.log" || true
  rm -rf "$work" "$work.log"
  count=$((count + 1))
done < "$LIST"
echo "$count fuzz targets ran clean"
