#!/usr/bin/env bash
# Times fsprobe against The Sleuth Kit on a FAT32 image of 100,000 files
# (100 folders of 1,000 files, every tenth file of every other folder deleted):
# the whole tree (fsprobe ls -r, fls -r -p) and the deleted entries only
# (-d both). Prints the median of several runs, the ratios and the peak
# resident memory (/usr/bin/time -v). The image is made once and kept.
#
#   tools/bench/fat-listing.sh [FSPROBE]      (default build/release/tools/fsprobe/fsprobe)
#   BENCH_DIR=/tmp/corvessa-bench RUNS=5
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=${1:-build/release/tools/fsprobe/fsprobe}
dir=${BENCH_DIR:-/tmp/corvessa-bench}
runs=${RUNS:-5}
img=$dir/fat32-100k.img
[ -x "$fsprobe" ] || { echo "no fsprobe at $fsprobe (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
mkdir -p "$dir"

if [ ! -f "$img" ]; then
  echo "making $img ..." >&2
  work=$(mktemp -d "$dir/src.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  for d in $(seq -f 'D%03g' 1 100); do
    mkdir -p "$work/$d"
    (cd "$work/$d" && seq -f 'F%04g.TXT' 1 1000 | xargs touch)
  done
  # A few files with data so that clusters are in use.
  for d in D001 D050 D100; do head -c 100000 /dev/urandom > "$work/$d/F0001.TXT"; done
  rm -f "$img.part"
  mkfs.fat -C -F 32 -s 8 "$img.part" 1048576 >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -s -i "$img.part" "$work"/D* ::/
  dels=()
  for d in $(seq -f 'D%03g' 1 2 100); do
    for f in $(seq -f 'F%04g.TXT' 10 10 1000); do dels+=("::/$d/$f"); done
  done
  printf '%s\n' "${dels[@]}" | xargs env MTOOLS_SKIP_CHECK=1 mdel -i "$img.part"
  mv "$img.part" "$img"
fi

# Median wall time in seconds of a command (output discarded).
median() {
  local times=()
  for _ in $(seq 1 "$runs"); do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

cat "$img" >/dev/null # into the page cache
echo "image: $img ($(du -h --apparent-size "$img" | cut -f1)), median of $runs runs"
echo "lines: fsprobe ls -r $("$fsprobe" ls -r "$img" | wc -l), fls -r -p $(fls -r -p "$img" | wc -l)"
echo "deleted lines: fsprobe ls -r -d $("$fsprobe" ls -r -d "$img" | wc -l), fls -r -d -p $(fls -r -d -p "$img" | wc -l)"
printf '%-22s %10s %10s %8s %12s %12s\n' test fsprobe_s fls_s ratio fsprobe_KB fls_KB
for mode in all deleted; do
  if [ $mode = all ]; then ours=("$fsprobe" ls -r "$img"); theirs=(fls -r -p "$img");
  else ours=("$fsprobe" ls -r -d "$img"); theirs=(fls -r -d -p "$img"); fi
  a=$(median "${ours[@]}"); b=$(median "${theirs[@]}")
  printf '%-22s %10.3f %10.3f %8.3f %12s %12s\n' "listing ($mode)" "$a" "$b" "$(echo "$a / $b" | bc -l)" \
    "$(peak "${ours[@]}")" "$(peak "${theirs[@]}")"
done
