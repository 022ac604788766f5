#!/bin/bash
# Times the BMP, GIF, PCX and Photoshop drawing routines (bench/PictureDrawBench)
# against ImageMagick's `convert FILE rgb:-` of the same files, page cache
# warm: 24 MP (6000 x 4000) plasma pictures as a 256-colour GIF, a 24-bit
# 3-plane PCX and an 8-bit BMP (a 24-bit one is 72 MB, beyond the BMP
# drawing's 50 MB limit), and a 9 MP (3000 x 3000, the Photoshop drawing's
# largest side) PackBits PSD. Prints MP/s, the ratio ours / ImageMagick and
# ImageMagick's peak memory. Needs a release build (BUILD, default
# build/release) with bench/PictureDrawBench.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-picture-bench}
mkdir -p "$work"
cd "$work"
if [ ! -s draw.psd ] || [ "$(identify -format '%w %h' draw.psd)" != "3000 3000" ]; then
  convert -seed 7 -size 6000x4000 plasma:fractal -depth 8 source.ppm
  convert source.ppm -colors 256 draw.gif
  convert draw.gif -type Palette -compress None BMP3:draw.bmp
  ppmtopcx -24bit source.ppm > draw.pcx 2>/dev/null
  # Without the layer section (the drawing refuses sections above 9.9 MB),
  # leaving the merged image.
  convert source.ppm -crop 3000x3000+0+0 +repage -compress RLE layered.psd
  python3 - <<'PY'
import struct
d = open("layered.psd", "rb").read()
p = 26
for _ in range(2):
    p += 4 + struct.unpack(">I", d[p:p + 4])[0]
n = struct.unpack(">I", d[p:p + 4])[0]
open("draw.psd", "wb").write(d[:p] + bytes(4) + d[p + 4 + n:])
PY
fi
declare -A peer peermem
for f in bmp gif pcx psd; do
  mp=$(identify -format '%w %h' "draw.$f[0]" | python3 -c "import sys; w, h = sys.stdin.read().split(); print(int(w) * int(h) / 1e6)")
  convert draw.$f rgb:- > /dev/null
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o mem.$f convert draw.$f rgb:- > /dev/null
  end=$(date +%s.%N)
  peer[$f]=$(python3 -c "print($mp / ($end - $start))")
  peermem[$f]=$(cat mem.$f)
done
PICTURE_BENCH_DIR=$work /usr/bin/time -f %M -o mem.ours "$build/bench/PictureDrawBench" --benchmark_format=csv > ours.csv 2>/dev/null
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
