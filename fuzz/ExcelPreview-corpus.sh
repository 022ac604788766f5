#!/bin/bash
# Makes the corpus of the ExcelPreview fuzz target from the workbooks made by
# doctext/make-excel-fixtures.py (build/debug/doctext-fixtures/excel): the
# smaller ones whole, their workbook streams alone, cut and with a randomly
# damaged body.
set -e
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:-$here/../build/debug/doctext-fixtures/excel}
out=$here/corpus/ExcelPreview
mkdir -p "$out"
/usr/bin/python3 - "$out" "$fixtures"/dates1904.xls "$fixtures"/lo.xls "$fixtures"/gnumeric5.xls \
    "$fixtures"/gnumeric8.xls <<'PY'
import os, random, sys
import olefile
out = sys.argv[1]
random.seed(60)
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    name = os.path.basename(path)
    ole = olefile.OleFileIO(path)
    stream = ole.openstream('Workbook' if ole.exists('Workbook') else 'Book').read()
    if len(data) <= 16384:
        open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-stream'), 'wb').write(stream)
    open(os.path.join(out, name + '-stream-cut'), 'wb').write(stream[: len(stream) // 2])
    bad = bytearray(stream)
    for _ in range(max(1, len(bad) // 200)):
        bad[random.randrange(0, len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-stream-damaged'), 'wb').write(bytes(bad))
PY
