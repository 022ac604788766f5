#!/bin/bash
# Times the BMP, GIF, PCX and Photoshop drawing routines (bench/PictureDrawBench)
# against ImageMagick's `convert FILE rgb:-` of the same 24 MP files (6000 x
# 4000, a plasma picture; GIF at 256 colours, BMP and PCX 24-bit, PSD
# PackBits), page cache warm. Prints MP/s and the ratio ours / ImageMagick,
# and the peak memory of both. Needs a release build (BUILD, default
# build/release) with bench/PictureDrawBench.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-picture-bench}
w=${WIDTH:-6000}
h=${HEIGHT:-4000}
mkdir -p "$work"
cd "$work"
if [ ! -s draw.psd ] || [ "$(identify -format '%w %h' draw.bmp)" != "$w $h" ]; then
  convert -seed 7 -size ${w}x${h} plasma:fractal -depth 8 source.ppm
  convert source.ppm -type TrueColor BMP3:draw.bmp
  convert source.ppm -colors 256 draw.gif
  ppmtopcx -24bit source.ppm > draw.pcx 2>/dev/null
  convert source.ppm -compress RLE draw.psd
fi
mp=$(python3 -c "print($w * $h / 1e6)")
declare -A peer peermem
for f in bmp gif pcx psd; do
  convert draw.$f rgb:- > /dev/null
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o mem.$f convert draw.$f rgb:- > /dev/null
  end=$(date +%s.%N)
  peer[$f]=$(python3 -c "print($mp / ($end - $start))")
  peermem[$f]=$(cat mem.$f)
done
PICTURE_BENCH_DIR=$work PICTURE_BENCH_WIDTH=$w PICTURE_BENCH_HEIGHT=$h \
  /usr/bin/time -f %M -o mem.ours "$build/bench/PictureDrawBench" --benchmark_format=csv > ours.csv 2>/dev/null
for f in bmp gif pcx psd; do
  name=Draw/$(python3 -c "print('$f'.capitalize())")
  ours=$(python3 - "$name" <<'PY'
import csv, sys
rows = list(csv.reader(open("ours.csv")))
head = rows[0]
for r in rows[1:]:
    if r[0].startswith(sys.argv[1]):
        print(r[head.index("MP/s")] if "MP/s" in head else r[-1])
PY
)
  ours_mp=$(python3 -c "print(float('$ours') / 1e6 if float('$ours') > 1e5 else float('$ours'))")
  printf '%s: ours %.1f MP/s, convert %.1f MP/s, ratio %.2f; convert peak %d KB\n' "$f" "$ours_mp" "${peer[$f]}" \
    "$(python3 -c "print($ours_mp / ${peer[$f]})")" "${peermem[$f]}"
done
echo "ours: peak $(cat mem.ours) KB for the four routines in one process"
