#!/usr/bin/python3
"""Writes a ZIP archive as a writer without ZIP64 writes a member above 4 GiB.

make-zip-size-wrapped.py OUT.zip [CRCDELTA]
One deflated member "big.bin" of 4 GiB + 1000 zero bytes whose size fields
hold the size modulo 4 GiB (1000), with no ZIP64 records; CRCDELTA is added
to its stored CRC-32.
"""
import struct
import sys
import zlib

n = (1 << 32) + 1000
chunk = bytes(1 << 24)
c = zlib.compressobj(1, zlib.DEFLATED, -15)
crc = 0
parts = []
left = n
while left:
    k = min(left, len(chunk))
    piece = chunk[:k]
    crc = zlib.crc32(piece, crc)
    parts.append(c.compress(piece))
    left -= k
parts.append(c.flush())
data = b''.join(parts)
name = b'big.bin'
size32 = n & 0xFFFFFFFF
stored_crc = (crc + (int(sys.argv[2]) if len(sys.argv) > 2 else 0)) & 0xFFFFFFFF
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 8, 0, 0x21, stored_crc, len(data), size32, len(name), 0) + name
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8, 0, 0x21, stored_crc, len(data), size32, len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
open(sys.argv[1], 'wb').write(local + data + central + end)
