#!/bin/bash
# Makes the corpus of the WalkCores fuzz target: a FAT12 image made by
# mkfs.fat and mtools with folders and files, some deleted; an ext2 image
# made by mke2fs and debugfs with files removed and killed; a small NTFS
# image made by mkntfs and ntfscp (its backup boot sector zeroed). Trailing
# zero bytes are cut: the target reads them back as zeros.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/WalkCores
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out" src/sub src/gone
for i in 1 2 3 4 5; do echo "file $i" > src/f$i.txt; done
echo inner > src/sub/inner.txt
echo gone > src/gone/g.txt
cut_zeros() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
mkfs.fat -C -F 12 fat.img 400 >/dev/null
mcopy -s -i fat.img src/* ::/
mdel -i fat.img ::/f2.txt
mdeltree -i fat.img ::/gone
cut_zeros fat.img "$out/fat12-tree"
mke2fs -q -t ext2 -O ^resize_inode -b 1024 -N 64 -d src ext2.img 512
debugfs -w -R 'rm /f3.txt' ext2.img 2>/dev/null
debugfs -w -R 'kill_file /sub/inner.txt' ext2.img 2>/dev/null
debugfs -w -R 'unlink /sub/inner.txt' ext2.img 2>/dev/null
cut_zeros ext2.img "$out/ext2-removed"
truncate -s 2M ntfs.img
mkntfs -F -Q -q -s 512 -c 512 ntfs.img >/dev/null 2>&1
for f in src/f1.txt src/f4.txt; do ntfscp -q ntfs.img "$f" "$(basename "$f")"; done
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[-512:]=bytes(512); open(sys.argv[1],'wb').write(d)" ntfs.img
cut_zeros ntfs.img "$out/ntfs-small"
