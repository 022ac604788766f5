#!/bin/bash
# Times docprobe text against antiword (-w 76 -m UTF-8.txt) on the made
# Word corpus (all files in one run) and on a 20 MB document, page cache
# warm (each command runs once before it is timed). Prints MB of input per
# second, peak memory (maximum resident set, from /usr/bin/time) and the
# ratios. Needs a release build (BUILD, default build/release) with
# docprobe; the documents are made once in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-word-bench}
mkdir -p "$work"
/usr/bin/python3 "$src/bench/make-word-bench-file.py" "$work"
/usr/bin/python3 "$src/doctext/make-word-fixtures.py" "$work/corpus"
docprobe="$build/tools/docprobe/docprobe"
export docprobe

seconds() { # command...: wall seconds of the second of two runs
  "$@" > /dev/null 2>&1
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
peak() { # command...: maximum resident set in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}
rate() { echo "$1 $2" | awk '{printf "%.1f", $1 / 1048576 / $2}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

corpus_bytes=$(cat "$work"/corpus/*.doc | wc -c)
export work
ours=$(seconds bash -c 'for f in "$work"/corpus/*.doc; do "$docprobe" text "$f"; done')
theirs=$(seconds bash -c 'for f in "$work"/corpus/*.doc; do antiword -w 76 -m UTF-8.txt "$f"; done')
echo "corpus ($corpus_bytes bytes): docprobe $(rate "$corpus_bytes" "$ours") MB/s, antiword" \
     "$(rate "$corpus_bytes" "$theirs") MB/s, ratio $(ratio "$theirs" "$ours")"

big="$work/big.doc"
size=$(stat -c %s "$big")
ours=$(seconds "$docprobe" text "$big")
theirs=$(seconds antiword -w 76 -m UTF-8.txt "$big")
echo "big.doc ($size bytes): docprobe $(rate "$size" "$ours") MB/s, antiword $(rate "$size" "$theirs") MB/s," \
     "ratio $(ratio "$theirs" "$ours")"
echo "peak memory on big.doc: docprobe $(peak "$docprobe" text "$big") KiB, antiword" \
     "$(peak antiword -w 76 -m UTF-8.txt "$big") KiB"
