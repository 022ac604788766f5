#!/bin/bash
# Makes the corpora of the VxfsVolume and JfsVolume fuzz targets: VxFS
# volumes of layouts 5 and 6 in both byte orders and AIX JFS volumes with
# 4,096-byte blocks and 1,024-byte fragments, written by testsupport/'s
# generators from the published layouts, with their trailing zeros cut.
set -e
here=$(cd "$(dirname "$0")" && pwd)
vx=$here/corpus/VxfsVolume
jfs=$here/corpus/JfsVolume
mkdir -p "$vx" "$jfs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cut() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
for v in 5 6; do
  for o in little big; do
    python3 "$here/../testsupport/make-vxfs-image.py" "$work/v.img" $v $o
    cut "$work/v.img" "$vx/vxfs$v-$o"
  done
done
for k in blocks fragments; do
  python3 "$here/../testsupport/make-jfs-image.py" "$work/j.img" $k
  # The superblock, the inode table and the first files only.
  head -c $((256 * 1024)) "$work/j.img" > "$work/j.head"
  cut "$work/j.head" "$jfs/jfs-$k"
done
