#!/bin/sh
# Reading a 200 MB file through double indirect blocks: from an ext2 image
# (4 KiB blocks) written in one piece and fragmented by interleaved writes
# (debugfs writes it into the holes of removed 32 KiB files), and from a
# UFS1 image: fsprobe cat against icat and against cat of the image, from
# the page cache. MB/s (best of three runs) and peak memory.
#
#   tools/bench/unix-read.sh [FSPROBE]   (default build/release/tools/fsprobe/fsprobe)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
fsprobe=${1:-$here/build/release/tools/fsprobe/fsprobe}
[ -x "$fsprobe" ] || { echo "fsprobe not found: $fsprobe" >&2; exit 2; }
for tool in mke2fs debugfs makefs icat split /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mb=200
head -c ${mb}M /dev/urandom > "$work/big.bin"
mkdir "$work/one" "$work/small"
cp "$work/big.bin" "$work/one/contig.bin"
mke2fs -q -F -t ext2 -b 4096 -d "$work/one" "$work/contig.img" 400M
makefs -t ffs -b 10% -o version=1 "$work/ufs.img" "$work/one" >/dev/null
# Fragmented: 32 KiB files filling 300 MB, every other one removed, the big
# file written into the holes.
head -c 300M /dev/urandom | (cd "$work/small" && split -b 32768 -a 5 - s)
mke2fs -q -F -t ext2 -b 4096 -N 20000 -d "$work/small" "$work/frag.img" 520M
(cd "$work/small" && ls | awk 'NR % 2 == 1 { print "rm /" $0 }') > "$work/rm.cmd"
debugfs -w -f "$work/rm.cmd" "$work/frag.img" >/dev/null 2>&1
debugfs -w -R "write $work/big.bin frag.bin" "$work/frag.img" >/dev/null 2>&1
rm -rf "$work/small" "$work/one"
measure() {
    best=""
    rss=0
    for run in 1 2 3; do
        /usr/bin/time -v -o "$work/time" "$@" > /dev/null 2>/dev/null
        t=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")
        r=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time")
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
        [ "$r" -gt "$rss" ] && rss=$r
    done
    echo "$best $rss"
}
rate() { echo "scale=0; $1 / ($2 + 0.0005)" | bc -l; }
printf "%-12s %-8s %8s %10s %12s\n" file reader "MB/s" "peak KiB" "vs icat"
for case in contig.img:contig.bin: frag.img:frag.bin: "ufs.img:contig.bin:-f ufs1"; do
    img=$work/${case%%:*}; rest=${case#*:}; name=${rest%%:*}; f=${rest#*:}
    cat "$img" > /dev/null
    set -- $(measure cat "$img")
    img_mb=$(( $(stat -c %s "$img") / 1048576 ))
    cat_rate=$(rate "$img_mb" "$1")
    id=$("$fsprobe" ls "$img" | awk -F'\t' -v n="$name" '$5 == n { print $1 }')
    inode=${id#ino:}
    "$fsprobe" cat "$img" "$id" | cmp -s - "$work/big.bin" || { echo "$name: fsprobe cat differs" >&2; exit 1; }
    set -- $(measure icat $f "$img" "$inode")
    icat_rate=$(rate $mb "$1"); icat_rss=$2
    set -- $(measure "$fsprobe" cat "$img" "$id")
    probe_rate=$(rate $mb "$1"); probe_rss=$2
    printf "%-12s %-8s %8s %10s %12s\n" "${case%%:*}" cat "$cat_rate" "-" "-"
    printf "%-12s %-8s %8s %10s %12s\n" "${case%%:*}" icat "$icat_rate" "$icat_rss" "-"
    printf "%-12s %-8s %8s %10s %11sx\n" "${case%%:*}" fsprobe "$probe_rate" "$probe_rss" \
        "$(echo "scale=1; $probe_rate / $icat_rate" | bc -l)"
done
echo "targets: fsprobe >= 3x icat, and >= half of cat of the image"
