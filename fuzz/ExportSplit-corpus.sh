#!/bin/bash
# Makes the corpus of the ExportSplit fuzz target: export dumps with the
# 128-byte header, table markers (one across a 5,120-byte block boundary,
# names that try to leave the folder) and the end marker, and one without.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/ExportSplit
mkdir -p "$out"
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
header = b"\x03\x03HEXPORT:V07.02.03\nUINSA01\nRTABLES\n1024\n0\n\0" + b" " * 60 + b"Mon Sep  6 20:32:47 1999"
assert len(header) == 128
def table(name, size):
    body = b'\nTABLE "' + name + b'"\nCREATE TABLE "' + name + b'" ("ID" NUMBER)\nINSERT INTO "' + name + b'"\n'
    return body + bytes((i * 7 + 3) % 251 for i in range(size))
def dump(tables, end=True):
    data = header + b"".join(table(n, s) for n, s in tables)
    return data + (b"\xaeNDTABLE" + b"\0" * 40 if end else b"")
files = {
    "three-tables": dump([(b"EMP", 5100), (b"DEPT", 300), (b"BONUS", 40)]),
    "hostile-names": dump([(b"..\\..\\x", 20), (b"a/b", 20), (b"C:NUL", 20)], end=False),
    "no-marker": header + bytes(range(256)) * 30,
    "unclosed-name": header + b'\nTABLE "' + b"Q" * 40,
}
pad = header + b"x" * (5115 - len(header))
files["across-boundary"] = pad + dump([(b"T1", 5200), (b"T2", 10)])[128:]
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
PY
