#!/usr/bin/env bash
# Runs an update of a built upgrade image on simulated flash.
#   scripts/update-demo.sh [BUILD_DIR]
# Makes a recorder root under /tmp (MTD partitions as files with geometry sidecars, a boot
# environment running ker1/fs1), packs an image with upfw_build, then runs update_sim:
# --show, -l, -u, --version, and prints the result file. QV_KEEP=1 keeps the root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/bin/update_sim" ] && [ -x "$build/bin/upfw_build" ] || {
  cmake -S . -B "$build" -G Ninja > /dev/null
  ninja -C "$build" update_sim upfw_build
}
root=$(mktemp -d /tmp/qv.XXXXXX)
[ "${QV_KEEP:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{proc/sys/vm,dev/shm,mnt/nand,mnt/nand2,sim,parts}
: > "$root/proc/sys/vm/drop_caches"

erased() { head -c "$1" /dev/zero | tr '\0' '\377'; }
printf 'dev:    size   erasesize  name\n' > "$root/proc/mtd"
# mtd, name, type, size, erase block
while read -r n name type size block; do
  printf 'mtd%d: %08x %08x "%s"\n' "$n" "$size" "$block" "$name" >> "$root/proc/mtd"
  erased "$size" > "$root/dev/mtd$n"
  if [ "$type" = nand ]; then
    printf 'type=nand\nerasesize=%d\nwritesize=2048\noobsize=64\n' "$block" > "$root/dev/mtd$n.sim"
  else
    printf 'type=nor\nerasesize=%d\n' "$block" > "$root/dev/mtd$n.sim"
  fi
done <<'DEVICES'
0 uboot nor 1048576 65536
1 env nor 131072 65536
2 logo nand 262144 131072
3 ker1 nand 4194304 131072
4 ker2 nand 4194304 131072
5 fs1 nand 16777216 131072
6 fs2 nand 16777216 131072
DEVICES

# The boot environment of a recorder running ker1/fs1: both 64 KiB copies, CRC-32 over
# bytes 4..65535 at offset 0, the copy counter in the last byte.
python3 - "$root/dev/mtd1" <<'PY'
import struct, sys, zlib
env = [("bootdelay", "1"), ("baudrate", "115200"),
       ("bootargs", "mem=1024M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs"),
       ("bootcmd", "nand read 0x82000000 ker1 0x400000; bootm 0x82000000"),
       ("uboot", "name:uboot\tver:0x0701021b\tsize:262144\tdate:0x07ea0101 "),
       ("logo", "name:logo\tver:0x07010001\tsize:8192\tdate:0x07ea0101 "),
       ("ker1", "name:ker1\tver:0x07010012\tsize:1048576\tdate:0x07ea0101 "),
       ("fs1", "name:fs1\tver:0x47090013\tsize:4194304\tdate:0x07ea0101 "),
       ("bootState", "None")]
text = b"".join(f"{k}={v}".encode() + b"\0" for k, v in env) + b"\0"
out = b""
for flag in (0, 1):
    body = text.ljust(65531, b"\0") + bytes([flag])
    out += struct.pack("<I", zlib.crc32(body)) + body
open(sys.argv[1], "r+b").write(out)
PY

# The parts of the new release, and the image packed from them.
p=$root/parts
head -c 200000 /dev/urandom > "$p/bld"
head -c 1500000 /dev/urandom > "$p/ker"
head -c 6000000 /dev/urandom > "$p/fs"
printf '#!/bin/sh\necho "update tool of the new release"\n' > "$p/cmd"
head -c 8192 /dev/urandom > "$p/jpg"
"$build/bin/upfw_build" -o "$root/dev/shm/updateFM.bin" \
  "bld=$p/bld@7.1.2.28" "ker=$p/ker@7.1.0.19" "fs=$p/fs@71.9.0.20@1" "cmd=$p/cmd@0.1.0.1@1" "jpg=$p/jpg@7.1.0.2@1"

run() { echo; echo "\$ update_sim $*"; QV_SIM_ROOT=$root "$build/bin/update_sim" "$@"; }
run --version
run -l
status=0
run -u || status=$?
echo "exit status $status; /mnt/nand/upfw.log:"
cat "$root/mnt/nand/upfw.log"
run --version
QV_SIM_ROOT=$root "$build/bin/update_sim" --show | grep -E '^boot(args|cmd)='
[ "${QV_KEEP:-0}" = 1 ] && echo "root kept: $root"
exit "$status"
