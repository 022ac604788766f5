#!/bin/bash
# Times the compound-file library mounting a compound file of about 200 MB
# and extracting every stream (one docprobe fs-cat naming them all) against
# python3-olefile opening the file and reading every stream, both as whole
# commands, page cache warm, fastest of three runs. Prints MB/s of stream
# bytes and the ratio. Needs a release build (BUILD, default build/release)
# with docprobe; the file is written once in WORK by the library's own
# writer (docprobe fs-encode).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-ole2fs-bench}
docprobe="$build/tools/docprobe/docprobe"
mkdir -p "$work"
file="$work/big.cfb"
names=()
for i in $(seq 1 8); do names+=("/Data/Part$i"); done
for i in $(seq 1 40); do names+=("/Small$i"); done
if [ ! -s "$file" ]; then
  args=()
  for i in $(seq 1 8); do
    head -c $((25 * 1048576)) /dev/urandom > "$work/s$i"
    args+=("Data/Part$i=$work/s$i")
  done
  for i in $(seq 1 40); do
    head -c $((i * 97)) /dev/urandom > "$work/m$i"
    args+=("Small$i=$work/m$i")
  done
  "$docprobe" fs-encode "$file" "${args[@]}"
  rm -f "$work"/s* "$work"/m*
fi
bytes=$(( 8 * 25 * 1048576 + 97 * 40 * 41 / 2 ))
# What is timed reads what olefile reads.
a=$("$docprobe" fs-cat "$file" "${names[@]}" | md5sum)
b=$(/usr/bin/python3 - "$file" "${names[@]}" <<'PY' | md5sum
import olefile, sys
o = olefile.OleFileIO(sys.argv[1])
for n in sys.argv[2:]:
    sys.stdout.buffer.write(o.openstream(n[1:]).read())
PY
)
[ "$a" = "$b" ] || { echo "the streams differ from olefile's"; exit 1; }

ours() {
  "$docprobe" fs-cat "$file" "${names[@]}" > /dev/null
}
peer() {
  /usr/bin/python3 - "$file" <<'PY'
import olefile, sys
o = olefile.OleFileIO(sys.argv[1])
total = 0
for e in o.listdir():
    total += len(o.openstream(e).read())
PY
}
best() {
  local fn=$1 b=999999 t0 t1 ms
  $fn
  for _ in 1 2 3; do
    t0=$(date +%s%N); $fn; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
o=$(best ours)
p=$(best peer)
awk -v b="$bytes" -v o="$o" -v p="$p" 'BEGIN {
  x = b / 1048576 / (o / 1000); y = b / 1048576 / (p / 1000);
  printf "big.cfb (%.0f MB in 48 streams): library %.1f MB/s, olefile %.1f MB/s, ratio %.2f\n", b / 1048576, x, y, x / y }'
