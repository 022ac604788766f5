#!/bin/bash
# Makes the corpus of the ByteDifferences fuzz target: pairs of equal,
# partly differing and differently long sources with several feed sizes.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/ByteDifferences"
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, sys
out = sys.argv[1]
def save(name, chunk, cut, a, b):
    open(os.path.join(out, name), 'wb').write(bytes([chunk, cut]) + a + b)
base = bytes(range(256)) * 4
save('equal', 0, 0, base, base)
changed = bytearray(base); changed[10:13] = b'xyz'
save('bytes-10-to-12', 3, 0, base, bytes(changed))
tail = bytearray(base); tail[700:] = bytes(len(base) - 700)
save('tail-differs-and-shorter', 7, 200, base, bytes(tail))
every = bytearray(base)
for i in range(0, len(every), 97): every[i] ^= 0xFF
save('one-in-97', 255, 0, base, bytes(every))
save('all-differ', 1, 5, bytes(512), bytes([1]) * 512)
PY
