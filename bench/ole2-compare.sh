#!/bin/bash
# Times the compound-file reader, the salvage scans and the writer side by
# side with their peers, page cache warm (each command runs once before it
# is timed): docprobe cat of every root-level stream against olefile and
# gsf cat, docprobe scan against cat, and the writer (bench/Ole2WriteBench)
# writing a 100 MB stream against cp of 100 MB. Prints MB/s and the ratios.
# Needs a release build (BUILD, default build/release) with docprobe and the
# benchmarks; the documents are made once in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-ole2-bench}
mkdir -p "$work"
/usr/bin/python3 "$src/bench/make-ole2-bench-files.py" "$work"
cd "$work"
docprobe="$build/tools/docprobe/docprobe"

seconds() { # command...: wall seconds of the second of two runs
  "$@" > /dev/null 2>&1
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
rate() { echo "$1 $2" | awk '{printf "%.0f", $1 / 1048576 / $2}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

cat > olefile-all.py <<'PY'
import olefile, sys
o = olefile.OleFileIO(sys.argv[1])
for e in o.listdir():
    o.openstream(e).read()
PY
for file in big.doc big.xls; do
  names=$(/usr/bin/python3 -c "import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); print('\n'.join('/'.join(e) for e in o.listdir() if len(e) == 1))" "$file")
  bytes=$(/usr/bin/python3 -c "import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); print(sum(o.get_size('/'.join(e)) for e in o.listdir()))" "$file")
  size=$(stat -c %s "$file")
  export file names docprobe
  ours=$(seconds bash -c 'while IFS= read -r n; do "$docprobe" cat "$file" "$n"; done <<< "$names"')
  gsf=$(seconds bash -c 'while IFS= read -r n; do gsf cat "$file" "$n"; done <<< "$names"')
  ole=$(seconds /usr/bin/python3 olefile-all.py "$file")
  scan=$(seconds "$docprobe" scan "$file")
  cat=$(seconds cat "$file")
  echo "$file ($((size / 1048576)) MB, streams $((bytes / 1048576)) MB)"
  echo "  read every stream   docprobe $(rate "$bytes" "$ours") MB/s   olefile $(rate "$bytes" "$ole") MB/s (ratio $(ratio "$ole" "$ours"))   gsf cat $(rate "$bytes" "$gsf") MB/s (ratio $(ratio "$gsf" "$ours"))"
  echo "  salvage scans       docprobe scan $(rate "$size" "$scan") MB/s   cat $(rate "$size" "$cat") MB/s (ratio $(ratio "$cat" "$scan"))"
done

head -c $((100 << 20)) /dev/urandom > hundred.bin
cp_s=$(seconds bash -c 'cp hundred.bin copied.bin && rm -f copied.bin')
writer=$(CORVESSA_BENCH_DIR="$work" "$build/bench/Ole2WriteBench" --benchmark_format=csv 2> /dev/null |
  awk -F, '/WriteStream100MB/ {printf "%.0f", $6 / 1048576}')
echo "writer 100 MB stream  $writer MB/s   cp $(rate $((100 << 20)) "$cp_s") MB/s (ratio $(echo "$writer $((100 << 20)) $cp_s" | awk '{printf "%.2f", $1 / ($2 / 1048576 / $3)}'))"
rm -f hundred.bin
