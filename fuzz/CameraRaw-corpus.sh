#!/bin/bash
# Makes the corpus of the CameraRaw fuzz target: small camera files written
# from their layouts (CIFF heaps, MRW and RAF heads, TIFFs with sub-IFDs and
# Nikon notes, Kodak and Olympus files), each behind the byte that chooses
# the mode (bit 0: embedded picture first; bit 1: full decode).
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/CameraRaw
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def put(mode, name, data):
    open(f"{out}/{name}", "wb").write(bytes([mode]) + data)
def tiff(big, ifds, texts, size):
    e = '>' if big else '<'
    b = bytearray((b'MM\0*' if big else b'II*\0') + struct.pack(e + 'I', ifds[0][0]))
    for at, entries, nxt in ifds:
        b = b.ljust(at, b'\0')
        b[at:] = b''
        b += struct.pack(e + 'H', len(entries))
        for tag, typ, count, value in entries:
            if typ == 3 and count == 1:
                b += struct.pack(e + 'HHIHH', tag, typ, count, value, 0)
            else:
                b += struct.pack(e + 'HHII', tag, typ, count, value)
        b += struct.pack(e + 'I', nxt)
    for at, t in texts:
        b = b.ljust(at, b'\0')
        b[at:at + len(t)] = t
    return bytes(b.ljust(size, b'\0'))
def ciff(make, model, rw, rh, data=b'', thumb=b''):
    head = b'II' + struct.pack('<I', 26) + b'HEAPCCDR' + b'\0' * 12
    heap = bytearray(data)
    names = len(heap); heap += (make + b'\0' + model + b'\0').ljust(64, b'\0')
    sensor = len(heap); heap += struct.pack('<HHH', 0, rw, rh).ljust(16, b'\0')
    table = len(heap); heap += struct.pack('<I', 0)
    pic = len(heap); heap += thumb
    recs = [(0x080A, 64, names), (0x1031, 16, sensor), (0x1835, 4, table)]
    if thumb:
        recs.append((0x2007, len(thumb), pic))
    at = len(heap)
    heap += struct.pack('<H', len(recs))
    for t, l, o in recs:
        heap += struct.pack('<HII', t, l, o)
    heap += struct.pack('<I', at)
    return head + bytes(heap)
frame = b'\xff\xc0\x00\x11\x08' + struct.pack('>HH', 96, 128) + b'\x03' + b'\0' * 9
thumb = (b'\xff\xd8' + b'\0' * 134 + frame).ljust(400, b'\0') + b'\xff\xd9'
# PowerShot G2 heap with a thumbnail probed at +139; a PowerShot 600 with
# a few rows of data.
put(1, 'crw-g2-thumb', ciff(b'Canon', b'Canon PowerShot G2', 2376, 1728, thumb=thumb))
put(2, 'crw-ps600-cut', ciff(b'Canon', b'Canon PowerShot 600', 0, 0, data=bytes(range(256)) * 40))
put(2, 'crw-a5-cut', ciff(b'Canon', b'Canon PowerShot A5', 0, 0, data=bytes(range(255, -1, -1)) * 40))
# MRW with 16-bit rows.
t = tiff(True, [(8, [(271, 2, 8, 100), (272, 2, 9, 120)], 0)], [(100, b'Minolta\0'), (120, b'DiMAGE 7\0')], 256)
prd = b'27820001' + struct.pack('>HHHHBBBBHH', 24, 32, 24, 32, 12, 12, 0x52, 0, 0, 1)
blocks = b'\0PRD' + struct.pack('>I', len(prd)) + prd + b'\0TTW' + struct.pack('>I', len(t)) + t
mrw = b'\0MRM' + struct.pack('>I', len(blocks)) + blocks
rows = b''.join(struct.pack('>H', (r * 37 + c * 11) & 0xfff) for r in range(24) for c in range(32))
put(2, 'mrw-small', mrw + rows)
put(0, 'mrw-cut', mrw + rows[:500])
# RAF head: the TIFF at 120.
raf = b'FUJIFILMCCD-RAW 0201FF383501'.ljust(120, b'\0')
raf += tiff(True, [(8, [(271, 2, 9, 100), (272, 2, 13, 120)], 0)], [(100, b'FUJIFILM\0'), (120, b'FinePixS2Pro\0')], 256)
put(0, 'raf-s2pro', raf)
# Kodak: sizes and compression in a sub-IFD.
for name, model, comp in (('kodak-dcs620x', b'DCS620X', 1), ('kodak-dcs420', b'DCS420', 0), ('kodak-c7', b'DCS520C', 7)):
    k = tiff(False, [(8, [(271, 2, 6, 200), (272, 2, len(model) + 1, 220), (330, 4, 1, 300)], 0),
                     (300, [(256, 3, 1, 40), (257, 3, 1, 12), (259, 3, 1, comp), (273, 4, 1, 512)], 0)],
             [(200, b'KODAK\0'), (220, model + b'\0')], 512)
    put(2, name, k + bytes((i * 7) & 0xff for i in range(480)))
# Nikon: IFD0 names, a sub-IFD, an EXIF IFD with a note holding the curve
# and its preview IFD.
note = b'Nikon\0\x02\x10\0\0' + b'MM\0*\0\0\0\x08' + struct.pack('>H', 2) + \
    struct.pack('>HHII', 150, 7, 30, 64) + struct.pack('>HHII', 17, 4, 1, 200) + struct.pack('>I', 0)
note = note.ljust(10 + 64 + 2, b'\0') + struct.pack('>hhhhH', 3, 3, 3, 3, 8) + b''.join(struct.pack('>H', 500 * i) for i in range(8))
note = note.ljust(10 + 200, b'\0') + struct.pack('>H', 2) + struct.pack('>HHII', 513, 4, 1, 600) + struct.pack('>HHII', 514, 4, 1, 300) + b'\0' * 4
for name, model, comp in (('nef-d1-packed', b'NIKON D1', 1), ('nef-d100-compressed', b'NIKON D100', 34713), ('nef-e5700', b'E5700', 1)):
    n = tiff(True, [(8, [(271, 2, 18, 1000), (272, 2, len(model) + 1, 1040), (330, 4, 1, 2000), (34665, 4, 1, 2400)], 0),
                    (2000, [(256, 4, 1, 2012), (257, 4, 1, 1324), (259, 3, 1, comp), (273, 4, 1, 4096)], 0),
                    (2400, [(37500, 7, 1024, 3000)], 0)],
             [(1000, b'NIKON CORPORATION\0'), (1040, model + b'\0'), (3000, note)], 4096)
    put(1 if comp == 1 else 0, name, n + bytes((i * 13) & 0xff for i in range(3000)))
# Olympus E-330: the fixed picture position; a TIFF chain that loops.
e330 = tiff(True, [(8, [(271, 2, 22, 100), (272, 2, 6, 140)], 8)], [(100, b'OLYMPUS IMAGING CORP.\0'), (140, b'E-330\0')], 600)
put(1, 'orf-e330-loop', e330)
PY
python3 "$(dirname "$0")/lossless-kodak-tiff.py" "$out/kodak-lossless-jpeg" 2
