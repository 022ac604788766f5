#!/bin/bash
# Makes the corpus of the FatFolder fuzz target: small FAT12 and FAT16 images
# made by mkfs.fat and mtools (long and Japanese names, deleted files and
# folders, a folder of two clusters whose chain loops), with their trailing
# zero bytes cut (the target reads missing sectors as zeros).
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/FatFolder
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
mkdir -p src/sub/deeper src/many src/gone
echo hello > 'src/Long File Name.txt'
echo x > 'src/日本語.txt'
echo y > src/sub/deeper/leaf.txt
echo z > src/gone/old.txt
(cd src/many && seq -f 'F%03g' 1 80 | xargs touch)
cut_zeros() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
for bits in 12 16; do
  size=$([ $bits = 12 ] && echo 1024 || echo 4200)
  rm -f fat.img
  mkfs.fat -C -F $bits -s $([ $bits = 12 ] && echo 4 || echo 1) fat.img $size >/dev/null
  mcopy -s -i fat.img src/* ::/
  mdeltree -i fat.img ::/gone
  mdel -i fat.img '::/Long File Name.txt'
  cut_zeros fat.img "$out/fat$bits-tree"
  # many/ spans two clusters; its second cluster now links back to its first.
  python3 - fat.img <<'PY'
import struct, sys
f = open(sys.argv[1], 'r+b'); b = bytearray(f.read())
bps, spc, res, nfat = struct.unpack_from('<HBHB', b, 11)
root_ents, = struct.unpack_from('<H', b, 17); spf, = struct.unpack_from('<H', b, 22)
fat12 = b[54:59] == b'FAT12'
def get(c):
    o = res * bps + (c * 3 // 2 if fat12 else c * 2)
    if not fat12: return struct.unpack_from('<H', b, o)[0]
    v = struct.unpack_from('<H', b, o)[0]; return v >> 4 if c & 1 else v & 0xFFF
def put(c, val):
    for k in range(nfat):
        o = (res + k * spf) * bps + (c * 3 // 2 if fat12 else c * 2)
        if not fat12: struct.pack_into('<H', b, o, val); continue
        v = struct.unpack_from('<H', b, o)[0]
        v = (v & 0xF) | (val << 4) if c & 1 else (v & 0xF000) | val
        struct.pack_into('<H', b, o, v)
root = (res + nfat * spf) * bps
for i in range(root_ents):
    e = b[root + 32 * i: root + 32 * i + 32]
    if e[:8] == b'MANY    ':
        first, = struct.unpack_from('<H', e, 26)
        second = get(first)
        put(second, first)
f.seek(0); f.write(b)
PY
  cut_zeros fat.img "$out/fat$bits-loop"
done
