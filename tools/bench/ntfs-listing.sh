#!/usr/bin/env bash
# Times fsprobe against The Sleuth Kit on the shared ntfs-many.img (a folder
# of 20,000 files, 2,000 of them deleted, and a file in about 140 fragments):
# the whole tree (fsprobe ls -r, fls -r -p), the deleted records only (-d
# both), and reading the compressed files of ntfs-basic.img (MB/s, fsprobe
# cat against icat). Prints medians of several runs, ratios and the peak
# resident memory (/usr/bin/time -v).
#
#   tools/bench/ntfs-listing.sh [FSPROBE]     (default build/release/tools/fsprobe/fsprobe)
#   FIXTURES=../shared/fixtures RUNS=5 READS=20
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=${1:-build/release/tools/fsprobe/fsprobe}
fixtures=${FIXTURES:-../shared/fixtures}
runs=${RUNS:-5}
reads=${READS:-20}
many=$fixtures/ntfs-many.img
basic=$fixtures/ntfs-basic.img
[ -x "$fsprobe" ] || { echo "no fsprobe at $fsprobe (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
[ -f "$many" ] && [ -f "$basic" ] || { echo "no fixtures in $fixtures" >&2; exit 1; }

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

cat "$many" "$basic" >/dev/null # into the page cache
echo "image: $many, median of $runs runs"
echo "lines: fsprobe ls -r $("$fsprobe" ls -r "$many" | wc -l), fls -r -p $(fls -r -p "$many" | wc -l)"
echo "deleted lines: fsprobe ls -r -d $("$fsprobe" ls -r -d "$many" | wc -l), fls -r -d -p $(fls -r -d -p "$many" | wc -l)"
printf '%-22s %10s %10s %8s %12s %12s\n' test fsprobe_s fls_s ratio fsprobe_KB fls_KB
for mode in all deleted; do
  if [ $mode = all ]; then ours=("$fsprobe" ls -r "$many"); theirs=(fls -r -p "$many");
  else ours=("$fsprobe" ls -r -d "$many"); theirs=(fls -r -d -p "$many"); fi
  a=$(median "${ours[@]}"); b=$(median "${theirs[@]}")
  printf '%-22s %10.3f %10.3f %8.3f %12s %12s\n' "listing ($mode)" "$a" "$b" "$(echo "$a / $b" | bc -l)" \
    "$(peak "${ours[@]}")" "$(peak "${theirs[@]}")"
done

# Compressed reads: the live compressed files (records 78 and 80, 150,000
# bytes each) read $reads times per run.
read_ours() { for _ in $(seq 1 "$reads"); do "$fsprobe" cat "$basic" mft:78; "$fsprobe" cat "$basic" mft:80; done; }
read_icat() { for _ in $(seq 1 "$reads"); do icat "$basic" 78; icat "$basic" 80; done; }
bytes=$((reads * 2 * 150000))
a=$(median read_ours); b=$(median read_icat)
printf '%-22s %10.1f %10.1f %8.3f %12s %12s\n' "compressed MB/s" "$(echo "$bytes / $a / 1000000" | bc -l)" \
  "$(echo "$bytes / $b / 1000000" | bc -l)" "$(echo "$b / $a" | bc -l)" \
  "$(peak "$fsprobe" cat "$basic" mft:78)" "$(peak icat "$basic" 78)"
