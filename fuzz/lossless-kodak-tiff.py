#!/usr/bin/env python3
# Writes a KODAK TIFF whose strip is a lossless JPEG (left prediction, two
# interleaved 12-bit components, restart markers every row when asked),
# behind the given mode byte: lossless-kodak-tiff.py OUT MODE [RESTART]
import struct, sys

def lossless(img, w, h, restart):
    counts = [0, 2, 2, 2, 2, 0, 0, 9] + [0] * 8
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[k] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    table = bytes(counts) + bytes(range(17))
    out = bytearray(b'\xff\xd8\xff\xc3' + struct.pack('>HBHHB', 14, 12, h, w // 2, 2) + b'\x01\x11\x00\x02\x11\x00')
    out += b'\xff\xc4' + struct.pack('>H', 2 + 2 * len(table) + 2) + b'\x00' + table + b'\x01' + table
    if restart:
        out += b'\xff\xdd' + struct.pack('>HH', 4, restart)
    out += b'\xff\xda' + struct.pack('>HB', 10, 2) + b'\x01\x00\x02\x10\x01\x00\x00'
    state = {'acc': 0, 'n': 0}
    data = bytearray()
    def put(v, n):
        state['acc'] = (state['acc'] << n) | (v & ((1 << n) - 1))
        state['n'] += n
        while state['n'] >= 8:
            state['n'] -= 8
            b = (state['acc'] >> state['n']) & 255
            data.append(b)
            if b == 255:
                data.append(0)
    def flush():
        if state['n']:
            put(255, 8 - state['n'])
    mcu, marker = 0, 0
    for y in range(h):
        for j in range(w // 2):
            fresh = restart and mcu and mcu % restart == 0
            if fresh:
                flush()
                data += bytes([255, 0xD0 + (marker & 7)])
                marker += 1
            for c in range(2):
                if j == 0:
                    p = 2048 if y == 0 or fresh else img[y - 1][c]
                else:
                    p = 2048 if fresh else img[y][2 * j - 2 + c]
                d = (img[y][2 * j + c] - p) & 0xFFFF
                d = d - 65536 if d >= 32768 else d
                cat = 16 if d == -32768 else abs(d).bit_length()
                put(*codes[cat])
                if 0 < cat < 16:
                    put(d if d > 0 else d + (1 << cat) - 1, cat)
            mcu += 1
    flush()
    return bytes(out + data + b'\xff\xd9')

def kodak_tiff(model, w, h, strip):
    ents = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 12), (259, 3, 1, 7), (271, 2, 6, 400),
            (272, 2, len(model) + 1, 460), (273, 4, 1, 1024), (277, 3, 1, 1), (279, 4, 1, len(strip))]
    b = bytearray(b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', len(ents)))
    for t, ty, c, v in ents:
        b += struct.pack('<HHIHH', t, ty, c, v, 0) if ty == 3 else struct.pack('<HHII', t, ty, c, v)
    b += b'\0' * 4
    b = b.ljust(400, b'\0') + b'KODAK\0'
    b = b.ljust(460, b'\0') + model + b'\0'
    return bytes(b.ljust(1024, b'\0')) + strip

w, h = 64, 40
img = [[(4095 if y & 1 else 0) if (x * 7 + y) % 13 == 0 else (y * 37 + x * 101 + y * x % 97) & 0xFFF
        for x in range(w)] for y in range(h)]
restart = int(sys.argv[3]) if len(sys.argv) > 3 else 0
open(sys.argv[1], 'wb').write(bytes([int(sys.argv[2])]) + kodak_tiff(b'DCS420', w, h, lossless(img, w, h, restart)))
