#!/bin/bash
# Makes the corpus of the DeletionLog fuzz target: logs written from the
# logging service's layout (no log of the service can be had): one not
# wrapped, one wrapped, one with a block-end marker.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/DeletionLog
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def rec(path, t2, size=10, cluster=5, length=0):
    p = "\\??\\" + path
    n = len(p)
    l = max(40 + 2 * n, length)
    b = struct.pack('<HH', l, n) + p.encode('utf-16-le') + struct.pack('<QQQ', t2 - 10**9, t2, size) + b'\0' * 4 + struct.pack('<Q', cluster)
    return b + b'\0' * (l - len(b))
day = 134176000000000000
def log(blocks, parts, w, o):
    d = bytearray(b'\xfd' * (4096 * blocks))
    for at, r in parts:
        d[at:at + len(r)] = r
    d[0:16] = struct.pack('<QQ', w, o)
    return bytes(d)
a = rec("E:\\a\\f.txt", day); b = rec("E:\\a\\b\\long_name_file.txt", day + 10**12, 100, 9)
open(out + "/plain", "wb").write(log(2, [(16, a), (16 + len(a), b)], 16 + len(a) + len(b), 8192))
open(out + "/wrapped", "wb").write(log(3, [(16, a), (8192, b)], 16 + len(a), 8192))
m = bytearray(log(256, [(252 * 4096, a), (253 * 4096, rec("E:\\m\\fd.txt", day, length=0xFD))], 253 * 4096 + 0xFD, 256 * 4096))
at = 252 * 4096 + len(a)
m[at:at + 9] = b'\0' + struct.pack('<Q', 253)
open(out + "/marker", "wb").write(bytes(m).rstrip(b'\xfd'))
c = bytearray(rec("E:\\c\\cut.txt", day))
c[0:2] = struct.pack('<H', 2000)
open(out + "/wrapped-overlong", "wb").write(log(3, [(16, a), (8192, b), (3 * 4096 - len(c), bytes(c))], 16 + len(a), 8192))
PY
