#!/usr/bin/env bash
# The lost-partition searches against TestDisk's scripted search and cat on
# the same sparse disk image (8 GiB by default, so that it stays in the page
# cache) holding four partitions at cylinder and track starts
# (tools/fsprobe/make-lost-disk.sh, spread over the disk), whose partition
# table is zeroed: medians of RUNS interleaved runs (bench/medians.sh) of
# fsprobe findparts (cylinder by cylinder), fsprobe lostpart (sector by
# sector over the whole disk), testdisk and cat; the ratios; and the
# partitions each found (start and size in sectors).
# Usage: bench/findparts-compare.sh FSPROBE [SIZE_MIB] [RUNS]
# OLD=another fsprobe is timed beside it and its listings compared (md5).
set -euo pipefail
fsprobe=${1:?usage: findparts-compare.sh FSPROBE [SIZE_MIB] [RUNS]}
size=${2:-8192}
RUNS=${3:-${RUNS:-3}}
old=${OLD:-}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/medians.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The last partition lies at 16 x SPREAD cylinders; keep it inside the disk.
spread=$(( size * 2048 / 16065 / 17 ))
[ "$spread" -ge 1 ] || spread=1
sh "$here/tools/fsprobe/make-lost-disk.sh" "$work" "$size" "$spread"
img=$work/lost.img
rm -f "$work/disk.img"
echo "disk: $size MiB, partitions (mmls before the zeroing):"
awk '$2 ~ /^[0-9]+:[0-9]+$/ && $0 !~ /Extended/ {print "  " $3 "\t" $5}' "$work/mmls.txt"
ratio() { echo "scale=2; $1 / $2" | bc; }
cmds=("\"$fsprobe\" findparts '$img'" "\"$fsprobe\" lostpart '$img'"
      "(cd '$work' && rm -f testdisk.log && testdisk /log /cmd '$img' partition_i386,analyse,search)"
      "cat '$img'")
[ -n "$old" ] && cmds+=("\"$old\" findparts '$img'" "\"$old\" lostpart '$img'")
echo "load $(cut -d' ' -f1 /proc/loadavg); medians of $runs interleaved runs"
mapfile -t t < <(medians "${cmds[@]}")
echo "fsprobe findparts: ${t[0]} s (ratio to testdisk $(ratio "${t[0]}" "${t[2]}"))"
"$fsprobe" findparts "$img" | awk -F'\t' '{print "  " $1 "\t" $2 "\tfs " $3 "\t" $4}'
echo "fsprobe lostpart:  ${t[1]} s (ratio to testdisk $(ratio "${t[1]}" "${t[2]}"), speed $(ratio "${t[3]}" "${t[1]}")x cat's)"
"$fsprobe" lostpart "$img" | awk -F'\t' '{print "  " $0}'
echo "testdisk search:   ${t[2]} s"
# TestDisk's finds: CHS start (255 heads, 63 sectors) and size of each FAT or NTFS volume.
grep -E '^     (FAT|HPFS - NTFS)' "$work/testdisk.log" | grep -v blocksize |
  sed -E 's/^     (FAT[^ ]*( <32M| LBA)?|HPFS - NTFS) +//' |
  awk '{printf "  %d\t%d\n", ($1 * 255 + $2) * 63 + $3 - 1, $7}' | sort -un
echo "cat:               ${t[3]} s"
if [ -n "$old" ]; then
  echo "old findparts:     ${t[4]} s; old lostpart: ${t[5]} s"
  for c in findparts lostpart; do
    a=$("$fsprobe" "$c" "$img" | md5sum | cut -c1-32)
    b=$("$old" "$c" "$img" | md5sum | cut -c1-32)
    [ "$a" = "$b" ] && echo "  $c listing md5 $a, the same as the old binary's" ||
      echo "  $c listing md5 $a, the old binary's $b: DIFFERENT"
  done
fi
