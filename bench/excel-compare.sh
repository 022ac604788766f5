#!/bin/bash
# Times docprobe text (the Excel preview text) against catdoc's xls2csv on a
# 100,000-cell workbook made by xlwt, page cache warm: each command runs once
# before five timed runs, and the fastest counts. Prints milliseconds and the
# ratio. Needs a release build (BUILD, default build/release) with docprobe;
# the workbook is made once in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-excel-bench}
mkdir -p "$work"
book="$work/cells.xls"
[ -s "$book" ] || /usr/bin/python3 "$src/bench/make-excel-bench-file.py" "$book"
docprobe="$build/tools/docprobe/docprobe"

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

ours=$(best_ms "$docprobe" text "$book")
theirs=$(best_ms xls2csv "$book")
echo "cells.xls ($(stat -c %s "$book") bytes, 100,000 cells): docprobe text $ours ms, xls2csv $theirs ms," \
     "ratio $(echo "$theirs $ours" | awk '{printf "%.2f", $1 / ($2 ? $2 : 1)}')"
