#!/usr/bin/env bash
# Times fsprobe against The Sleuth Kit on a 100,000-file ext2 image and a
# 100,000-file UFS1 image (100 folders of 1,000 files; on ext2 every tenth
# file of every other folder removed by debugfs): the whole tree (fsprobe
# ls -r, fls -r -p) and the deleted entries (-d both). Best of three runs
# from the page cache, the ratios and the peak resident memory. The images
# are made once and kept.
#
#   tools/bench/unix-listing.sh [FSPROBE]   (default build/release/tools/fsprobe/fsprobe)
#   BENCH_DIR=/tmp/corvessa-bench RUNS=3
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=${1:-build/release/tools/fsprobe/fsprobe}
dir=${BENCH_DIR:-/tmp/corvessa-bench}
runs=${RUNS:-3}
[ -x "$fsprobe" ] || { echo "no fsprobe at $fsprobe (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
mkdir -p "$dir"
ext2=$dir/ext2-100k.img
ufs=$dir/ufs1-100k.img

if [ ! -f "$ext2" ] || [ ! -f "$ufs" ]; then
  echo "making the images ..." >&2
  work=$(mktemp -d "$dir/src.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  for d in $(seq -f 'D%03g' 1 100); do
    mkdir -p "$work/tree/$d"
    (cd "$work/tree/$d" && seq -f 'F%04g.TXT' 1 1000 | xargs touch)
  done
  for d in D001 D050 D100; do head -c 100000 /dev/urandom > "$work/tree/$d/F0001.TXT"; done
  rm -f "$ext2.part"
  mke2fs -q -F -t ext2 -b 4096 -N 120000 -d "$work/tree" "$ext2.part" 1G
  for d in $(seq -f 'D%03g' 1 2 100); do
    for f in $(seq -f 'F%04g.TXT' 10 10 1000); do echo "rm /$d/$f"; done
  done > "$work/rm.cmd"
  debugfs -w -f "$work/rm.cmd" "$ext2.part" >/dev/null 2>&1
  mv "$ext2.part" "$ext2"
  makefs -t ffs -s 256m -o version=1,density=2048 "$ufs.part" "$work/tree" >/dev/null
  mv "$ufs.part" "$ufs"
fi

best() {
  local b=""
  for _ in $(seq 1 "$runs"); do
    local t0 t1 t
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

printf '%-28s %10s %10s %8s %12s %12s\n' test fsprobe_s fls_s ratio fsprobe_KB fls_KB
for img in "$ext2" "$ufs"; do
  cat "$img" >/dev/null
  f=""; [ "$img" = "$ufs" ] && f="-f ufs1"
  for mode in all deleted; do
    if [ $mode = all ]; then ours=("$fsprobe" ls -r "$img"); theirs=(fls $f -r -p "$img");
    else ours=("$fsprobe" ls -r -d "$img"); theirs=(fls $f -r -d -p "$img"); fi
    a=$(best "${ours[@]}"); b=$(best "${theirs[@]}")
    printf '%-28s %10.3f %10.3f %8.3f %12s %12s\n' "$(basename "$img") ($mode)" "$a" "$b" "$(echo "$a / $b" | bc -l)" \
      "$(peak "${ours[@]}")" "$(peak "${theirs[@]}")"
  done
  echo "lines: fsprobe $("$fsprobe" ls -r "$img" | wc -l), fls $(fls $f -r -p "$img" | grep -vc OrphanFiles)"
done
echo "target: ratio <= 0.5"
