#!/usr/bin/env bash
# Times fsprobe against The Sleuth Kit on an ISO image of 50,000 files made
# here by genisoimage (-J -R; 50 folders of 1,000 empty files with long
# names): the whole tree, fsprobe ls -r against fls -f iso9660 -r. Prints the
# median of several runs, the ratio (target: at most 0.5) and the peak
# resident memory (/usr/bin/time -v).
#
#   tools/bench/iso-listing.sh [FSPROBE]     (default build/release/tools/fsprobe/fsprobe)
#   RUNS=5 FILES=50000
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=${1:-build/release/tools/fsprobe/fsprobe}
runs=${RUNS:-5}
files=${FILES:-50000}
[ -x "$fsprobe" ] || { echo "no fsprobe at $fsprobe (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/many.iso

mkdir -p "$work/src"
(cd "$work/src" && for d in $(seq 1 $((files / 1000))); do
  mkdir "folder_$d"; (cd "folder_$d" && seq -f "a_file_with_a_longer_name_%05g.txt" 1 1000 | xargs touch)
done)
TZ=UTC genisoimage -quiet -input-charset utf-8 -J -R -o "$image" "$work/src"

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

cat "$image" >/dev/null # into the page cache
echo "image: $image ($(du -h "$image" | cut -f1)), median of $runs runs"
echo "lines: fsprobe ls -r $("$fsprobe" ls -r "$image" | wc -l), fls -r $(fls -f iso9660 -r "$image" | grep -vc OrphanFile)"
printf '%-22s %10s %10s %8s %12s %12s\n' test fsprobe_s fls_s ratio fsprobe_KB fls_KB
ours=("$fsprobe" ls -r "$image"); theirs=(fls -f iso9660 -r "$image")
a=$(median "${ours[@]}"); b=$(median "${theirs[@]}")
printf '%-22s %10.3f %10.3f %8.3f %12s %12s\n' "listing" "$a" "$b" "$(echo "$a / $b" | bc -l)" \
  "$(peak "${ours[@]}")" "$(peak "${theirs[@]}")"
