#!/bin/bash
# Makes the corpus of the ZipRecords fuzz target: the central directories
# and end records (with comments) of archives made by zip, 7z, bsdtar and
# zipfile, cut from the ZipArchive corpus, and one signature record.
set -e
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$here/corpus/ZipArchive" ] || "$here/ZipArchive-corpus.sh"
mkdir -p "$here/corpus/ZipRecords"
python3 - "$here/corpus/ZipArchive" "$here/corpus/ZipRecords" <<'PY'
import io, os, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
for n in sorted(os.listdir(src)):
    if '-' in n:
        continue
    b = open(os.path.join(src, n), 'rb').read()
    try:
        start = zipfile.ZipFile(io.BytesIO(b)).start_dir
    except Exception:
        continue
    open(os.path.join(dst, n + '-central'), 'wb').write(b[start:])
out = io.BytesIO()
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'archive comment'
    i = zipfile.ZipInfo('member.txt'); i.comment = b'member comment'
    z.writestr(i, b'data ' * 40)
b = out.getvalue()
open(os.path.join(dst, 'comments-central'), 'wb').write(b[zipfile.ZipFile(io.BytesIO(b)).start_dir:])
open(os.path.join(dst, 'signature'), 'wb').write(b'PK\x05\x05\x04\x00sign' + b'PK\x05\x05\x40\x00cut')
PY
