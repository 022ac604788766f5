#!/bin/bash
# Makes the corpus of the CarveWalk fuzz target: small FAT12 and FAT16 images
# made by mkfs.fat and mtools holding bitmaps, text and "fLaC"-headed files,
# some deleted, with their trailing zero bytes cut (the target reads missing
# sectors as zeros).
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/CarveWalk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mkdir -p "$out" src
convert -size 30x20 gradient:red-blue bmp3:src/A.BMP
convert -size 10x50 gradient:green-yellow bmp3:src/B.BMP
head -c 3000 /usr/share/common-licenses/GPL-3 > src/T.TXT
{ printf 'fLaC'; head -c 5000 /dev/zero | tr '\0' 'x'; } > src/F.BIN
cut_zeros() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
for bits in 12 16; do
  size=$([ $bits = 12 ] && echo 400 || echo 4200)
  rm -f fat.img
  mkfs.fat -C -F $bits -s $([ $bits = 12 ] && echo 2 || echo 1) fat.img $size >/dev/null
  mcopy -i fat.img src/* ::/
  mdel -i fat.img ::/A.BMP ::/F.BIN
  cut_zeros fat.img "$out/fat$bits-deleted"
  mdel -i fat.img ::/B.BMP ::/T.TXT
  cut_zeros fat.img "$out/fat$bits-all-free"
done
