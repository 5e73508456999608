#!/bin/sh
# install_test.sh BUILD WORK CC CXX PLAYER: installs the build into WORK/prefix and checks
# what a C programmer and a player user get there. PLAYER is 1 when the player was built.
set -eu
BUILD=$1 WORK=$2 CC=$3 CXX=$4 PLAYER=$5
HERE=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK"
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || fail "cmake --install (see $WORK/install.log)"

export PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"
pkg-config --exists trevask vorpex || fail "pkg-config finds no trevask or vorpex"
CFLAGS=$(pkg-config --cflags trevask vorpex)
LIBS=$(pkg-config --libs trevask vorpex)
WARN="-pedantic -Wall -Wextra -Werror"

# Every installed header on its own, in both languages, from the prefix alone.
HEADERS=$(cd "$PREFIX/include/qor" && find . -name '*.h' | sed 's|^\./||' | sort)
[ -n "$HEADERS" ] || fail "no headers installed"
for h in $HEADERS; do
  printf '#include "%s"\ntypedef int compiles_alone;\n' "$h" >"$WORK/one.c"
  # shellcheck disable=SC2086
  "$CC" -std=c11 $WARN -fsyntax-only $CFLAGS "$WORK/one.c" || fail "$h alone in C11"
  # shellcheck disable=SC2086
  "$CXX" -std=c++17 $WARN -fsyntax-only $CFLAGS -x c++ "$WORK/one.c" || fail "$h alone in C++17"
done
for api in disk_reader/api/Trevask.h disk_reader/api/TrevaskSearch.h disk_reader/api/TrevaskClient.h \
           media_engine/api/Vorpex.h media_engine/api/display_target.h; do
  [ -f "$PREFIX/include/qor/$api" ] || fail "$api not installed"
done

# All of them together, then a C11 client of both libraries built with pkg-config alone.
{
  for h in $HEADERS; do printf '#include "%s"\n' "$h"; done
  cat "$HERE/client.c"
} >"$WORK/client.c"
# shellcheck disable=SC2086
"$CXX" -std=c++17 $WARN -fsyntax-only $CFLAGS -x c++ "$WORK/client.c" || fail "all headers together in C++17"
# shellcheck disable=SC2086
"$CC" -std=c11 $WARN "$WORK/client.c" -o "$WORK/client" $CFLAGS $LIBS || fail "the C11 client does not build"
[ "$(LD_LIBRARY_PATH="$PREFIX/lib" "$WORK/client")" = ok ] || fail "the C11 client does not run"
# The engine alone: its library finds the disk reader beside itself.
printf '#include "media_engine/api/Vorpex.h"\nint main(void) { return ASF_Initialize() || ASF_UnInitialize(); }\n' >"$WORK/engine.c"
# shellcheck disable=SC2086
"$CC" -std=c11 $WARN "$WORK/engine.c" -o "$WORK/engine" $(pkg-config --cflags --libs vorpex) || fail "an engine-only client does not build"
LD_LIBRARY_PATH="$PREFIX/lib" "$WORK/engine" || fail "an engine-only client does not run"

if [ "$PLAYER" = 1 ]; then
  P=$PREFIX/lib/qorplayer
  for f in QORPlayer libTrevask.so libVorpex.so; do [ -f "$P/$f" ] || fail "player folder without $f"; done
  [ "$(readlink "$PREFIX/bin/QORPlayer")" = ../lib/qorplayer/QORPlayer ] || fail "bin/QORPlayer is not a link to the program"
  # The libraries come from the program's own folder, nothing from the build.
  ldd "$P/QORPlayer" | grep -q "libVorpex.so => $P/libVorpex.so" || fail "the player does not load its own libVorpex.so"
  ldd "$P/QORPlayer" | grep -q "libTrevask.so => $P/libTrevask.so" || fail "the player does not load its own libTrevask.so"
  if ldd "$P/QORPlayer" | grep -q "$BUILD/bin/"; then fail "the installed player loads from the build"; fi
  # It starts through the link from another folder and is still running after 5 s.
  mkdir -p "$WORK/runtime"
  chmod 700 "$WORK/runtime"
  status=0
  (cd / && env -u LD_LIBRARY_PATH XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen \
     timeout 5 "$PREFIX/bin/QORPlayer") >"$WORK/player.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || fail "the installed player ended with $status (see $WORK/player.log)"
fi
rm -rf "$WORK"
echo "sdk_install: passed"
