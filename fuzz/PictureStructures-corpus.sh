#!/bin/bash
# Makes the corpus of the PictureStructures fuzz target: small GIF, TGA,
# TIFF and ZIP files made by ImageMagick, gifsicle, netpbm and zip, each
# behind the byte that chooses its walk.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/PictureStructures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
put() { { printf "\\x$1"; cat "$2"; } > "$out/$3"; }
convert -seed 1 -size 12x9 plasma:fractal a.ppm
convert a.ppm a.gif
convert -size 16x8 gradient:red-blue -interlace GIF i.gif
gifsicle --delay 5 a.gif i.gif > anim.gif
ppmtotga -rgb a.ppm > rle.tga
ppmtotga -rgb -norle a.ppm > raw.tga
pnmquant 8 a.ppm 2>/dev/null | ppmtotga -cmap > cmap.tga
convert a.ppm im.tga
convert a.ppm -compress none a.tif
convert a.ppm -compress none -endian MSB mm.tif
tiffcp a.tif mm.tif pages.tif
printf 'hello hello hello' > t.txt
zip -q -9 d.zip t.txt
zip -q -0 s.zip t.txt a.ppm
echo 'note' | zip -q -z c.zip t.txt
put 00 a.gif gif-plain
put 04 i.gif gif-interlaced
put 08 anim.gif gif-animated
put 01 rle.tga tga-rle
put 05 raw.tga tga-raw
put 09 cmap.tga tga-cmap
put 0d im.tga tga-im
put 02 a.tif tiff-ii
put 06 mm.tif tiff-mm
put 0a pages.tif tiff-pages
put 03 d.zip zip-deflated
put 07 s.zip zip-stored
put 0b c.zip zip-comment
# A one-pixel GIF: fewer pixel bytes than its header and colour table.
convert -size 1x1 xc:orange one.gif
put 00 one.gif gif-1x1
