#!/bin/sh
# check_exact_exports.sh LIB NAME...: LIB defines each NAME as a dynamic symbol and no other
# dynamic symbol but the ones the linker adds to every library. Prints each name missing or
# unexpected; fails on any.
set -eu
LIB=$1
shift
[ -f "$LIB" ] || { echo "no library: $LIB"; exit 1; }
# A sanitizer build may also offer the sanitizer runtime the hooks it looks up by name
# (default options, leak suppressions); a release build has none.
sanitizer=0
if nm -D --undefined-only "$LIB" | grep -q ' __asan_init'; then sanitizer=1; fi
nm -D --defined-only "$LIB" | awk -v want="$*" -v sanitizer=$sanitizer '
  BEGIN {
    n = split(want, names, " ")
    for (i = 1; i <= n; i++) expected[names[i]] = 1
    split("_init _fini _edata _end __bss_start", own, " ")
    for (i in own) linker[own[i]] = 1
  }
  NF >= 3 {
    seen[$3] = 1
    hook = sanitizer && $3 ~ /^__(a|l|ub)san_default_(options|suppressions)$/
    if (!($3 in expected) && !($3 in linker) && !hook) { print "unexpected export: " $3; bad = 1 }
  }
  END {
    for (name in expected) if (!(name in seen)) { print "missing export: " name; bad = 1 }
    exit bad
  }'
