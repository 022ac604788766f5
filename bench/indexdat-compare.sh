#!/bin/bash
# The cache index reader against msiecfexport on a generated index of about
# 100,000 URL records (14 MB), in one run: entries per second of each
# (msiecfexport -m all to /dev/null, fastest of three; our reader over the
# file in memory, through IndexDatReadBench; and, when the release fsprobe is
# built, fsprobe history over the file on a FAT image, fastest of three).
# Needs a release build (BUILD, default build/release) with IndexDatReadBench
# or fsprobe.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$src/testsupport/make-indexdat.py" "$work/index.dat" many 100000
entries=$(msiecfexport -m all "$work/index.dat" 2>/dev/null | grep -c '^Record type')
best=999999
for _ in 1 2 3; do
  t0=$(date +%s%N); msiecfexport -m all "$work/index.dat" > /dev/null 2>&1; t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$best" ] && best=$ms
done
theirs=$(( entries * 1000 / (best > 0 ? best : 1) ))
echo "msiecfexport: $entries entries in $best ms, $theirs entries/s"
if [ -x "$build/bench/IndexDatReadBench" ]; then
  INDEXDAT_FILE="$work/index.dat" "$build/bench/IndexDatReadBench" --benchmark_format=json > "$work/b.json"
  ours=$(/usr/bin/python3 -c "import json; print('%.0f' % json.load(open('$work/b.json'))['benchmarks'][0]['items_per_second'])")
  echo "reader in memory: $ours entries/s"
  /usr/bin/python3 -c "print('ratio %.1f' % ($ours / $theirs))"
fi
fsprobe="$build/tools/fsprobe/fsprobe"
if [ -x "$fsprobe" ]; then
  mkfs.fat -C -F 16 "$work/fat.img" 65536 > /dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -i "$work/fat.img" "$work/index.dat" ::/index.dat
  id=$("$fsprobe" ls "$work/fat.img" | awk -F'\t' '$NF == "index.dat" {print $1}')
  lines=$("$fsprobe" history "$work/fat.img" "$id" | wc -l)
  fbest=999999
  for _ in 1 2 3; do
    t0=$(date +%s%N); "$fsprobe" history "$work/fat.img" "$id" > /dev/null; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$fbest" ] && fbest=$ms
  done
  fours=$(( lines * 1000 / (fbest > 0 ? fbest : 1) ))
  echo "fsprobe history: $lines entries in $fbest ms, $fours entries/s"
  /usr/bin/python3 -c "print('ratio %.1f' % ($fours / $theirs))"
fi
