#!/bin/bash
# Times arcprobe side by side with lhasa on 200 MB -lh5- and -lh7- members
# made by jlha, and on an ALZ archive of ALZ-bzip2 members (the tests'
# builder) against bzip2 -d of the same data and unalz. Files come from the
# page cache (each command runs once before it is timed, then the best of
# three counts); output goes to OUT, a tmpfs. Prints MB/s and the ratios.
# Needs a release build (BUILD, default build/release) with arcprobe.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-alzlha-bench}
out=${OUT:-/dev/shm/corvessa-alzlha-bench-out}
arcprobe="$build/tools/arcprobe/arcprobe"
mb=${MB:-200}
mkdir -p "$work"
cd "$work"

if [ ! -s data.txt ]; then
  # Text with repeats at all distances: numbers, words and copied lines.
  python3 - "$mb" <<'PY'
import random, sys
random.seed(5)
target = int(sys.argv[1]) * 1000 * 1000
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 10))) for _ in range(5000)]
lines = []
size = 0
with open('data.txt', 'w') as f:
    while size < target:
        if lines and random.random() < 0.2:
            line = random.choice(lines[-3000:])
        else:
            line = ' '.join(random.choice(words) for _ in range(random.randint(3, 14))) + ' %d\n' % random.randint(0, 10**6)
        lines.append(line)
        f.write(line)
        size += len(line)
PY
fi
[ -s lh5.lzh ] || lha c2o5 lh5.lzh data.txt >/dev/null 2>&1
[ -s lh7.lzh ] || lha c2o7 lh7.lzh data.txt >/dev/null 2>&1
[ -s bz.alz ] || python3 "$src/archives/testdata/make-alz.py" bz.alz 'bzip2:data.txt=data.txt'
[ -s data.txt.bz2 ] || bzip2 -9 -k -c data.txt > data.txt.bz2
bytes=$(stat -c %s data.txt)

best() {
  local best=999999 t
  "$@" >/dev/null 2>&1 || true
  for _ in 1 2 3; do
    rm -rf "$out" && mkdir -p "$out"
    local s0 s1
    s0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    s1=$(date +%s.%N)
    t=$(python3 -c "print($s1 - $s0)")
    best=$(python3 -c "print(min($best, $t))")
  done
  echo "$best"
}
mbs() { python3 -c "print('%.1f' % ($bytes / 1e6 / max($1, 0.001)))"; }
ratio() { python3 -c "print('%.2f' % ($2 / max($1, 0.001)))"; }

for m in lh5 lh7; do
  ours=$(best "$arcprobe" extract "$work/$m.lzh" "$out")
  peer=$(best sh -c "cd '$out' && lhasa xq '$work/$m.lzh'")
  echo "$m: arcprobe $(mbs "$ours") MB/s, lhasa $(mbs "$peer") MB/s, ratio $(ratio "$ours" "$peer")"
done
ours=$(best "$arcprobe" extract "$work/bz.alz" "$out")
bz=$(best sh -c "bzip2 -d -c '$work/data.txt.bz2' > '$out/data.txt'")
echo "alz bzip2: arcprobe $(mbs "$ours") MB/s, bzip2 -d $(mbs "$bz") MB/s, ratio $(ratio "$ours" "$bz")"
if command -v unalz >/dev/null; then
  peer=$(best unalz -d "$out" "$work/bz.alz")
  if [ -s "$out/data.txt" ] && cmp -s "$out/data.txt" data.txt; then
    echo "alz bzip2: unalz $(mbs "$peer") MB/s, ratio $(ratio "$ours" "$peer")"
  else
    echo "alz bzip2: unalz does not extract the archive"
  fi
fi
