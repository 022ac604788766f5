#!/usr/bin/env bash
# The walk cores of the lost-data scans against The Sleuth Kit on the same
# images, wall time of each (median of RUNS) and the ratio:
#   - the deleted MFT record scan (fsprobe scan records) of ntfs-many.img
#     against fls -r -d and against ils;
#   - the folder walk (fsprobe scan walk) of a FAT32 image of FILES files in
#     100 folders made with mkfs.fat and mtools against fls -r;
#   - the inode scan (fsprobe scan inodes) of an ext2 image of FILES inodes
#     made with mke2fs -d, a tenth removed with debugfs, against ils -f ext2.
# Usage: bench/walkscan-compare.sh FSPROBE [FILES] [RUNS]
# FSPROBE a release build's fsprobe; the images go to a scratch folder that
# is removed at the end.
set -euo pipefail
fsprobe=${1:?usage: walkscan-compare.sh FSPROBE [FILES] [RUNS]}
files=${2:-100000}
runs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
fixtures=${CORVESSA_FIXTURES:-$here/../shared/fixtures}
[ -f "$fixtures/ntfs-many.img" ] || fixtures=$here/../../shared/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { # command...
  local s e
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc
}
compare() { # label ours-command -- theirs-command
  local label=$1; shift
  local ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local a b
  a=$(for i in $(seq "$runs"); do timeit "${ours[@]}"; done | median)
  b=$(for i in $(seq "$runs"); do timeit "${theirs[@]}"; done | median)
  printf '%-34s ours %8.3f s  %-14s %8.3f s  ratio %s\n' "$label" "$a" "${theirs[0]}" "$b" "$(echo "scale=3; $a / $b" | bc)"
}

ntfs=$fixtures/ntfs-many.img
compare "deleted MFT records (ntfs-many)" "$fsprobe" scan records "$ntfs" -- fls -r -d "$ntfs"
compare "deleted MFT records (ntfs-many)" "$fsprobe" scan records "$ntfs" -- ils "$ntfs"

# FAT32: FILES small files in 100 folders, written by one mcopy per folder.
mkdir -p "$work/src"
per=$(( files / 100 ))
for d in $(seq 1 100); do
  mkdir -p "$work/src/d$d"
  (cd "$work/src/d$d" && for i in $(seq 1 "$per"); do : > "f$i"; done)
done
mkfs.fat -C -F 32 "$work/fat.img" $(( files / 2 + 65536 )) >/dev/null
mcopy -s -i "$work/fat.img" "$work"/src/* ::/
compare "folder walk (FAT32, $files files)" "$fsprobe" scan walk "$work/fat.img" -- fls -r "$work/fat.img"

# ext2: FILES inodes, one file each in 100 folders, every tenth removed.
rm -rf "$work/src"
mkdir -p "$work/src"
for d in $(seq 1 100); do
  mkdir -p "$work/src/d$d"
  (cd "$work/src/d$d" && for i in $(seq 1 "$per"); do echo "$i" > "f$i"; done)
done
mke2fs -q -t ext2 -O ^resize_inode -b 1024 -N $(( files + 1000 )) -d "$work/src" "$work/ext2.img" $(( files * 2 + 65536 ))
for d in $(seq 1 10 100); do echo "rm /d$d/f1"; done > "$work/rm.cmd"
debugfs -w -f "$work/rm.cmd" "$work/ext2.img" >/dev/null 2>&1
rm -rf "$work/src"
compare "inode scan (ext2, $files inodes)" "$fsprobe" scan inodes "$work/ext2.img" -- ils -f ext2 "$work/ext2.img"
