#!/bin/bash
# Thumbnails per second over 1,000 mixed pictures of 1,024 x 768 pixels (JPEG,
# progressive JPEG, PNG, interlaced PNG, LZW and deflate TIFF, GIF, BMP, PCX,
# Photoshop): ImageMagick's convert FILE -thumbnail 120x120 OUT over the files,
# then the list view's thumbnail thread (RenderThumbnail on one worker) over
# the same ten pictures on a FAT image, each a hundred times.
# Usage: bench/thumbnail-mixed-bench.sh BUILD_DIR   (a release build with ThumbnailBench)
set -e
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
convert -seed 6 -size 256x192 plasma:fractal -resize 1024x768! -depth 8 base.ppm
convert base.ppm p0.jpg
convert base.ppm -interlace JPEG p1.jpg
convert base.ppm PNG24:p2.png
convert base.ppm -interlace PNG PNG24:p3.png
convert base.ppm -compress LZW p4.tif
convert base.ppm -compress Zip p5.tif
convert base.ppm -colors 200 p6.gif
convert base.ppm -type TrueColor BMP3:p7.bmp
ppmtopcx -24bit base.ppm > p8.pcx 2>/dev/null
convert base.ppm -compress RLE p9.psd
mkdir in out
for i in $(seq 0 999); do f=$(ls p$((i % 10)).*); ln "$f" in/$(printf 'q%04d' $i).${f##*.}; done
start=$(date +%s.%N)
for f in in/*; do convert "$f" -thumbnail 120x120 "out/$(basename "$f").png"; done
end=$(date +%s.%N)
magick=$(python3 -c "print(1000 / ($end - $start))")
mkfs.fat -C -F 32 f.img 65536 >/dev/null
mcopy -i f.img p?.* ::/
THUMB_BENCH_DIR="$work" QT_QPA_PLATFORM=offscreen "$build/bench/ThumbnailBench" --benchmark_format=json \
  > bench.json 2>/dev/null
python3 - "$magick" bench.json <<'PY'
import json, sys
magick = float(sys.argv[1])
run = json.load(open(sys.argv[2]))["benchmarks"][0]
ours = run["items_per_second"]
print(f"convert -thumbnail: {magick:.1f} thumbnails/s")
print(f"thumbnail thread: {ours:.1f} thumbnails/s (made {run.get('made', 0):.0f} of 1000)")
print(f"ratio (thread / convert): {ours / magick:.2f}")
PY
