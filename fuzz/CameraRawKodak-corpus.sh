#!/bin/bash
# Makes the corpus of the CameraRawKodak fuzz target: headerless DC20 data
# and Kodak TIFFs written from their layouts (table models, DC25, DC40,
# an orientation, a tag of type 12, Kodak difference coding, a maker note),
# each behind the mode byte.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/CameraRawKodak
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def kodak(make, model, w, h, bits=8, more=()):
    ents = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, bits), (259, 3, 1, 1), (271, 2, len(make) + 1, 400),
            (272, 2, len(model) + 1, 460), (273, 4, 1, 1024)] + list(more)
    b = bytearray(b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', len(ents)))
    for t, ty, c, v in ents:
        b += struct.pack('<HHIHH', t, ty, c, v, 0) if ty == 3 and c == 1 else struct.pack('<HHII', t, ty, c, v)
    b += b'\0' * 4
    b = b.ljust(400, b'\0') + make + b'\0'
    b = b.ljust(460, b'\0') + model + b'\0'
    b = b.ljust(1024, b'\0')
    return bytes(b) + bytes((i * 7) % 251 for i in range(w * h * (2 if bits > 8 else 1)))
def put(mode, name, data):
    open(f'{out}/{name}', 'wb').write(bytes([mode]) + data)
put(0, 'dc20', bytes(40 + i % 160 for i in range(62464)))
put(0, 'dcs420', kodak(b'KODAK', b'DCS420', 60, 12))
put(1, 'dcs660m', kodak(b'KODAK', b'DCS660M', 60, 12))
put(0, 'dcs620x-16bit', kodak(b'Eastman Kodak Company', b'DCS620X', 40, 10, 16))
put(0, 'dc25', kodak(b'Eastman Kodak Company', b'KODAK DC25', 60, 12))
put(0, 'dc40', kodak(b'Eastman Kodak Company', b'Digital Camera 40', 60, 12))
put(0, 'turned', kodak(b'KODAK', b'DCS520C', 40, 20, 8, [(274, 3, 1, 6)]))
leaf = b'MM\0*\0\0\0\0'
for name, data in ((b'JPEG_preview_data', b'j' * 40), (b'CaptProf_serial_number', b'Va12345\0'), (b'nested', b'PKTS\0\0\0\1' + b'x'.ljust(40, b'\0') + struct.pack('>I', 0))):
    leaf += b'PKTS\0\0\0\1' + name.ljust(40, b'\0') + struct.pack('>I', len(data)) + data
put(0, 'leaf', leaf.ljust(600, b'\0'))
put(0, 'type12', kodak(b'KODAK', b'DCS420', 40, 20, 8, [(33434, 12, 1, 900)]))
# Difference-coded blocks (sensor, RGB, YCbCr), a thumbnail record and a
# maker note.
def block(diffs):
    n = (len(diffs) + 3) & ~3
    d = list(diffs) + [0] * (n - len(diffs))
    lens = [0 if v == 0 else abs(v).bit_length() for v in d]
    codes = [0 if v == 0 else (v if v > 0 else v + (1 << l) - 1) for v, l in zip(d, lens)]
    out = bytearray(lens[i] | lens[i + 1] << 4 for i in range(0, n, 2))
    initial = (n & 7) == 4
    bits, refills = (16 if initial else 0), 0
    for l in lens:
        if bits < l:
            refills += 1
            bits += 32
        bits -= l
    acc, pos = 0, 0
    for l, c in zip(lens, codes):
        acc |= c << pos
        pos += l
    for w in range(((16 if initial else 0) + 32 * refills) // 16):
        out += struct.pack('>H', acc >> (16 * w) & 0xFFFF)
    return bytes(out)
def coded(w, h, phot, samples):
    data = bytearray()
    for r in range(h):
        for c0 in range(0, w, 256):
            n = min(256, w - c0)
            data += block([((r * 37 + c) % 97) - 40 for c in range(n * samples)])
    ents = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 12), (259, 3, 1, 65000), (262, 3, 1, phot),
            (271, 2, 6, 400), (272, 2, 5, 460), (273, 4, 1, 1024), (277, 3, 1, samples)]
    b = bytearray(b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', len(ents)))
    for t, ty, c, v in ents:
        b += struct.pack('<HHIHH', t, ty, c, v, 0) if ty == 3 and c == 1 else struct.pack('<HHII', t, ty, c, v)
    b += b'\0' * 4
    b = b.ljust(400, b'\0') + b'KODAK\0'
    b = b.ljust(460, b'\0') + b'TEST\0'
    return bytes(b.ljust(1024, b'\0')) + bytes(data)
put(0, 'coded-sensor', coded(300, 24, 32803, 1))
put(1, 'coded-rgb', coded(100, 24, 2, 3))
put(0x46, 'coded-ycbcr', coded(100, 24, 6, 3))
note = struct.pack('<H', 3) + struct.pack('<HHII', 136, 4, 1, 3000) + struct.pack('<HHII', 137, 4, 1, 77) + \
    struct.pack('<HHII', 4113, 3, 9, 2700) + b'\0' * 4
put(2, 'maker-note', kodak(b'KODAK', b'DCS420', 60, 12, 8, [(34665, 4, 1, 700)])[:700] +
    struct.pack('<H', 1) + struct.pack('<HHII', 37500, 7, len(note), 800) + b'\0' * 4 + b'\0' * 86 + note +
    b'\0' * 3000)
PY
python3 "$(dirname "$0")/lossless-kodak-tiff.py" "$out/lossless-jpeg" 0
python3 "$(dirname "$0")/lossless-kodak-tiff.py" "$out/lossless-jpeg-restarts" 0 32
