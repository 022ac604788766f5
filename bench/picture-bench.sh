#!/usr/bin/env bash
# Picture measuring figures beside their peers, measured in one run:
#  1. fsprobe identify (the recognisers with the measure flag: the JPEG
#     marker walk, the TIFF structure check, the GIF walk that decodes every
#     image) over about 1 GiB of JPEG, TIFF and GIF files each, from the page
#     cache, against cat of the same files;
#  2. fsprobe identify against fidentify over the same 2,000 small pictures
#     (JPEG, BMP, GIF, TIFF, PCX, PSD), files per second.
# Usage: bench/picture-bench.sh [BUILD_DIR] [MIB] [TYPES] [SMALL]
# (default build/release, configured with -DCORVESSA_TESTS=ON so that
# fsprobe is built there too; TYPES "jpg tif gif"; SMALL 0 skips part 2).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mib=${2:-1024}
types=${3:-jpg tif gif}
small=${4:-1}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
fsprobe=$(cd "$(dirname "$fsprobe")" && pwd)/fsprobe
for t in convert cjpeg fidentify bc; do
  command -v $t >/dev/null || { echo "$t missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of the fastest of three runs of a command.
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

# Copies of a few distinct files up to the wanted size.
fill() {
  local dir=$1 ext=$2 total=0 i=0
  shift 2
  local seeds=("$@")
  while [ $total -lt $((mib * 1048576)) ]; do
    local src=${seeds[$((i % ${#seeds[@]}))]}
    cp "$src" "$dir/f$i.$ext"
    total=$((total + $(stat -c %s "$src")))
    i=$((i + 1))
  done
  echo $total
}

echo "== measuring ${mib} MiB of each type from the page cache, against cat"
printf "%-5s %8s %10s %10s %8s\n" type files "cat MB/s" "ours MB/s" ratio
for kind in $types; do
  mkdir -p "$work/$kind/src" "$work/$kind/files"
  seeds=()
  for s in 1 2 3; do
    case $kind in
      jpg) convert -seed $s -size 3000x2000 plasma:fractal "$work/$kind/src/p$s.ppm"
           cjpeg -quality 90 "$work/$kind/src/p$s.ppm" > "$work/$kind/src/s$s.jpg"
           rm "$work/$kind/src/p$s.ppm" ;;
      tif) convert -seed $s -size 3000x2000 plasma:fractal -depth 8 -compress none "$work/$kind/src/s$s.tif" ;;
      # The largest image the walk decodes: 3,000 pixels a side.
      gif) convert -seed $s -size 3000x3000 plasma:fractal "$work/$kind/src/s$s.gif" ;;
    esac
    seeds+=("$work/$kind/src/s$s.$kind")
  done
  bytes=$(fill "$work/$kind/files" $kind "${seeds[@]}")
  n=$(ls "$work/$kind/files" | wc -l)
  (cd "$work/$kind/files" && cat * > /dev/null)
  t_cat=$(cd "$work/$kind/files" && best_of_three sh -c 'cat * > /dev/null')
  t_ours=$(cd "$work/$kind/files" && best_of_three sh -c "'$fsprobe' identify * > /dev/null")
  # Every file must have been measured to its size.
  short=$(cd "$work/$kind/files" && "$fsprobe" identify * | awk -F'\t' '$4 == 0 { n++ } END { print n + 0 }')
  printf "%-5s %8d %10.1f %10.1f %8.2f  (unmeasured: %d)\n" $kind $n \
    "$(echo "$bytes / 1048576 / $t_cat" | bc -l)" "$(echo "$bytes / 1048576 / $t_ours" | bc -l)" \
    "$(echo "$t_cat / $t_ours" | bc -l)" "$short"
  rm -rf "$work/$kind"
done

[ "$small" = 0 ] && exit 0
echo "== fsprobe identify against fidentify over 2,000 pictures"
mkdir -p "$work/small"
for i in $(seq 1 20); do
  w=$((16 + i * 7)); h=$((12 + i * 5))
  convert -seed $i -size ${w}x${h} plasma:fractal "$work/small/a$i.ppm"
  convert "$work/small/a$i.ppm" "$work/small/a$i.jpg"
  convert "$work/small/a$i.ppm" "bmp3:$work/small/a$i.bmp"
  convert "$work/small/a$i.ppm" "$work/small/a$i.gif"
  convert "$work/small/a$i.ppm" -compress none "$work/small/a$i.tif"
  convert "$work/small/a$i.ppm" "$work/small/a$i.pcx"
  convert "$work/small/a$i.ppm" "$work/small/a$i.psd"
  rm "$work/small/a$i.ppm"
done
mkdir -p "$work/set"
i=0
while [ $i -lt 2000 ]; do
  for f in "$work/small"/*; do
    [ $i -lt 2000 ] || break
    cp "$f" "$work/set/$i.${f##*.}"
    i=$((i + 1))
  done
done
(cd "$work/set" && cat * > /dev/null)
t_ours=$(cd "$work/set" && best_of_three sh -c "'$fsprobe' identify * > /dev/null")
t_peer=$(best_of_three fidentify "$work/set")
printf "fsprobe identify %.0f files/s, fidentify %.0f files/s, ratio %.2f\n" \
  "$(echo "2000 / $t_ours" | bc -l)" "$(echo "2000 / $t_peer" | bc -l)" "$(echo "$t_peer / $t_ours" | bc -l)"
