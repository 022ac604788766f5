#!/bin/bash
# Makes the corpus of the OoxmlPackage fuzz target from the packages the
# package tests make (office/make-ooxml-fixtures.py): the small ones whole,
# cut in half and with bytes damaged.
set -e
here=$(cd "$(dirname "$0")" && pwd)
packages=${1:-$here/../build/debug/ooxml-fixtures}
out=$here/corpus/OoxmlPackage
mkdir -p "$out"
/usr/bin/python3 - "$out" "$packages" <<'PY'
import io, os, random, sys, zipfile
out, folder = sys.argv[1], sys.argv[2]
random.seed(66)
for name in ('plain.docx', 'deck.pptx', 'streamed-deck.pptx', 'evil.docx', 'nocd-pydocx.docx', 'lying.docx',
             'xlsxwriter.xlsx', 'other.zip', 'stored-deck.pptx'):
    path = os.path.join(folder, name)
    if name.startswith('stored-'):
        source = zipfile.ZipFile(os.path.join(folder, name[7:]))
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_STORED) as z:
            for info in source.infolist():
                z.writestr(info.filename, source.read(info))
        data = buffer.getvalue()
    elif os.path.exists(path):
        data = open(path, 'rb').read()
    else:
        continue
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) // 2])
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 400)):
        bad[random.randrange(len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes(bad))
PY
