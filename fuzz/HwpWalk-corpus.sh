#!/bin/bash
# Makes the corpus of the HwpWalk fuzz target from the documents made by
# doctext/make-hwp-documents.py (build/debug/doctext-fixtures/hwp): each one
# whole, cut, and with a randomly damaged body.
set -e
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:-$here/../build/debug/doctext-fixtures/hwp}
out=$here/corpus/HwpWalk
mkdir -p "$out"
/usr/bin/python3 - "$out" "$fixtures"/*.hwp <<'PY'
import os, random, sys
out = sys.argv[1]
random.seed(61)
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    name = os.path.basename(path)
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) * 2 // 3])
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 300)):
        bad[random.randrange(1200, len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes(bad))
PY
