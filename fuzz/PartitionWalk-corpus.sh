#!/bin/bash
# Makes the corpus of the PartitionWalk fuzz target from disks made by
# sfdisk, mkfs.fat and mkntfs: the partition table, every extended record
# and every partition's first sector (where mmls finds them), as records of
# the target's sparse-disk input. Also: the third extended record linking
# back to the second, a type-0x42 run of two NTFS volumes, and a FAT boot
# sector in sector 0.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/fuzz/corpus/PartitionWalk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1
sparse() { # image output
  mmls "$1" > "$work/mmls.txt" 2>/dev/null || true
  python3 - "$1" "$2" "$work/mmls.txt" <<'PY'
import struct, sys, os
img, dst, listing = sys.argv[1:4]
size = os.path.getsize(img)
sectors = {0}
for line in open(listing):
    f = line.split()
    if len(f) >= 5 and f[0].endswith(':') and f[1] != '-------':
        sectors.add(int(f[2]))
data = open(img, 'rb')
blob = struct.pack('<Q', size // 512)
for s in sorted(sectors):
    data.seek(s * 512); b = data.read(512)
    if len(b) == 512 and b.strip(b'\0'):
        blob += struct.pack('<Q', s) + b
open(dst, 'wb').write(blob)
PY
}
sh "$src/tools/fsprobe/make-parts-disk.sh" "$work" >/dev/null 2>&1
sparse "$work/disk.img" "$out/mbr-extended-fat-ntfs"
# The last extended record links back to the second one.
printf '\000\000\000\000\005\000\000\000\000\030\000\000\000\030\000\000' |
    dd of="$work/disk.img" bs=1 seek=$((22528 * 512 + 446 + 16)) conv=notrunc status=none
sparse "$work/disk.img" "$out/extended-loop"
# Type-0x42 run: NTFS boot sectors of 1,000 sectors at 63 and 1,064.
truncate -s 4M "$work/run.img"
printf 'label: dos\n63,4000,42\n' | sfdisk -q "$work/run.img" >/dev/null 2>&1
truncate -s 2M "$work/ntfs.part"
mkntfs -q -F -p 63 "$work/ntfs.part" >/dev/null 2>&1
python3 - "$work/run.img" "$work/ntfs.part" "$out/type42-run" <<'PY'
import struct, sys
disk, part, dst = sys.argv[1:4]
b = bytearray(open(part, 'rb').read(512)); struct.pack_into('<Q', b, 40, 1000)
mbr = open(disk, 'rb').read(512)
blob = struct.pack('<Q', 8192) + struct.pack('<Q', 0) + mbr
for s in (63, 1064):
    blob += struct.pack('<Q', s) + bytes(b)
open(dst, 'wb').write(blob)
PY
rm -f "$work/fat.img"
mkfs.fat -C -F 16 -s 1 "$work/fat.img" 5000 >/dev/null
sparse "$work/fat.img" "$out/fat-at-sector-0"
