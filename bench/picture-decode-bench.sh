#!/usr/bin/env bash
# The preview's JPEG drawing of a 24 MP picture beside libjpeg-turbo's own
# decoding of the same bytes, and MeasureJpegLength, in one run of
# PictureDecodeBench (the picture: `cjpeg -quality 90` of a 6000 x 4000
# plasma picture). bench/picture-draw-compare.sh times the other formats.
# Usage: bench/picture-decode-bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/PictureDecodeBench
[ -x "$bench" ] || { echo "missing $bench" >&2; exit 1; }
for t in convert cjpeg; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -seed 7 -size 6000x4000 plasma:fractal -depth 8 plasma.ppm
cjpeg -quality 90 plasma.ppm > plasma.jpg
ls -l plasma.jpg
CORVESSA_PICTURE_DIR=$work "$bench" --benchmark_repetitions=3
