#!/bin/bash
# Makes the corpus of the PhotoMeta fuzz target: a JPEG and a TIFF with
# EXIF written by ImageMagick and exiftool, a multi-strip TIFF, and the
# camera files of the CameraRaw corpus without their mode byte, plus a
# Leaf packet chain, a RIFF list and a JPEG segment holding a CIFF heap.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/PhotoMeta
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
convert -seed 2 -size 32x24 plasma:fractal a.jpg
exiftool -q -overwrite_original -Make=NIKON '-Model=NIKON D70' -ExifImageWidth=3008 -ExifImageHeight=2000 a.jpg
cp a.jpg "$out/jpeg-exif"
convert -size 24x16 xc:gray -define tiff:rows-per-strip=5 -compress none b.tif
exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS D60' '-DNGVersion=1 1 0 0' b.tif
cp b.tif "$out/tiff-strips-dng"
for f in crw-g2-thumb mrw-small raf-s2pro kodak-dcs620x nef-d100-compressed orf-e330-loop; do
    tail -c +2 "$here/corpus/CameraRaw/$f" | head -c 4200 > "$out/$f"
done
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
leaf = bytearray(b'MM\0*' + struct.pack('>I', 300)).ljust(8, b'\0')
for name, data in ((b'icc_camera_to_tone_matrix', b'\1' * 16), (b'JPEG_preview_data', b'PKTS\0\0\0\1' + b'x'.ljust(40, b'\0') + struct.pack('>I', 0))):
    leaf += b'PKTS\0\0\0\1' + name.ljust(40, b'\0') + struct.pack('>I', len(data)) + data
leaf = leaf.ljust(300, b'\0') + struct.pack('>H', 1) + struct.pack('>HHII', 279, 4, 1, 2000) + b'\0' * 4
open(f'{out}/leaf-packets', 'wb').write(bytes(leaf))
riff = b'RIFF' + struct.pack('<I', 200) + b'AVI ' + b'LIST' + struct.pack('<I', 40) + b'hdrl' + b'0000' + struct.pack('<I', 4) + b'abcd'
open(f'{out}/riff-list', 'wb').write(riff.ljust(220, b'\0'))
heap = b'Canon\0Canon PowerShot G2\0'.ljust(32, b'\0') + struct.pack('<HHIII', 1, 0x080A, 26, 0, 32)
seg = b'II' + struct.pack('<I', 14) + b'HEAPJPGM' + heap
open(f'{out}/jpeg-ciff', 'wb').write(b'\xff\xd8\xff\xe0' + struct.pack('>H', len(seg) + 2) + seg + b'\xff\xd9')
PY
