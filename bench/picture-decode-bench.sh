#!/usr/bin/env bash
# The preview's picture drawing on 24 MP pictures beside its peers, measured
# in one run: PictureDecodeBench (our drawing routines, libjpeg-turbo's own
# decoding of the same JPEG bytes, MeasureJpegLength), then ImageMagick's
# `convert FILE rgb:-` of the same PCX, GIF, PSD and BMP files (best of
# three), as MP/s.
# Usage: bench/picture-decode-bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/PictureDecodeBench
[ -x "$bench" ] || { echo "missing $bench" >&2; exit 1; }
for t in convert cjpeg bc; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -seed 7 -size 6000x4000 plasma:fractal -depth 8 plasma.ppm
cjpeg -quality 90 plasma.ppm > plasma.jpg
convert plasma.ppm plasma.pcx
convert plasma.ppm -colors 256 plasma.gif
# The Photoshop drawing takes sides of at most 3,000 pixels (9 MP) and leaves
# layer sections over 9.9 MB undrawn (ImageMagick adds a layer holding the
# picture again, which for plasma passes that): a 3000 x 3000 gradient, whose
# rows PackBits compresses well.
convert -size 3000x3000 gradient:red-blue -depth 8 -compress RLE plasma.psd
# 24 bits would pass the BMP drawing's 50 MB limit: 8 bits with a table.
convert plasma.ppm -colors 256 -type Palette bmp3:plasma.bmp
ls -l plasma.*
CORVESSA_PICTURE_DIR=$work "$bench"
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
for f in plasma.pcx plasma.gif plasma.psd plasma.bmp; do
  t=$(best_of_three convert "$f[0]" -depth 8 rgb:-)
  mp=24; [ "$f" = plasma.psd ] && mp=9
  printf 'convert %s rgb:-\t%.3f s\t%.1f MP/s\n' "$f" "$t" "$(echo "$mp / $t" | bc -l)"
done
