#!/usr/bin/env bash
# Installs everything the build, the tests, CI and the demo need on a fresh Debian machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config python3
  libjson-c-dev zlib1g-dev libssl-dev libarchive-dev libdeflate-dev
  nettle-dev libacl1-dev libxml2-dev libicu-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev lld
  dpkg-dev tcl  # SQLite's source package, unpacked and joined into one file (below)
  g++-arm-linux-gnueabihf qemu-user
  libjson-c-dev:armhf zlib1g-dev:armhf libssl-dev:armhf libarchive-dev:armhf libdeflate-dev:armhf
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

# SQLite is compiled from Debian's source package of it (cmake/sqlite.cmake says why), joined
# into its single-file form under .deps/sqlite. Fetched once; remove the folder to fetch again.
sqlite_dir=$root/.deps/sqlite
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
  # Source packages need deb-src entries: mirror the binary ones where there are none.
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" && echo
      done
      [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list
    } > /tmp/qv-deb-src.sources.$$
    if grep -q '^Types: deb-src' /tmp/qv-deb-src.sources.$$; then
      "${sudo_cmd[@]}" cp /tmp/qv-deb-src.sources.$$ /etc/apt/sources.list.d/qv-deb-src.sources
    fi
    if grep -q '^deb-src ' /tmp/qv-deb-src.sources.$$; then
      grep '^deb-src ' /tmp/qv-deb-src.sources.$$ | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/qv-deb-src.list >/dev/null
    fi
    rm -f /tmp/qv-deb-src.sources.$$
    "${sudo_cmd[@]}" apt-get update -q
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"  # apt fetches as its own user
  (cd "$work" && apt-get source -q sqlite3 >/dev/null)
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
  [ -n "$src" ] || { echo "apt-get source sqlite3 unpacked nothing"; exit 1; }
  mkdir -p "$work/build"
  (cd "$work/build" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) \
    || { tail -n 30 "$work/build/"*.log; exit 1; }
  mkdir -p "$sqlite_dir"
  cp "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$sqlite_dir/"
  basename "$(ls "$work"/*.dsc | head -n 1)" .dsc > "$sqlite_dir/SOURCE"
  echo "SQLite source: $(cat "$sqlite_dir/SOURCE")"
fi
