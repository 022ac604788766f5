#!/bin/bash
# Thumbnails per second over 1,000 BMPs of 1,024 x 768 pixels: ImageMagick's
# mogrify -thumbnail 120x120 over the files, then the list view's thumbnail
# thread over the same pictures on a FAT image (ten distinct pictures, each
# a hundred times, so the set fits a small disk).
# Usage: bench/thumbnail-bench.sh BUILD_DIR   (a release build with ThumbnailBench)
set -e
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
for c in 0 1 2 3 4 5 6 7 8 9; do
  convert -size 1024x768 gradient:"#${c}0${c}0f0"-"#f0${c}0${c}0" -type TrueColor BMP3:p$c.bmp
done
mkdir in out
for i in $(seq 0 999); do ln p$((i % 10)).bmp in/$(printf 'p%04d.bmp' $i); done
start=$(date +%s.%N)
mogrify -path out -thumbnail 120x120 in/*.bmp
end=$(date +%s.%N)
magick=$(echo "1000 / ($end - $start)" | bc -l)
mkfs.fat -C -F 32 f.img 65536 >/dev/null
mcopy -i f.img p?.bmp ::/
out=$(THUMB_BENCH_DIR="$work" QT_QPA_PLATFORM=offscreen "$build/bench/ThumbnailBench" --benchmark_format=csv 2>/dev/null | grep BM_Thumb)
ours=$(echo "$out" | awk -F, '{print $(NF-5)}')
printf 'mogrify: %.1f thumbnails/s\nthumbnail thread: %.1f thumbnails/s (%s)\nratio (thread / mogrify): %.2f\n' \
  "$magick" "$ours" "$out" "$(echo "$ours / $magick" | bc -l)"
