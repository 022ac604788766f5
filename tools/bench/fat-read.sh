#!/bin/sh
# Reading a 200 MB file from a FAT32 image, contiguous and fragmented:
# fsprobe cat against The Sleuth Kit's icat, and against cat of the image
# from the page cache. Prints MB/s (best of three runs) and peak memory.
#
#   tools/bench/fat-read.sh [FSPROBE]
#
# FSPROBE defaults to the release build (cmake --preset release &&
# cmake --build --preset release --target fsprobe).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
fsprobe=${1:-$here/build/release/tools/fsprobe/fsprobe}
[ -x "$fsprobe" ] || { echo "fsprobe not found: $fsprobe" >&2; exit 2; }
for tool in mkfs.fat mcopy mdel fls icat split /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img=$work/fat32.img
mb=200
m() { MTOOLS_SKIP_CHECK=1 "$@" >/dev/null; }

# 4 KiB clusters. The contiguous file first; then 32 KiB files filling
# 400 MB, every other one deleted, and the fragmented file copied into
# the 6,400 holes.
mkfs.fat -C -F 32 -s 8 "$img" $((720 * 1024)) >/dev/null
head -c ${mb}M /dev/urandom > "$work/contig.bin"
head -c ${mb}M /dev/urandom > "$work/frag.bin"
m mcopy -i "$img" "$work/contig.bin" ::/
mkdir "$work/small"
head -c $((2 * mb))M /dev/urandom | (cd "$work/small" && split -b 32768 -a 5 - s)
m mmd -i "$img" ::/small
m mcopy -i "$img" "$work"/small/* ::/small/
(cd "$work/small" && ls | awk 'NR % 2 == 1 { print "::/small/" $0 }') | xargs -n 500 env MTOOLS_SKIP_CHECK=1 mdel -i "$img"
m mcopy -i "$img" "$work/frag.bin" ::/
rm -rf "$work/small"

idof() { "$fsprobe" ls "$img" | awk -F'\t' -v n="$1" '$5 == n { print $1 }'; }
inodeof() { fls "$img" | awk -v n="$1" '$NF == n { sub(":", "", $2); print $2 }'; }

# Best elapsed seconds and peak resident KiB of three runs of a command.
measure() {
    best=""
    rss=0
    for run in 1 2 3; do
        /usr/bin/time -v -o "$work/time" "$@" > "$work/out" 2>/dev/null
        t=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")
        r=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time")
        [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ] && best=$t
        [ "$r" -gt "$rss" ] && rss=$r
    done
    echo "$best $rss"
}
rate() { echo "scale=0; $1 / ($2 + 0.0005)" | bc -l; }

cat "$img" > /dev/null
set -- $(measure cat "$img")
img_mb=$(( $(stat -c %s "$img") / 1048576 ))
cat_rate=$(rate "$img_mb" "$1")
printf "%-12s %-8s %8s %10s %12s\n" file reader "MB/s" "peak KiB" "vs icat"
printf "%-12s %-8s %8s %10s %12s\n" "image" cat "$cat_rate" "$2" "-"
for name in contig.bin frag.bin; do
    id=$(idof "$name")
    inode=$(inodeof "$name")
    "$fsprobe" cat "$img" "$id" | cmp -s - "$work/$name" || { echo "$name: fsprobe cat differs" >&2; exit 1; }
    set -- $(measure icat "$img" "$inode")
    icat_rate=$(rate $mb "$1"); icat_rss=$2
    set -- $(measure "$fsprobe" cat "$img" "$id")
    probe_rate=$(rate $mb "$1"); probe_rss=$2
    printf "%-12s %-8s %8s %10s %12s\n" "$name" icat "$icat_rate" "$icat_rss" "-"
    printf "%-12s %-8s %8s %10s %11sx\n" "$name" fsprobe "$probe_rate" "$probe_rss" \
        "$(echo "scale=1; $probe_rate / $icat_rate" | bc -l)"
done
echo "targets: fsprobe >= 3x icat, and >= half of cat ($((cat_rate / 2)) MB/s)"
