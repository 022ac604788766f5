#!/bin/bash
# Makes the corpus of the HexViewTitle fuzz target: folder paths with
# deletion marks, Shift-JIS names holding 0xE5 and 0x5C trail bytes, and
# limits that cut inside a character.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/HexViewTitle"
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, sys
out = sys.argv[1]
def save(name, limit, path):
    open(os.path.join(out, name), 'wb').write(bytes([limit]) + path)
save('plain', 200, b'\\DIR\\SUB\\')
save('deleted-folder', 200, b'\\\xe5LD\\SUB')
save('shift-jis-e5', 200, b'\\\x8e\xe5\xe5\x4a\\\x95\x5c\xe5\x4a')
save('cut-in-character', 1, b'\\A\x93\xfa\x93\xfa')
save('lead-at-end', 200, b'\\AB\x93')
PY
