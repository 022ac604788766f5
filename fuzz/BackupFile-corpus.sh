#!/bin/bash
# Makes the corpus of the BackupFile fuzz target: backup files written by
# fsprobe backup over an mtools FAT12 image, with one and three sections.
# Usage: BackupFile-corpus.sh FSPROBE
set -e
fsprobe=$(realpath "$1")
out=$(cd "$(dirname "$0")" && pwd)/corpus/BackupFile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mkfs.fat -C -F 12 v.img 1440 >/dev/null
head -c 5000 /dev/urandom > f
mmd -i v.img ::/a ::/a/b
mcopy -i v.img f ::/a/one.bin
mcopy -i v.img f ::/a/b/two.bin
"$fsprobe" backup v.img one.bup >/dev/null
cp one.bup "$out/one-section"
mdel -i v.img ::/a/one.bin
mcopy -i v.img f ::/new.bin
"$fsprobe" backup v.img one.bup >/dev/null
mren -i v.img ::/new.bin ::/renamed.bin
"$fsprobe" backup v.img one.bup >/dev/null
cp one.bup "$out/three-sections"
