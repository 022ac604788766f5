#!/bin/bash
# Makes the corpus of the WordText fuzz target from the Word documents made
# by doctext/make-word-fixtures.py (build/debug/word-fixtures) and by
# doctext/make-word-option-fixtures.py (build/debug/word-option-fixtures,
# fonts, a bulleted list and a picture; named options-*): each one
# whole, cut, with its piece table and bin table damaged, and with a
# randomly damaged body.
set -e
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:-$here/../build/debug/word-fixtures}
options=${2:-$here/../build/debug/word-option-fixtures}
out=$here/corpus/WordText
mkdir -p "$out"
/usr/bin/python3 - "$out" "$fixtures"/*.doc "$options"/*.doc <<'PY'
import os, random, sys
out = sys.argv[1]
random.seed(58)
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    name = ('options-' if 'word-option-fixtures' in path else '') + os.path.basename(path)
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) * 2 // 3])
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 300)):
        bad[random.randrange(512, len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes(bad))
PY
