#!/usr/bin/python3
"""Writes ALZ archives for the tests.

make-alz.py OUT.alz [--width W] [--end RECORDS] MEMBER...
MEMBER is METHOD:NAME=HOSTFILE with METHOD stored, deflate or bzip2; NAME is
stored as given (backslashes kept). bzip2 members are real `bzip2 -9` output
re-packed at bit level into the ALZ variant: no stream header, the first
block starting with its 24-bit start pointer after "DLZ" 0x01, 32 ignored
bits in place of every later block's magic and CRC, no randomisation bit, no
end marker.
"""
import struct
import subprocess
import sys
import zlib

BLOCK_MAGIC = '{:048b}'.format(0x314159265359)
END_MAGIC = '{:048b}'.format(0x177245385090)


def alz_bzip2(data):
    packed = subprocess.run(['bzip2', '-9', '-c'], input=data, stdout=subprocess.PIPE, check=True).stdout
    assert packed[:4] == b'BZh9'
    bits = ''.join('{:08b}'.format(b) for b in packed[4:])
    starts = []
    at = 0
    while True:
        i = bits.find(BLOCK_MAGIC, at)
        if i < 0:
            break
        starts.append(i)
        at = i + 48
    end = bits.rfind(END_MAGIC)
    assert starts and end > starts[-1]
    out = []
    for k, s in enumerate(starts):
        stop = starts[k + 1] if k + 1 < len(starts) else end
        crc = bits[s + 48:s + 80]
        assert bits[s + 80] == '0'
        body = bits[s + 81:stop]
        out.append(body if k == 0 else crc + body)
    joined = ''.join(out)
    joined += '0' * (-len(joined) % 8)
    return b'DLZ\x01' + int(joined, 2).to_bytes(len(joined) // 8, 'big') if joined else b'DLZ\x01'


def member(method, name, data, width):
    if method == 'stored':
        body = data
        code = 0
    elif method == 'deflate':
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        body = c.compress(data) + c.flush()
        code = 2
    else:
        body = alz_bzip2(data)
        code = 1
    w = width
    if w is None:
        w = 1
        while max(len(body), len(data)) >= 1 << (8 * w):
            w *= 2
    raw = name.encode('cp932', 'surrogateescape') if isinstance(name, str) else name
    h = b'BLZ\x01' + struct.pack('<H', len(raw)) + b'\x20' + struct.pack('<I', 0x5A8C0000)
    h += bytes([w << 4, 0])
    if w:
        h += bytes([code, 0]) + struct.pack('<I', zlib.crc32(data) & 0xFFFFFFFF)
        h += len(body).to_bytes(w, 'little') + len(data).to_bytes(w, 'little')
    return h + raw + body


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    width = None
    members = []
    while args:
        a = args.pop(0)
        if a == '--width':
            width = int(args.pop(0))
            continue
        method, rest = a.split(':', 1)
        name, path = rest.rsplit('=', 1)
        members.append((method, name, open(path, 'rb').read()))
    blob = b'ALZ\x01\x0a\x00\x00\x00'
    for method, name, data in members:
        blob += member(method, name, data, width)
    blob += b'CLZ\x01' + b'\x00' * 12 + b'CLZ\x02'
    open(out, 'wb').write(blob)


main()
