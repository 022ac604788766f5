#!/bin/bash
# Times the workbook repair side by side with its peers, page cache warm
# (each command runs once before it is timed): docprobe repair of a 50 MB
# workbook whose first 512 bytes are zeroed against soffice --convert-to csv
# of the intact file, and docprobe sheets (FindNextWorksheet and
# FindSharedStrings over the whole file) of a 200 MB workbook against cat,
# interleaved medians of RUNS (default 5) runs.
# Needs a build with docprobe (BUILD, default build/release configured with
# -DCORVESSA_TESTS=ON); the workbooks are made once in WORK with xlwt.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-xlsrepair-bench}
mkdir -p "$work"
cd "$work"
docprobe="$build/tools/docprobe/docprobe"
make_book() { # name rows sheets
  [ -s "$1" ] || /usr/bin/python3 - "$@" <<'PY'
import sys, xlwt
name, rows, sheets = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
book = xlwt.Workbook()
for s in range(sheets):
    sh = book.add_sheet('S%d' % s)
    for r in range(rows):
        sh.write(r, 0, r * 1.25)
        sh.write(r, 1, 'text %d' % (r % 5000))
        sh.write(r, 2, r)
book.save(name)
PY
}
make_book b50.xls 65000 12
make_book b200.xls 65000 50
cp b50.xls z50.xls
dd if=/dev/zero of=z50.xls bs=512 count=1 conv=notrunc status=none

seconds() {
  "$@" > /dev/null 2>&1 || true
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }
rm -rf out csv && mkdir -p out csv
ours=$(seconds bash -c "rm -rf '$work/out'/*; '$docprobe' repair --task excel z50.xls '$work/out' --yes")
lo=$(seconds env HOME="$work/home" soffice --headless --convert-to csv --outdir csv b50.xls)
echo "repair of $(stat -c %s z50.xls) bytes: ${ours}s; soffice csv: ${lo}s; ours/soffice $(ratio "$ours" "$lo") (target < 0.5)"
size=$(stat -c %s b200.xls)
RUNS=${RUNS:-5}
. "$src/bench/medians.sh"
{ read -r scan; read -r cat_s; } < <(medians "'$docprobe' sheets b200.xls" "cat b200.xls")
echo "scans of $size bytes (medians of $RUNS, interleaved): ${scan}s; cat: ${cat_s}s;" \
     "speed vs cat $(ratio "$cat_s" "$scan") (target >= 0.5); load average $(cut -d' ' -f1-3 /proc/loadavg)"
