#!/bin/bash
# Makes the corpus of the Inflate fuzz target: raw deflate data written by
# Python's zlib (stored, fixed and dynamic blocks, a 64 KiB window's worth of
# matches), each behind its control byte, plus cut and damaged copies.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/Inflate
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, random, sys, zlib
out = sys.argv[1]
random.seed(7)
text = open('/usr/share/common-licenses/GPL-3', 'rb').read()
def raw(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()
samples = {
    'stored': raw(bytes(random.getrandbits(8) for _ in range(70000)), 0),
    'fixed': raw(b'abcabcabd' * 50, 9, zlib.Z_FIXED),
    'dynamic': raw(text[:20000], 9),
    'huffman': raw(text[:5000], 6, zlib.Z_HUFFMAN_ONLY),
    'rle': raw(b'z' * 100000, 9, zlib.Z_RLE),
    'empty': raw(b'', 6),
}
for i, (name, data) in enumerate(samples.items()):
    open(os.path.join(out, name), 'wb').write(bytes([i * 37 & 0xFF]) + data)
    open(os.path.join(out, name + '-cut'), 'wb').write(bytes([2]) + data[: len(data) // 2])
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 50)):
        bad[random.randrange(len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes([5]) + bytes(bad))
PY
