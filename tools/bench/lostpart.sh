#!/usr/bin/env bash
# Times the lost-partition search over a 1 GiB disk whose only partition, a
# FAT32 volume (8 sectors per cluster) with the MBR zeroed, lies at its end:
#   fsprobe lostpart (every sector, one pump per sector, every candidate
#   refused)                            against TestDisk's quick and deeper
#   search in its scripted mode (/log /cmd IMAGE partition_i386,analyse,search,search)
# and fsprobe lostpart without the pump (FSPROBE_NO_PUMP=1), for the cost of
# the pump per sector. Prints medians of several runs, sectors/s and ratios.
#
#   tools/bench/lostpart.sh [FSPROBE]   (default build/release/tools/fsprobe/fsprobe)
#   BENCH_DIR=/tmp/corvessa-bench RUNS=5
set -euo pipefail
cd "$(dirname "$0")/../.."
fsprobe=$(realpath "${1:-build/release/tools/fsprobe/fsprobe}")
dir=${BENCH_DIR:-/tmp/corvessa-bench}
runs=${RUNS:-5}
mkdir -p "$dir"
img=$dir/lostpart-1g.img
sectors=2097152
part=$((sectors - 573440))
if [ ! -f "$img" ]; then
  truncate -s 1G "$img"
  printf 'label: dos\nstart=%d, size=%d, type=c\n' $part $((sectors - part)) | sfdisk -q "$img" >/dev/null 2>&1
  mkfs.fat -F 32 -s 8 -n BENCH --offset $part "$img" $(((sectors - part) / 2)) >/dev/null 2>&1
  export MTOOLS_SKIP_CHECK=1
  mmd -i "$img@@$((part * 512))" ::/A ::/B
  dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc status=none
fi

median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    bash -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

div() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN{printf "%.0f", n / t}'; }

"$fsprobe" lostpart "$img" | grep -q "^boot:FAT32	$part	" || { echo "fsprobe did not find the partition" >&2; exit 1; }
t_ours=$(median "'$fsprobe' lostpart '$img'")
t_nopump=$(median "FSPROBE_NO_PUMP=1 '$fsprobe' lostpart '$img'")
t_testdisk=$(median "cd '$dir' && rm -f testdisk.log && testdisk /log /cmd '$img' partition_i386,analyse,search,search")
grep -q "FAT32" "$dir/testdisk.log" || echo "note: testdisk found no FAT32 partition" >&2
echo "fsprobe lostpart: ${t_ours}s ($(rate $sectors "$t_ours") sectors/s)"
echo "without the pump: ${t_nopump}s; pump per sector: $(awk -v a="$t_ours" -v b="$t_nopump" -v n=$sectors 'BEGIN{printf "%.1f", (a - b) * 1e9 / n}') ns"
echo "testdisk deeper search: ${t_testdisk}s"
echo "ratio fsprobe / testdisk: $(div "$t_ours" "$t_testdisk")"
