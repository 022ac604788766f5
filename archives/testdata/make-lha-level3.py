#!/usr/bin/python3
"""Rewrites a level-2 LHA archive as level 3, for the tests.

make-lha-level3.py IN.lzh OUT.lzh
Level 3 is level 2 with 32-bit sizes: the header starts with the word size 4
instead of the header size, the whole header size follows the OS id as 32
bits, and every extended header ends with the next one's size as 32 bits.
The header-CRC extended header (type 0) is left out; the member data is
copied as it is.
"""
import struct
import sys

src = open(sys.argv[1], 'rb').read()
out = b''
at = 0
while at + 26 <= len(src) and src[at] != 0:
    total = struct.unpack_from('<H', src, at)[0]
    assert src[at + 20] == 2, 'not a level-2 header'
    method = src[at + 2:at + 7]
    packed, size, mtime = struct.unpack_from('<III', src, at + 7)
    crc = src[at + 21:at + 23]
    os_id = src[at + 23:at + 24]
    following = struct.unpack_from('<H', src, at + 24)[0]
    p = at + 26
    extended = []
    while following:
        extended.append((src[p], src[p + 1:p + following - 2]))
        p += following
        following = struct.unpack_from('<H', src, p - 2)[0]
    extended = [e for e in extended if e[0] != 0]
    body = b''
    for i, (kind, data) in enumerate(extended):
        after = len(extended[i + 1][1]) + 5 if i + 1 < len(extended) else 0
        body += bytes([kind]) + data + struct.pack('<I', after)
    first = len(extended[0][1]) + 5 if extended else 0
    head = b'\x04\x00' + method + struct.pack('<III', packed, size, mtime) + b'\x20\x03' + crc + os_id
    out += head + struct.pack('<II', 32 + len(body), first) + body + src[at + total:at + total + packed]
    at += total + packed
open(sys.argv[2], 'wb').write(out + b'\0')
