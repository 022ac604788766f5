#!/bin/bash
# Makes the corpus of the MimeRender fuzz target: the messages of the
# renderer tests (written by Python's email, uuencode and mpack, and
# CPython's test_email messages), each under a few flag bytes.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/MimeRender
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/mime/testdata/render.py" "$tmp" >/dev/null
python3 - "$out" "$tmp" <<'PY'
import glob, os, sys
out, tmp = sys.argv[1:3]
n = 0
for i, path in enumerate(sorted(glob.glob(tmp + "/*.eml"))):
    data = open(path, "rb").read()[:8192]
    name = os.path.basename(path)
    flags = [0x10, 0x11 | 0x20]
    if name.startswith(("eudora", "almail")):
        flags = [0x12 if name.startswith("eudora") else 0x16, 0x33 if name.startswith("eudora") else 0x37]
    flags.append(0x80 | (i % 16))
    for f in flags:
        with open(os.path.join(out, "%03d" % n), "wb") as o:
            o.write(bytes([f]) + data)
        n += 1
PY
echo "$(ls "$out" | wc -l) inputs in $out"
