#!/bin/bash
# Makes the corpus of the ExcelRepair fuzz target from the workbooks the
# repair tests make (office/make-repair-workbooks.py): each workbook whole,
# its workbook stream alone, cut in half and with bytes damaged.
set -e
here=$(cd "$(dirname "$0")" && pwd)
books=${1:-$here/../build/debug/office-fixtures/repair}
out=$here/corpus/ExcelRepair
mkdir -p "$out"
/usr/bin/python3 - "$out" "$books"/small.xls "$books"/xlwt.xls "$books"/gnumeric5.xls "$books"/libreoffice.xls <<'PY'
import os, random, sys
import olefile
out = sys.argv[1]
random.seed(57)
for path in sys.argv[2:]:
    if not os.path.exists(path):
        continue
    name = os.path.basename(path)
    data = open(path, 'rb').read()
    ole = olefile.OleFileIO(path)
    stream = ole.openstream('Workbook' if ole.exists('Workbook') else 'Book').read()
    for label, blob in (('', data), ('-stream', stream)):
        open(os.path.join(out, name + label), 'wb').write(blob)
        open(os.path.join(out, name + label + '-cut'), 'wb').write(blob[: len(blob) // 2])
        bad = bytearray(blob)
        for _ in range(max(1, len(bad) // 300)):
            bad[random.randrange(len(bad))] = random.getrandbits(8)
        open(os.path.join(out, name + label + '-damaged'), 'wb').write(bytes(bad))
PY
