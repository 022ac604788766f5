#!/usr/bin/env bash
# The lost-partition search against TestDisk's scripted search on the same
# sparse disk image (64 GiB by default) holding four partitions at cylinder
# and track starts (tools/fsprobe/make-lost-disk.sh, spread over the disk),
# whose partition table is zeroed: wall time of each (median of RUNS), the
# ratio, and the partitions each found (start and size in sectors).
# Usage: bench/findparts-compare.sh FSPROBE [SIZE_MIB] [RUNS]
set -euo pipefail
fsprobe=${1:?usage: findparts-compare.sh FSPROBE [SIZE_MIB] [RUNS]}
size=${2:-65536}
runs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The last partition lies at 16 x SPREAD cylinders; keep it inside the disk.
spread=$(( size * 2048 / 16065 / 17 ))
[ "$spread" -ge 1 ] || spread=1
sh "$here/tools/fsprobe/make-lost-disk.sh" "$work" "$size" "$spread"
img=$work/lost.img
echo "disk: $size MiB, partitions (mmls before the zeroing):"
awk '$2 ~ /^[0-9]+:[0-9]+$/ && $0 !~ /Extended/ {print "  " $3 "\t" $5}' "$work/mmls.txt"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { # command...
  local s e
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc
}
ours=$(for i in $(seq "$runs"); do timeit "$fsprobe" findparts "$img"; done | median)
theirs=$(for i in $(seq "$runs"); do (cd "$work" && rm -f testdisk.log && timeit testdisk /log /cmd "$img" partition_i386,analyse,search); done | median)
echo "fsprobe findparts: ${ours} s"
"$fsprobe" findparts "$img" | awk -F'\t' '{print "  " $1 "\t" $2 "\tfs " $3 "\t" $4}'
echo "testdisk search:   ${theirs} s"
# TestDisk's finds: CHS start (255 heads, 63 sectors) and size of each FAT or NTFS volume.
grep -E '^     (FAT|HPFS - NTFS)' "$work/testdisk.log" | grep -v blocksize |
  sed -E 's/^     (FAT[^ ]*( <32M| LBA)?|HPFS - NTFS) +//' |
  awk '{printf "  %d\t%d\n", ($1 * 255 + $2) * 63 + $3 - 1, $7}' | sort -un
echo "ratio (findparts / testdisk): $(echo "scale=3; $ours / $theirs" | bc)"
