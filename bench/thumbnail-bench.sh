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
magick=$(python3 -c "print(1000 / ($end - $start))")
mkfs.fat -C -F 32 f.img 65536 >/dev/null
mcopy -i f.img p?.bmp ::/
THUMB_BENCH_DIR="$work" QT_QPA_PLATFORM=offscreen "$build/bench/ThumbnailBench" --benchmark_format=json \
  > bench.json 2>/dev/null
python3 - "$magick" bench.json <<'PY'
import json, sys
magick = float(sys.argv[1])
run = json.load(open(sys.argv[2]))["benchmarks"][0]
ours = run["items_per_second"]
print(f"mogrify: {magick:.1f} thumbnails/s")
print(f"thumbnail thread: {ours:.1f} thumbnails/s (made {run.get('made', 0):.0f} of 1000)")
print(f"ratio (thread / mogrify): {ours / magick:.2f}")
PY
