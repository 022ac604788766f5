#!/usr/bin/env bash
# Reading one large file of a generated VxFS volume (one extent) and of a
# generated AIX JFS volume (double indirect) with fsprobe cat, against cat of
# the image, on the same machine in the same run: MB/s of each (median of
# RUNS) and the ratio. The images are project-written (testsupport/).
# Usage: bench/foreign-read-bench.sh FSPROBE [SIZE_MIB] [RUNS]
set -euo pipefail
fsprobe=${1:?usage: foreign-read-bench.sh FSPROBE [SIZE_MIB] [RUNS]}
size=${2:-200}
runs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
FOREIGN_BIG_MB=$size python3 "$here/testsupport/make-vxfs-image.py" "$work/vxfs.img" 6 big
FOREIGN_BIG_MB=$size python3 "$here/testsupport/make-jfs-image.py" "$work/jfs.img" blocks
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {
  local s e
  s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
  echo "$e - $s" | bc
}
for fs in vxfs:10 jfs:20; do
  name=${fs%%:*}; inode=${fs##*:}
  img=$work/$name.img
  bytes=$("$fsprobe" cat "$img" ino:$inode | wc -c)
  imgbytes=$(stat -c %s "$img")
  ours=$(for i in $(seq "$runs"); do timeit "$fsprobe" cat "$img" ino:$inode; done | median)
  theirs=$(for i in $(seq "$runs"); do timeit cat "$img"; done | median)
  o=$(echo "scale=1; $bytes / 1048576 / $ours" | bc)
  t=$(echo "scale=1; $imgbytes / 1048576 / $theirs" | bc)
  echo "$name: fsprobe cat of $bytes bytes ${ours} s (${o} MB/s); cat of the image ($imgbytes bytes) ${theirs} s (${t} MB/s); ratio $(echo "scale=3; $o / $t" | bc)"
done
