#!/bin/bash
# Makes the corpus of the PictureRows fuzz target: small GIF and TIFF files
# made by ImageMagick, gifsicle and tiffcp, each behind the byte that chooses
# its reader.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/PictureRows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
put() { { printf "\\x$1"; cat "$2"; } > "$out/$3"; }
convert -seed 1 -size 12x9 xc: +noise Random -depth 8 a.ppm
convert a.ppm -colors 2 c2.gif
convert a.ppm -colors 16 -interlace GIF c16i.gif
convert a.ppm -colors 256 c256.gif
gifsicle --colors 4 --transparent 1 --comment note c256.gif > t.gif
convert a.ppm -compress none a.tif
tiffcp -B -c none -r 2 a.tif mm.tif
tiffcp -c none -p separate a.tif planes.tif
convert a.ppm -colorspace Gray -depth 4 -compress none g4.tif
put 00 c2.gif gif-2
put 02 c16i.gif gif-16-interlaced
put 04 c256.gif gif-256
put 06 t.gif gif-transparent
put 01 a.tif tiff-ii
put 03 mm.tif tiff-mm-strips
put 05 planes.tif tiff-planes
put 07 g4.tif tiff-grey4
