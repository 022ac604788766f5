#!/bin/bash
# The Excel driver against LibreOffice headless, and inserts through
# unixODBC and SQLite ODBC against sqlite3's .import, in one run:
# - OdbcExcelBench writes 1,000,000 ten-column records as .xls parts;
#   soffice converts 60,000 of the same records from CSV to .xls (a sheet of
#   the old format holds no more); both as records per second;
# - OdbcExcelBench inserts 100,000 records through unixODBC; sqlite3 imports
#   the same records from CSV.
# Needs a release build (BUILD, default build/release) with OdbcExcelBench.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-odbc-compare}
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work" /tmp/corvessa-odbc-bench' EXIT
/usr/bin/python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
def rows(n):
    for i in range(n):
        yield ['text %d col %d' % (i, c) for c in range(5)] + [str(i * (c + 1)) for c in range(5, 9)] + ['%d.25' % (i % 100000)]
with open(w + '/rows60000.csv', 'w') as f:
    f.write('A,B,C,D,E,F,G,H,I,J\n')
    for r in rows(60000):
        f.write(','.join(r) + '\n')
with open(w + '/rows100000.csv', 'w') as f:
    for r in rows(100000):
        f.write(','.join(r) + '\n')
PY
ms() { local t0 t1; t0=$(date +%s%N); "$@" > /dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000000 )); }
json="$work/bench.json"
CORVESSA_DRIVES=$src/testsupport/no-drives.txt "$build/bench/OdbcExcelBench" --benchmark_format=json > "$json"
ours_excel=$(/usr/bin/python3 -c "import json; b = json.load(open('$json'))['benchmarks']; print('%.0f' % [x for x in b if 'Excel' in x['name']][0]['items_per_second'])")
ours_sqlite=$(/usr/bin/python3 -c "import json; b = json.load(open('$json'))['benchmarks']; print('%.0f' % [x for x in b if 'Sqlite' in x['name']][0]['items_per_second'])")
lo_ms=$(ms soffice -env:UserInstallation=file://$work/lo --headless --convert-to xls --outdir "$work/lo-out" "$work/rows60000.csv")
lo_rate=$(( 60000 * 1000 / (lo_ms > 0 ? lo_ms : 1) ))
printf 'CREATE TABLE T (A,B,C,D,E,F,G,H,I,J);\n' | sqlite3 "$work/import.db"
sq_ms=$(ms sqlite3 "$work/import.db" -cmd '.mode csv' ".import $work/rows100000.csv T")
sq_rate=$(( 100000 * 1000 / (sq_ms > 0 ? sq_ms : 1) ))
echo "Excel driver: $ours_excel records/s; LibreOffice CSV to xls: $lo_rate records/s (${lo_ms} ms for 60,000)"
/usr/bin/python3 -c "print('ratio %.2f' % ($ours_excel / $lo_rate))"
echo "unixODBC + SQLite ODBC inserts: $ours_sqlite records/s; sqlite3 .import: $sq_rate records/s"
/usr/bin/python3 -c "print('ratio %.2f' % ($ours_sqlite / $sq_rate))"
