#!/bin/bash
# Makes the corpora of the Ext2Volume and UfsVolume fuzz targets: small
# images made by mke2fs (ext2 and ext3, 1 and 2 KiB blocks, a file removed by
# debugfs, an indirect file) and makefs (UFS1 in both byte orders), with
# their trailing zeros cut.
set -e
here=$(cd "$(dirname "$0")" && pwd)
ext=$here/corpus/Ext2Volume
ufs=$here/corpus/UfsVolume
mkdir -p "$ext" "$ufs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/sub/deeper
printf 'hello\n' > src/a.txt
printf 'gone\n' > src/sub/removed.txt
head -c 20000 /dev/zero | tr '\0' 'x' > src/sub/indirect.txt
printf 'deep\n' > src/sub/deeper/leaf
ln -s a.txt src/link
cut() { python3 -c "import sys; d=open(sys.argv[1],'rb').read().rstrip(b'\0'); open(sys.argv[2],'wb').write(d)" "$1" "$2"; }
for t in ext2 ext3; do
  for b in 1024 2048; do
    rm -f e.img
    mke2fs -q -F -t $t -b $b -N 32 -d src e.img 256k
    debugfs -w -R "rm /sub/removed.txt" e.img 2>/dev/null
    cut e.img "$ext/$t-$b"
  done
done
for o in little big; do
  rm -f u.img
  makefs -t ffs -s 256k -o version=1,bsize=4096,fsize=512 -B $o u.img src >/dev/null
  cut u.img "$ufs/ufs1-$o"
done
