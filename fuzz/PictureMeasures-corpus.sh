#!/bin/bash
# Makes the corpus of the PictureMeasures fuzz target: small JPEG, PCX and
# Photoshop files made by cjpeg, netpbm and ImageMagick, and Paint Shop Pro
# block chains, each behind the byte that chooses its measure.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/PictureMeasures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
put() { { printf "\\x$1"; cat "$2"; } > "$out/$3"; }
convert -seed 1 -size 12x9 plasma:fractal -depth 8 a.ppm
cjpeg a.ppm > a.jpg
cjpeg -progressive -restart 1 a.ppm > p.jpg
ppmtopcx a.ppm > rgb.pcx 2>/dev/null
pnmquant 200 a.ppm 2>/dev/null | ppmtopcx > p8.pcx 2>/dev/null
pnmquant 16 a.ppm 2>/dev/null | ppmtopcx -packed > p4.pcx 2>/dev/null
convert a.ppm -compress RLE rgb.psd
convert a.ppm -compress RLE -colors 16 -type Palette idx.psd
convert a.ppm -compress None raw.psd
python3 - <<'PY'
import struct
head = b'Paint Shop Pro Image File\n\x1a' + bytes(5)
def blocks(major, ids):
    out = head + struct.pack('<HH', major, 0)
    for i, n in ids:
        out += b'~BK\0' + struct.pack('<H', i)
        if major == 3:
            out += struct.pack('<I', 0)
        out += struct.pack('<I', n) + bytes(n)
    return out
open('v5.psp', 'wb').write(blocks(5, [(0, 20), (1, 8), (4, 3)]))
open('v3.psp', 'wb').write(blocks(3, [(4, 2), (4, 2), (4, 2)]))
PY
put 00 a.jpg jpeg-baseline
put 04 p.jpg jpeg-progressive
put 01 rgb.pcx pcx-rgb
put 05 p8.pcx pcx-palette
put 09 p4.pcx pcx-planes
put 02 rgb.psd psd-rgb
put 06 idx.psd psd-indexed
put 0a raw.psd psd-raw
put 03 v5.psp psp-v5
put 07 v3.psp psp-v3
# Raw documents of other than three channels, a one-pixel PCX and a PCX
# header of 148 bits a plane.
convert a.ppm -compress None -colorspace CMYK raw-cmyk.psd
convert a.ppm -compress None -colors 16 -type Palette raw-idx.psd
convert a.ppm -resize 1x1! ppm:- | ppmtopcx > one.pcx 2>/dev/null
{ head -c 3 rgb.pcx; printf '\x94'; tail -c +5 rgb.pcx; } > bits148.pcx
put 0a raw-cmyk.psd psd-raw-cmyk
put 0a raw-idx.psd psd-raw-indexed
put 01 one.pcx pcx-1x1
put 01 bits148.pcx pcx-148-bits
