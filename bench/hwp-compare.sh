#!/bin/bash
# Times the HWP walk (docprobe hwp) over a deflated HWP 3.x document of about
# 50 MB of body against Python's zlib decompressing that body alone (timed
# inside Python, without its start-up), page cache warm, fastest of three
# runs. Prints MB of inflated body per second and the ratio. Needs a release
# build (BUILD, default build/release) with docprobe; the document is made
# once in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-hwp-bench}
mkdir -p "$work"
doc="$work/big.hwp"
[ -s "$doc" ] || /usr/bin/python3 "$src/doctext/make-hwp-documents.py" "$work" --big 50
docprobe="$build/tools/docprobe/docprobe"

read -r body zlib_s <<<"$(/usr/bin/python3 - "$doc" <<'PY'
import struct, sys, time, zlib
data = open(sys.argv[1], 'rb').read()
start = 30 + 128 + 1008 + struct.unpack_from('<H', data, 30 + 126)[0]
best = None
for _ in range(3):
    t0 = time.perf_counter()
    d = zlib.decompressobj(-15)
    out = d.decompress(data[start:])
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
print(len(out), '%.4f' % best)
PY
)"
"$docprobe" hwp "$doc" > /dev/null
best=999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  "$docprobe" hwp "$doc" > "$work/walk.txt"
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  [ "$ms" -lt "$best" ] && best=$ms
done
grep -q "^result	0$" "$work/walk.txt" || { echo "the walk did not complete:"; cat "$work/walk.txt"; exit 1; }
awk -v b="$body" -v ours="$best" -v z="$zlib_s" 'BEGIN {
  o = b / 1048576 / (ours / 1000); p = b / 1048576 / z;
  printf "big.hwp (%.1f MB inflated body): walk %.1f MB/s, zlib.decompress %.1f MB/s, ratio %.2f\n", b / 1048576, o, p, o / p }'
