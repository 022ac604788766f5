#!/bin/bash
# Times arcprobe side by side with bsdtar and unar on the public RAR 2.9
# samples (../shared/fixtures/real/rar; nothing here writes RAR): every
# extractable member of compress_normal and the first member of Rar.solid
# extracted, and both archives listed, each command repeated REPEAT times
# (one warm-up round first, then the best of three rounds counts). Output
# goes to OUT, a tmpfs. Prints members/s, MB/s and the ratios. Needs a
# release build (BUILD, default build/release) with arcprobe.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
samples=${SAMPLES:-$src/../shared/fixtures/real/rar}
[ -d "$samples" ] || samples=$src/../../shared/fixtures/real/rar
out=${OUT:-/dev/shm/corvessa-rar-bench-out}
repeat=${REPEAT:-200}
arcprobe="$build/tools/arcprobe/arcprobe"
normal="$samples/test_read_format_rar_compress_normal.rar"
solid="$samples/Rar.solid.rar"
first=$("$arcprobe" list "$solid" | head -1 | cut -f1)

# Best wall time of three rounds of REPEAT runs of the command, in seconds.
best() {
  local bestTime=""
  for round in 0 1 2 3; do
    local start end
    start=$(date +%s.%N)
    for ((i = 0; i < repeat; i++)); do
      rm -rf "$out" && mkdir -p "$out"
      eval "$1" > /dev/null 2>&1 || true
    done
    end=$(date +%s.%N)
    [ "$round" -eq 0 ] && continue
    local t
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$bestTime" ] || [ "$(echo "$t < $bestTime" | bc -l)" -eq 1 ]; then bestTime=$t; fi
  done
  echo "$bestTime"
}

# A larger archive assembled from compress_normal's member blocks, repeated
# COPIES times (the same names again: later copies overwrite earlier ones).
copies=${COPIES:-2000}
work=${WORK:-/tmp/corvessa-rar-bench}
mkdir -p "$work"
big="$work/assembled-$copies.rar"
if [ ! -s "$big" ]; then
  python3 - "$normal" "$big" "$copies" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
copies = int(sys.argv[3])
p = 7 + struct.unpack_from('<H', data, 12)[0]
head, blocks = data[:p], b''
while p + 7 <= len(data):
    t, flags, size = struct.unpack_from('<BHH', data, p + 2)
    if t == 0x7B:
        break
    add = struct.unpack_from('<I', data, p + 7)[0] if flags & 0x8000 else 0
    if t == 0x74 and (flags & 0xE0) != 0xE0:
        blocks += data[p:p + size + add]
    p += size + add
open(sys.argv[2], 'wb').write(head + blocks * copies + data[p:])
PY
fi
bigMembers=$((4 * copies))
bigBytes=$(((20111 + 25 + 20 + 20111) * copies))

# Members and output bytes of one round of extraction.
members=5
bytes=$((20111 + 25 + 20 + 20111 + 15498))

ours=$(best "'$arcprobe' extract '$normal' '$out' && '$arcprobe' extract '$solid' '$out' '$first'")
tar=$(best "bsdtar -xf '$normal' -C '$out' && bsdtar -xf '$solid' -C '$out' '$first'")
un=$(best "unar -q -f -o '$out' '$normal' && unar -q -f -o '$out' '$solid' '$first'")
report() {
  printf '%-10s %8.3f s  %10.0f members/s  %7.2f MB/s\n' "$1" "$2" \
    "$(echo "$members * $repeat / $2" | bc -l)" "$(echo "$bytes * $repeat / $2 / 1000000" | bc -l)"
}
echo "extract, $repeat rounds of $members members ($bytes bytes)"
report arcprobe "$ours"
report bsdtar "$tar"
report unar "$un"
printf 'ratio arcprobe/bsdtar %.2f, arcprobe/unar %.2f\n' "$(echo "$tar / $ours" | bc -l)" "$(echo "$un / $ours" | bc -l)"

ours=$(best "'$arcprobe' list '$normal' && '$arcprobe' list '$solid'")
tar=$(best "bsdtar -tf '$normal' && bsdtar -tf '$solid'")
ls=$(best "lsar '$normal' && lsar '$solid'")
echo "list, $repeat rounds of both archives"
printf '%-10s %8.3f s\n' arcprobe "$ours" bsdtar "$tar" lsar "$ls"
printf 'ratio arcprobe/bsdtar %.2f, arcprobe/lsar %.2f\n' "$(echo "$tar / $ours" | bc -l)" "$(echo "$ls / $ours" | bc -l)"

# The assembled archive, once per round.
repeat=1
ours=$(best "'$arcprobe' extract '$big' '$out'")
tar=$(best "bsdtar -xf '$big' -C '$out'")
un=$(best "unar -q -f -o '$out' '$big'")
members=$bigMembers
bytes=$bigBytes
echo "extract, assembled archive of $bigMembers members ($bigBytes bytes)"
report arcprobe "$ours"
report bsdtar "$tar"
report unar "$un"
printf 'ratio arcprobe/bsdtar %.2f, arcprobe/unar %.2f\n' "$(echo "$tar / $ours" | bc -l)" "$(echo "$un / $ours" | bc -l)"
ours=$(best "'$arcprobe' list '$big'")
tar=$(best "bsdtar -tf '$big'")
ls=$(best "lsar '$big'")
echo "list, assembled archive"
printf '%-10s %8.3f s  %10.0f members/s\n' arcprobe "$ours" "$(echo "$bigMembers / $ours" | bc -l)" \
  bsdtar "$tar" "$(echo "$bigMembers / $tar" | bc -l)" lsar "$ls" "$(echo "$bigMembers / $ls" | bc -l)"
printf 'ratio arcprobe/bsdtar %.2f, arcprobe/lsar %.2f\n' "$(echo "$tar / $ours" | bc -l)" "$(echo "$ls / $ours" | bc -l)"
rm -rf "$out"
