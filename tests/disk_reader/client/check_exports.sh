#!/bin/sh
# libTrevask.so exports its 56 names at 50 addresses: six names are second names of others.
set -eu
LIB=$1
names=$(nm -D --defined-only "$LIB" | awk '$2 == "T" && $3 ~ /^(DR_|COMM_|PAVO_MRL_)/')
count=$(printf '%s\n' "$names" | wc -l)
addresses=$(printf '%s\n' "$names" | awk '{ print $1 }' | sort -u | wc -l)
echo "$count names at $addresses addresses"
[ "$count" -eq 56 ] && [ "$addresses" -eq 50 ]
