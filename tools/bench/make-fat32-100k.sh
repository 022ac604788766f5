#!/usr/bin/env bash
# Makes a 256 MiB FAT32 image (512-byte clusters) holding 100,000 small files
# in 100 folders of 1,000, then deletes every tenth file of each folder with
# mdel and two whole folders with mdeltree: 11,800 deleted files and 2
# deleted folders. Used by bench/ScanPageBench, which keeps the image in its
# build folder.
#
#   tools/bench/make-fat32-100k.sh OUT.img
set -euo pipefail
out=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1
img=$work/fat.img
mkfs.fat -C -F 32 -s 1 -n MANY "$img" 262144 >/dev/null
for d in $(seq -w 0 99); do
  mkdir -p "$work/src/dir$d"
  (cd "$work/src/dir$d" && for f in $(seq -w 0 999); do printf '%s\n' "$d$f" > "f$f.txt"; done)
done
mcopy -s -i "$img" "$work"/src/* ::/
for d in $(seq -w 0 99); do
  args=()
  for f in $(seq -w 0 10 999); do args+=("::/dir$d/f$f.txt"); done
  mdel -i "$img" "${args[@]}"
done
mdeltree -i "$img" ::/dir50 ::/dir51
mv "$img" "$out"
