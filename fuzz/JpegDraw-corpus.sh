#!/bin/bash
# Makes the corpus of the JpegDraw fuzz target: small JPEGs by cjpeg,
# jpegtran and ImageMagick (baseline, progressive, grey, restart markers,
# CMYK, cut short), each behind the two bytes that choose the bitmap's size.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/JpegDraw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
put() { { printf "\\x$1\\x$2"; cat "$3"; } > "$out/$4"; }
convert -seed 1 -size 12x9 plasma:fractal -depth 8 a.ppm
cjpeg a.ppm > a.jpg
cjpeg -progressive a.ppm > p.jpg
cjpeg -grayscale a.ppm > g.jpg
jpegtran -restart 1 a.jpg > r.jpg
convert a.ppm -colorspace CMYK c.jpg
head -c 300 a.jpg > cut.jpg
put 0b 08 a.jpg baseline
put 0b 08 p.jpg progressive
put 05 20 g.jpg grey-scaled
put 0b 08 r.jpg restart
put 0b 08 c.jpg cmyk
put 0b 08 cut.jpg cut
