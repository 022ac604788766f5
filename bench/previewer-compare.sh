#!/bin/bash
# Times the Previewer (bench/PreviewerBench: ShowItemPreview to the view
# drawn) on a 24 MP JPEG against `djpeg -bmp` of the same file, and on a
# 3 MB text file and a 1 MB HTML page against their targets (200 ms and
# 400 ms). Page cache warm. Needs a release build (BUILD, default
# build/release) with bench/PreviewerBench.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-previewer-bench}
mkdir -p "$work"
cd "$work"
if [ ! -s photo.jpg ]; then
  convert -seed 11 -size 6000x4000 plasma:fractal -depth 8 -quality 90 photo.jpg
fi
if [ ! -s text.txt ]; then
  : > big.txt
  while [ "$(stat -c %s big.txt)" -lt 3145728 ]; do cat /usr/share/common-licenses/GPL-3 >> big.txt; done
  head -c 3145728 big.txt > text.txt
  rm -f big.txt
fi
if [ ! -s page.html ]; then
  # The Debian reference's chapters as one page of about 1 MB.
  { sed -n '1,/<body/p' /usr/share/debian-reference/ch01.en.html
    for f in /usr/share/debian-reference/ch0[1-6].en.html; do sed -n '/<body/,/<\/body>/p' "$f" | sed '1d;$d'; done
    echo '</body></html>'; } | head -c 1048576 > page.html
fi
djpeg -bmp photo.jpg > /dev/null
runs=5
start=$(date +%s.%N)
for _ in $(seq $runs); do djpeg -bmp photo.jpg > /dev/null; done
end=$(date +%s.%N)
djpeg_ms=$(python3 -c "print(($end - $start) * 1000 / $runs)")
out=$(PREVIEWER_BENCH_DIR="$work" CORVESSA_DRIVES="$src/testsupport/no-drives.txt" \
      "$build/bench/PreviewerBench" --benchmark_format=csv 2>/dev/null)
ms() { echo "$out" | awk -F, -v n="\"$1/" 'index($1, n) == 1 { print $4 }'; }
jpeg=$(ms BM_PreviewJpeg24MP); text=$(ms BM_PreviewText3MB); html=$(ms BM_PreviewHtml1MB)
python3 - "$djpeg_ms" "$jpeg" "$text" "$html" <<'PY'
import sys
djpeg, jpeg, text, html = map(float, sys.argv[1:])
print(f"24 MP JPEG: Previewer {jpeg:.1f} ms, djpeg -bmp {djpeg:.1f} ms, speed ratio {djpeg / jpeg:.2f} (target >= 0.8)")
print(f"3 MB text:  {text:.1f} ms (target < 200 ms, {text / 200:.2f} of it)")
print(f"1 MB HTML:  {html:.1f} ms (target < 400 ms, {html / 400:.2f} of it)")
PY
