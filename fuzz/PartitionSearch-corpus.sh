#!/bin/bash
# Makes the corpus of the PartitionSearch fuzz target: memory disks (4 heads
# of 16 sectors) holding the boot sectors of FAT12, FAT16 and FAT32 volumes
# made by mkfs.fat and of an NTFS volume made by mkntfs, at cylinder starts
# and one track in, with decoys one sector off; cut after the last one.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/fuzz/corpus/PartitionSearch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
mkfs.fat -C -F 12 -n TWELVE f12.img 1440 >/dev/null
mkfs.fat -C -F 16 -s 1 -n SIXTEEN f16.img 8000 >/dev/null
mkfs.fat -C -F 32 -n THIRTYTWO f32.img 70000 >/dev/null
truncate -s 4M n.img
mkntfs -q -Q -F -p 0 -H 4 -S 16 n.img >/dev/null 2>&1
disk() { # output then sector:image pairs
  name=$1; shift
  python3 - "$out/$name" "$@" <<'PY'
import sys
out, pairs = sys.argv[1], sys.argv[2:]
last = max(int(p.split(':')[0]) for p in pairs)
disk = bytearray((last + 1) * 512)
for p in pairs:
    s, img = p.split(':')
    s = int(s)
    disk[s * 512:(s + 1) * 512] = open(img, 'rb').read(512)
open(out, 'wb').write(bytes(disk))
PY
}
disk fat-and-ntfs-at-cylinders-and-tracks 0:f16.img 16:f12.img 64:f32.img 80:n.img 144:f16.img
disk decoys-one-sector-off 15:f16.img 17:f32.img 63:n.img 65:f12.img 128:f16.img
disk ntfs-alone 16:n.img
