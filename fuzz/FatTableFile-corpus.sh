#!/bin/bash
# Makes the corpus of the FatTableFile fuzz target: the ".fat" table of an
# mtools FAT12 image (its first FAT read with dd and decoded), the ".fft"
# list of a fragmented file on it as mshowfat gives it, and an empty list.
# Usage: FatTableFile-corpus.sh
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/FatTableFile
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mkfs.fat -C -F 12 v.img 360 >/dev/null
head -c 3000 /dev/urandom > a
head -c 5000 /dev/urandom > b
mcopy -i v.img a ::/a.bin
mcopy -i v.img b ::/b.bin
mdel -i v.img ::/a.bin
mcopy -i v.img b ::/c.bin
dd if=v.img of=fat.bin bs=512 skip=1 count=$(python3 -c "
import struct; b=open('v.img','rb').read(36); print(struct.unpack_from('<H',b,22)[0])") status=none
mshowfat -i v.img ::/c.bin | sed 's/^[^<]*//' > chain.txt
python3 - "$out" <<'PY'
import re, struct, sys
out = sys.argv[1]
boot = open('v.img', 'rb').read(512)
spc = boot[13]; reserved, = struct.unpack_from('<H', boot, 14); fats = boot[16]
roots, = struct.unpack_from('<H', boot, 17); total, = struct.unpack_from('<H', boot, 19)
spf, = struct.unpack_from('<H', boot, 22)
data = total - reserved - fats * spf - (roots * 32 + 511) // 512
count = data // spc
fat = open('fat.bin', 'rb').read()
def entry(k):
    p = k * 3 // 2
    v = fat[p] | fat[p + 1] << 8
    return v >> 4 if k & 1 else v & 0xFFF
magic = lambda m: m + bytes([1, 2, 3, 4, 5, 6])
head = lambda m: magic(m) + struct.pack('<Q', count)
entries = [entry(k) for k in range(2, count + 2)]
open(out + '/fat12-table', 'wb').write(head(b'FAT_TABLE') + b''.join(struct.pack('<I', e) for e in entries))
chain = []
for a, b in re.findall(r'<(\d+)(?:-(\d+))?>', open('chain.txt').read()):
    chain += range(int(a), int(b or a) + 1)
open(out + '/fragmented-list', 'wb').write(head(b'FFT_TABLE') + struct.pack('<I', len(chain)) +
                                           b''.join(struct.pack('<I', c) for c in chain))
open(out + '/empty-list', 'wb').write(head(b'FFT_TABLE') + struct.pack('<I', 0))
PY
