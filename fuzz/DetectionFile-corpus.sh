#!/bin/bash
# Makes the corpus of the DetectionFile fuzz target: detection files written
# from their layout, never wrapped and wrapped, with fillers.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/DetectionFile
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def header(w, x):
    h = bytearray(b'\xff' * 512)
    h[0:25] = b"Velmorant Detection File\0"
    h[25:30] = b"VNT02"
    h[30:46] = struct.pack('<QQ', w, x)
    return bytes(h)
def rec(tag, length, fill=b'r'):
    if tag == b"VL_DD_REC_VALID":
        head = tag + b'\0' + struct.pack('<I', length) + b'\0' * 4
    else:
        head = tag + b'\0' + struct.pack('<Q', length)
    return head + fill * (length - len(head))
a = rec(b"VL_NEWREC_VALID", 60); d = rec(b"VL_NEWREC_DUMMY", 80); c = rec(b"VL_DD_REC_VALID", 40)
body = a + d + c
f = header(512 + len(body), 4096) + body
open(out + "/plain", "wb").write(f + b'\0' * (4096 - len(f)))
front = c
g = bytearray(header(512 + len(front), 3000) + front)
g += b'\0' * (3000 - len(g)) + a + rec(b"VL_NEWREC_DUMMY", 4096 - 3000 - len(a))
open(out + "/wrapped", "wb").write(bytes(g))
PY
