#!/bin/sh
# Recovery throughput: fsprobe recover (the recover dialog's loop with
# scripted answers) against The Sleuth Kit on the same images in the same
# run.
#   - one 1 GiB file from a FAT32 image (4 KiB clusters): MB/s against icat
#   - the folder of 20,000 small files of ntfs-many.img: files/s against
#     tsk_recover -a -d of that folder (the live files, as the folder lists them)
# Prints the best of three runs of each and the ratios.
#
#   tools/bench/recover.sh [FSPROBE]
#
# FSPROBE defaults to the release build (cmake --preset release &&
# cmake --build --preset release --target fsprobe). The FAT32 image is made
# once and kept in build/bench-cache (sparse where the tools allow).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
fsprobe=${1:-$here/build/release/tools/fsprobe/fsprobe}
[ -x "$fsprobe" ] || { echo "fsprobe not found: $fsprobe" >&2; exit 2; }
for tool in mkfs.fat mcopy fls icat tsk_recover bc; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
fixtures=${CORVESSA_FIXTURES:-$here/../shared/fixtures}
[ -f "$fixtures/ntfs-many.img" ] || fixtures=$here/../../shared/fixtures
[ -f "$fixtures/ntfs-many.img" ] || { echo "ntfs-many.img not found" >&2; exit 2; }

cache=$here/build/bench-cache
mkdir -p "$cache"
big=$cache/recover-1g-fat32.img
if [ ! -f "$big" ]; then
    # mkfs.fat -C makes the image sparse; only the file's clusters are written.
    mkfs.fat -C -F 32 -s 8 "$big.tmp" $((1100 * 1024)) >/dev/null
    head -c 1G /dev/urandom > "$cache/one.bin"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$big.tmp" "$cache/one.bin" ::/one.bin
    rm -f "$cache/one.bin"
    mv "$big.tmp" "$big"
fi
many=$cache/ntfs-many.img
[ -f "$many" ] || cp --sparse=always "$fixtures/ntfs-many.img" "$many"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best elapsed seconds of three runs; the output folder is emptied before each.
best() {
    b=""
    for run in 1 2 3; do
        rm -rf "$work/out"
        mkdir "$work/out"
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}

# The big file: fsprobe's id and TSK's inode.
big_id=$("$fsprobe" ls "$big" | awk -F'\t' '$5 == "one.bin" { print $1 }')
big_inode=$(fls "$big" | awk '$NF == "one.bin" { sub(":", "", $2); print $2 }')
cat "$big" > /dev/null
t_probe=$(best "$fsprobe" recover "$big" "$work/out" "$big_id")
rm -rf "$work/out" && mkdir "$work/out"
"$fsprobe" recover "$big" "$work/out" "$big_id" >/dev/null
icat "$big" "$big_inode" | cmp - "$work/out/one.bin" || { echo "recovered file differs from icat" >&2; exit 1; }
icat_to() { icat "$big" "$big_inode" > "$work/out/one.bin"; }
t_icat=$(best icat_to)
mb=1024
r_probe=$(echo "scale=1; $mb / $t_probe" | bc -l)
r_icat=$(echo "scale=1; $mb / $t_icat" | bc -l)
echo "1 GiB file, FAT32: fsprobe recover $r_probe MB/s, icat $r_icat MB/s, ratio $(echo "scale=2; $r_probe / $r_icat" | bc -l)"

# The folder of 20,000 small files (live ones).
dir_id=$("$fsprobe" ls "$many" | awk -F'\t' '$2 == "d" && $5 == "big" { print $1 }')
dir_inode=$(fls "$many" | awk '$1 == "d/d" && $NF == "big" { sub(":", "", $2); sub("-.*", "", $2); print $2 }')
cat "$many" > /dev/null
t_probe=$(best "$fsprobe" recover "$many" "$work/out" "$dir_id")
rm -rf "$work/out" && mkdir "$work/out"
"$fsprobe" recover "$many" "$work/out" "$dir_id" >/dev/null 2>&1 || true
files=$(find "$work/out" -type f | wc -l)
t_tsk=$(best tsk_recover -a -d "$dir_inode" "$many" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
tsk_recover -a -d "$dir_inode" "$many" "$work/out" >/dev/null 2>&1
tsk_files=$(find "$work/out" -type f | wc -l)
f_probe=$(echo "scale=0; $files / $t_probe" | bc -l)
f_tsk=$(echo "scale=0; $tsk_files / $t_tsk" | bc -l)
echo "folder of small files, NTFS: fsprobe recover $files files, $f_probe files/s; tsk_recover $tsk_files files, $f_tsk files/s; ratio $(echo "scale=2; $f_probe / $f_tsk" | bc -l)"
