#!/bin/bash
# Times the salvage of the pictures of a 200 MB .docx (docprobe repair on the
# Word task, the package road) against unzip -o of the same package into a
# folder, page cache warm: each command runs once before five timed runs and
# the fastest counts. Prints MB/s of both and the ratio. Needs a release
# build (BUILD, default build/release) with docprobe; the package is made
# once in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-ooxml-bench}
mkdir -p "$work"
package="$work/big.docx"
[ -s "$package" ] || /usr/bin/python3 - "$package" <<'PY'
import os, sys, zipfile, random
random.seed(1)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<Types/>')
    z.writestr('word/document.xml', '<w:document>' + 'text ' * 200000 + '</w:document>')
    for i in range(25):
        # Pictures compress a little, as photographs do.
        block = os.urandom(1 << 20) + bytes(1 << 18)
        z.writestr('word/media/image%d.jpeg' % (i + 1), block * 8)
PY
docprobe="$build/tools/docprobe/docprobe"
size=$(stat -c %s "$package")

best_ms() { # command...: the fastest of five runs, in milliseconds
  "$@" > /dev/null 2>&1
  local best=999999 t0 t1 ms
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}

ours_run() { rm -rf "$work/ours"; mkdir "$work/ours"; "$docprobe" repair --task word "$package" "$work/ours"; }
theirs_run() { rm -rf "$work/theirs"; mkdir "$work/theirs"; unzip -o -q "$package" 'word/media/*' -d "$work/theirs"; }
ours=$(best_ms ours_run)
theirs=$(best_ms theirs_run)
mbs() { echo "scale=1; $size / 1048576 * 1000 / ($1 + 1)" | bc; }
echo "package: $((size / 1048576)) MB"
echo "docprobe repair: ${ours} ms ($(mbs "$ours") MB/s)"
echo "unzip -o: ${theirs} ms ($(mbs "$theirs") MB/s)"
echo "ratio (unzip time / ours): $(echo "scale=2; ($theirs + 1) / ($ours + 1)" | bc)"
rm -rf "$work/ours" "$work/theirs"
