#!/bin/bash
# Makes the corpus of the LostPartitionSearch fuzz target: 128-sector chunks
# of random bytes with planted FAT and NTFS boot sectors, "." and ".."
# folder entries and MFT records (whole, and with an attribute running past
# the record, a name outside its attribute, a run list past its attribute,
# an update sequence of 17 entries), each behind a mode byte.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/LostPartitionSearch"
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, random, struct, sys
out = sys.argv[1]
rnd = random.Random(151218)

def chunk(n=128):
    return bytearray(rnd.getrandbits(8) for _ in range(512 * n))

def boot_fat16(d, s):
    b = bytearray(512)
    b[0:3] = b'\xeb\x3c\x90'; b[3:11] = b'MSDOS5.0'
    struct.pack_into('<HBHBHHBHHHII', b, 11, 512, 4, 4, 2, 512, 32768, 0xF8, 32, 32, 63, s, 0)
    b[38] = 0x29; b[43:54] = b'LOSTFAT16  '; b[54:62] = b'FAT16   '
    b[510:512] = b'\x55\xaa'
    d[s * 512:(s + 1) * 512] = b

def boot_ntfs(d, s, total=65535):
    b = bytearray(512)
    b[3:11] = b'NTFS    '
    struct.pack_into('<HB', b, 11, 512, 8)
    struct.pack_into('<QQQ', b, 40, total, 4, total // 16)
    b[64] = 0xF6; b[68] = 1
    b[510:512] = b'\x55\xaa'
    d[s * 512:(s + 1) * 512] = b

def folder(d, s, cluster):
    e = bytearray(64)
    e[0:11] = b'.          '; e[11] = 0x10; struct.pack_into('<H', e, 26, cluster)
    e[32:43] = b'..         '; e[43] = 0x10
    d[s * 512:s * 512 + 64] = e

def mft(d, s, name, allocated, lcn, damage=None):
    r = bytearray(1024)
    r[0:4] = b'FILE'
    struct.pack_into('<HH', r, 4, 48, 17 if damage == 'usa' else 3)
    struct.pack_into('<H', r, 20, 56)
    at = 56
    struct.pack_into('<II', r, at, 0x10, 72); struct.pack_into('<IH', r, at + 16, 48, 24); at += 72
    value = 66 + 2 * len(name)
    length = (24 + value + 7) & ~7
    struct.pack_into('<II', r, at, 0x30, length)
    struct.pack_into('<IH', r, at + 16, value, 2000 if damage == 'name' else 24)
    r[at + 24 + 64] = len(name)
    r[at + 24 + 66:at + 24 + 66 + 2 * len(name)] = name.encode('utf-16-le')
    at += length
    struct.pack_into('<II', r, at, 0x80, 5000 if damage == 'length' else 72)
    r[at + 8] = 1
    struct.pack_into('<QQH', r, at + 16, 0, 0, 900 if damage == 'run' else 64)
    struct.pack_into('<Q', r, at + 40, allocated)
    r[at + 64:at + 67] = bytes([0x11, 1, lcn])
    at += 72
    struct.pack_into('<I', r, at, 0xFFFFFFFF)
    struct.pack_into('<H', r, 48, 1)
    for i in range(2):
        r[50 + 2 * i:52 + 2 * i] = r[510 + 512 * i:512 + 512 * i]
        struct.pack_into('<H', r, 510 + 512 * i, 1)
    d[s * 512:s * 512 + 1024] = r

def save(name, mode, d):
    open(os.path.join(out, name), 'wb').write(bytes([mode]) + bytes(d))

d = chunk(); boot_fat16(d, 3); boot_ntfs(d, 70); save('boots', 1, d)
d = chunk(); boot_fat16(d, 3); save('boots-refused', 0, d)
d = chunk(); folder(d, 50, 5); folder(d, 58, 6); folder(d, 66, 7); folder(d, 40, 2); folder(d, 41, 0xFFFF); save('folders', 2, d)
d = chunk(); folder(d, 50, 5); folder(d, 52, 5); folder(d, 60, 6); folder(d, 100, 900); folder(d, 101, 901); save('folders-refused', 0, d)
d = chunk(); mft(d, 60, '$MFT', 4096, 4); mft(d, 80, 'a', 2048, 9); save('mft', 4, d)
d = chunk(); mft(d, 60, '$MFT', 4096, 2); save('mft-start-moved', 4 | 8, d)
d = chunk(); mft(d, 60, '$MFT', 4096, 2); save('mft-zero-cluster', 4 | 16, d)
d = chunk(32)
for i, damage in enumerate(['usa', 'name', 'length', 'run']):
    mft(d, 2 + 4 * i, '$MFT', 4096, 1, damage)
save('mft-damaged', 4, d)
PY
