#!/usr/bin/env bash
# Installs everything the build, the tests, CI and the demo need on a fresh Debian machine.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libjson-c-dev libsqlite3-dev zlib1g-dev libssl-dev libarchive-dev libdeflate-dev
  nettle-dev libacl1-dev libxml2-dev libicu-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  g++-arm-linux-gnueabihf qemu-user
  libjson-c-dev:armhf libsqlite3-dev:armhf zlib1g-dev:armhf libssl-dev:armhf libarchive-dev:armhf libdeflate-dev:armhf
  nettle-dev:armhf libacl1-dev:armhf libxml2-dev:armhf libicu-dev:armhf liblzma-dev:armhf libzstd-dev:armhf liblz4-dev:armhf libbz2-dev:armhf
  lighttpd curl sqlite3
  ffmpeg  # the download tests play the AVI files back with ffprobe
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  "${sudo_cmd[@]}" dpkg --add-architecture armhf
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
