#!/bin/bash
# Makes the corpus of the LabelSearch fuzz target: the first sectors of a
# Sun label made by sfdisk and of a BSD label nested in a 0xA5 partition by
# fdisk, and project-written structures of the layouts no Debian tool writes
# (AIX and HP-UX volume-group records, Solaris x86 and UnixWare VTOCs, SCO
# division tables, a BSD label block), MBRs with a looping extended chain and
# a dynamic partition holding a FAT boot sector made by mkfs.fat.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/fuzz/corpus/LabelSearch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
truncate -s 64M sun.img
printf 'start=0, size=16065, type=4\nstart=16065, size=32130, type=8\n' | sfdisk -q --label sun sun.img >/dev/null 2>&1
head -c 4096 sun.img > "$out/sun-label"
truncate -s 64M bsd.img
printf 'o\nn\np\n1\n2048\n+40M\nt\na5\nw\n' | fdisk bsd.img >/dev/null 2>&1
printf 'b\ny\nn\na\n4096\n+16M\nt\na\n7\nw\n' | fdisk bsd.img >/dev/null 2>&1
# The MBR (its partition moved to sector 1) and the label in sector 2.
python3 - bsd.img "$out/bsd-slice" <<'PY'
import struct, sys
img = open(sys.argv[1], 'rb').read(2050 * 512)
d = bytearray(img[:512]) + bytes(512) + img[2049 * 512:2050 * 512]
struct.pack_into('<I', d, 446 + 8, 1)
open(sys.argv[2], 'wb').write(bytes(d))
PY
mkfs.fat -C -F 16 -s 1 -n SIXTEEN f16.img 8000 >/dev/null
python3 - "$out" f16.img <<'PY'
import struct, sys
out, fat = sys.argv[1], open(sys.argv[2], 'rb').read(512)
def disk(sectors): return bytearray(sectors * 512)
def put(d, s, o, fmt, *v): struct.pack_into(fmt, d, s * 512 + o, *v)
def mbr(d, s, i, t, start, count):
    put(d, s, 446 + 16 * i + 4, '<B', t); put(d, s, 446 + 16 * i + 8, '<II', start, count); put(d, s, 510, '<H', 0xAA55)
def save(name, d): open(out + '/' + name, 'wb').write(bytes(d))
d = disk(160)
d[7*512:7*512+4] = b'_LVM'; put(d, 7, 24, '>I', 2048); put(d, 7, 28, '>I', 128); put(d, 7, 44, '>HH', 1, 22)
put(d, 128, 24, '>H', 3); put(d, 129, 14, '>H', 2); put(d, 129, 46, '>H', 2)
put(d, 145, 16, '>H', 40)
for j, (lv, lp) in enumerate([(1, 1), (1, 2), (2, 1), (2, 2), (2, 3), (0, 0)] * 6):
    s, o = (145, (j + 1) * 32) if j < 15 else (146 + (j - 15) // 16, ((j - 15) % 16) * 32)
    put(d, s, o, '>H', lv); put(d, s, o + 6, '>H', lp)
save('aix-volume-group', d)
d = disk(100)
d[16*512:16*512+8] = b'LVMREC01'; put(d, 16, 24, '>I', 4096); put(d, 16, 48, '>I', 32); put(d, 16, 72, '>I', 512); put(d, 16, 80, '>I', 2048)
put(d, 74, 8, '>H', 300)
for j in range(300):
    slot = j + 4; put(d, 74 + slot // 128, (slot % 128) * 4, '>HH', j % 3 + 1, j // 3)
save('hpux-volume-group', d)
d = disk(8)
mbr(d, 0, 0, 0x82, 4, 4000); put(d, 5, 12, '<II', 0x600DDEEE, 1)
for i in range(8): put(d, 5, 72 + 12 * i, '<HHII', 2, 0, 64 * i, 1000)
save('solaris-vtoc', d)
d = disk(40)
mbr(d, 0, 0, 0x63, 4, 4000); put(d, 33, 4, '<I', 0xCA5E600D); put(d, 33, 156, '<I', 0x600DDEEE)
for i in range(16): put(d, 33, 216 + 12 * i, '<HHII', i + 1, 0, 100 * i, 1000)
save('unixware-vtoc', d)
for at in (42, 44):
    d = disk(52)
    mbr(d, 0, 0, 0x63, 4, 4000); put(d, 4 + at, 0, '<H', 0x1234)
    for i in range(16): put(d, 4 + at, 2 + 8 * i, '<II', 32 + 64 * i, 32)
    save('sco-divisions-%d' % at, d)
d = disk(2)
put(d, 0, 64, '<I', 0x82564557); put(d, 0, 64 + 132, '<I', 0x82564557); put(d, 0, 64 + 138, '<H', 40)
for i in range(18): put(d, 0, 64 + 148 + 16 * i, '<II', 1000, 16 * i)
save('bsd-label-block', d)
d = disk(40)
mbr(d, 0, 0, 0x05, 8, 30); mbr(d, 8, 0, 0x06, 1, 4); mbr(d, 8, 1, 0x05, 8, 8); mbr(d, 16, 0, 0x06, 1, 4); mbr(d, 16, 1, 0x0F, 0, 8)
mbr(d, 16, 2, 0x85, 8, 8)
save('extended-loop', d)
d = disk(80)
mbr(d, 0, 0, 0x42, 16, 60000); d[16*512:17*512] = fat
save('dynamic-fat', d)
PY
