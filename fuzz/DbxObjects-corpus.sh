#!/bin/bash
# Makes the corpus of the DbxObjects fuzz target: folder files written by
# testsupport/make-dbx.py (one with shifted block markers, one whose blocks
# lie where the raw block scan looks), cut and bit-flipped copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/DbxObjects"
mkdir -p "$out"
# The inputs of mended findings (crash-*, timeout-*) stay.
find "$out" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'timeout-*' -delete
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../testsupport/make-dbx.py" "$tmp/plain.dbx"
python3 "$here/../testsupport/make-dbx.py" "$tmp/shift.dbx" shift
cp "$tmp/plain.dbx" "$out/plain.dbx"
cp "$tmp/shift.dbx" "$out/shift.dbx"
python3 "$here/../testsupport/make-dbx.py" "$tmp/pad.dbx" pad
cp "$tmp/pad.dbx" "$out/pad.dbx"
head -c 12000 "$tmp/plain.dbx" > "$out/cut.dbx"
python3 - "$tmp/plain.dbx" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
for i in range(9404, len(data), 101):
    data[i] ^= 0x41
open(sys.argv[2] + '/flipped.dbx', 'wb').write(bytes(data))
PY
python3 - "$tmp/pad.dbx" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
for i in range(66748, len(data), 89):
    data[i] ^= 0x10
open(sys.argv[2] + '/pad-flipped.dbx', 'wb').write(bytes(data))
PY
echo "$(ls "$out" | wc -l) inputs in $out"
