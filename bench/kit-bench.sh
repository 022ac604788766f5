#!/bin/bash
# The imaging kit's PNG and TIFF drawing against libpng's and libtiff's own
# whole-image reads of the same 24 MP files in process, and the MPEG first
# frame against ffmpeg -frames:v 1 of the same video (20 runs of the command).
# Usage: bench/kit-bench.sh BUILD_DIR   (a release build with KitDrawBench)
set -e
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -seed 2 -size 600x400 plasma:fractal -resize 6000x4000! -depth 8 big.ppm
convert big.ppm PNG24:big.png
convert big.ppm -compress none plain.tif
tiffcp -c lzw plain.tif big.tif
rm -f big.ppm plain.tif
ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=25 -frames:v 25 -f mpeg1video video.m1v
KIT_BENCH_DIR="$work" QT_QPA_PLATFORM=offscreen "$build/bench/KitDrawBench" --benchmark_format=json \
  --benchmark_min_time=2 > bench.json 2>/dev/null
start=$(date +%s.%N)
for i in $(seq 20); do ffmpeg -v error -i video.m1v -frames:v 1 -pix_fmt bgr24 -f rawvideo -y frame.bgr; done
end=$(date +%s.%N)
python3 - bench.json "$start" "$end" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if "real_time" in b}
ffmpeg = (float(sys.argv[3]) - float(sys.argv[2])) / 20 * 1000
for ours, theirs in (("BM_DrawPngWithKit", "BM_LibpngReadImage"), ("BM_DrawTiffWithKit", "BM_LibtiffReadRgbaImage")):
    print(f"{ours}: {runs[ours]:.1f} ms, {theirs}: {runs[theirs]:.1f} ms, speed ratio {runs[theirs] / runs[ours]:.2f}")
print(f"BM_DrawMpegFirstFrame: {runs['BM_DrawMpegFirstFrame']:.1f} ms, ffmpeg -frames:v 1: {ffmpeg:.1f} ms,"
      f" speed ratio {ffmpeg / runs['BM_DrawMpegFirstFrame']:.2f}")
PY
