#!/bin/sh
# Installs, from Debian's packages, everything the build, the tests and the player need.
# Run as root on Debian 12. Installs only what is missing. dbus-daemon and dbus-x11 are a
# desktop's D-Bus: the player's process test gives the program a session bus of its own and
# checks that without one the program has none started for the display (dbus-x11 would).
set -eu
PACKAGES="
  build-essential g++ cmake pkg-config git ca-certificates
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libxvidcore-dev libssl-dev libsdl2-dev
  libfreetype-dev libfontconfig-dev fonts-noto-cjk fonts-wqy-zenhei
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev libqt6uitools6 qt6-webengine-dev qt6-webchannel-dev
  libjs-leaflet libxcb1-dev
  libblkid-dev
  xvfb xauth dbus-daemon dbus-x11 sox poppler-utils
  locales
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing
fi
# The number and text tests run under a German locale (comma decimals) as well.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
