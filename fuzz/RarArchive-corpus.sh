#!/bin/bash
# Makes the corpus of the RarArchive fuzz target from the public RAR samples
# (../shared/fixtures/real/rar): the small ones whole, the first blocks of
# the large ones, stored-member archives written from the block layout, and
# cut and damaged copies of each.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/RarArchive
samples=${CORVESSA_FIXTURES:-$(cd "$(dirname "$0")/../.." && pwd)/shared/fixtures}/real/rar
mkdir -p "$out"
/usr/bin/python3 - "$samples" "$out" <<'PY'
import os, random, struct, sys, zlib
samples, out = sys.argv[1:3]
random.seed(64)
def block(t, flags, body):
    h = bytes([t]) + struct.pack('<HH', flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(h) & 0xFFFF) + h
def stored(name, data, flags=0, large=False):
    b = struct.pack('<IIBIIBBHI', len(data), len(data), 2, zlib.crc32(data), 0, 29, 0x30, len(name), 0x20)
    if large:
        b += struct.pack('<II', 0, 1)
    return block(0x74, 0x8000 | flags | (0x100 if large else 0), b + name) + data
marker = b'Rar!\x1a\x07\x00'
main = block(0x73, 0, b'\0' * 6)
end = block(0x7B, 0x4000, b'')
made = {
    'stored.rar': marker + main + stored(b'a.txt', b'hello\n') + stored(b'dir\\b.txt', b'x' * 300) + end,
    'blocks.rar': marker + main + stored(b'a.txt', b'hi') + block(0x78, 0x8000, struct.pack('<I', 20) + b'rr')
                  + b'r' * 20 + block(0x7A, 0x8000, struct.pack('<I', 5) + b'CMT') + b'zzzzz' + stored(b'b', b'b') + end,
    'large.rar': marker + main + stored(b'big', b'data', large=True) + end,
    'folder.rar': marker + main + stored(b'dir', b'', 0xE0) + stored(b'dir\\f', b'f') + end,
    'comment.rar': marker + block(0x73, 0x02, b'\0' * 6 + block(0x75, 0, b'c' * 6)) + stored(b'a', b'a') + end,
    'flags.rar': marker + main + stored(b'e', b'e', 0x04) + stored(b's', b's', 0x10) + stored(b'v', b'v', 0x03)
                 + stored(b'u', b'u\0\x00\x41', 0x200) + end,
}
for n in sorted(os.listdir(samples)) if os.path.isdir(samples) else []:
    data = open(os.path.join(samples, n), 'rb').read()
    made[n] = data if len(data) < 16384 else data[:4096]
for n, data in made.items():
    open(os.path.join(out, n), 'wb').write(data)
    open(os.path.join(out, n + '-cut'), 'wb').write(data[:max(8, len(data) * 2 // 3)])
    damaged = bytearray(data)
    for _ in range(8):
        i = random.randrange(len(damaged))
        damaged[i] = random.randrange(256)
    open(os.path.join(out, n + '-damaged'), 'wb').write(bytes(damaged))
PY
