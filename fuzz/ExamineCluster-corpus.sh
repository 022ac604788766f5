#!/bin/bash
# Makes the corpus of the ExamineCluster fuzz target: FAT12 and FAT16 images
# made by mkfs.fat and mtools with folders removed by mdeltree (one of them
# two clusters long), their trailing zero bytes cut, and the first 64 MFT
# records of the shared NTFS fixture.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/ExamineCluster
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
cut_zeros() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
for i in $(seq 1 20); do echo $i > f$i.txt; done
touch empty
for bits in 12 16; do
  rm -f fat.img
  mkfs.fat -C -F $bits -s 1 fat.img $([ $bits = 12 ] && echo 600 || echo 4200) >/dev/null
  mmd -i fat.img ::/keep ::/gone ::/gone/inner ::/lost
  mcopy -i fat.img f*.txt ::/gone/
  mcopy -i fat.img f1.txt ::/keep/
  mdeltree -i fat.img ::/gone ::/lost
  mcopy -i fat.img empty ::/
  cut_zeros fat.img "$out/fat$bits-removed"
done
# The shared fixtures as the tests find them: $CORVESSA_FIXTURES, else
# ../shared/fixtures beside the source tree or beside the work trees.
root=$(cd "$here/.." && pwd)
fixture=${CORVESSA_FIXTURES:-$root/../shared/fixtures}/ntfs-basic.img
[ -f "$fixture" ] || fixture=$root/../../shared/fixtures/ntfs-basic.img
python3 - "$fixture" "$out/ntfs-mft" <<'PY'
import struct, sys
f = open(sys.argv[1], 'rb'); b = f.read(512)
bps, = struct.unpack_from('<H', b, 11); spc = b[13]; mft, = struct.unpack_from('<Q', b, 48)
f.seek(mft * bps * spc); open(sys.argv[2], 'wb').write(f.read(64 * 1024))
PY
