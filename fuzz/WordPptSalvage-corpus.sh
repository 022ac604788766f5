#!/bin/bash
# Makes the corpora of the WordSalvage and PptSalvage fuzz targets from the
# documents the repair tests make (office/make-wordppt-fixtures.py) and the
# shared real samples: each main stream alone, the first 64 KiB of each file,
# and copies with bytes damaged.
set -e
here=$(cd "$(dirname "$0")" && pwd)
docs=${1:-$here/../build/debug/office-fixtures/wordppt}
real=${2:-${CORVESSA_FIXTURES:-/work/shared/fixtures}/real/office}
/usr/bin/python3 - "$here/corpus" "$docs" "$real" <<'PY'
import os, random, sys
import olefile
out, docs, real = sys.argv[1:4]
random.seed(59)
def put(target, name, blob):
    if not blob:
        return
    os.makedirs(os.path.join(out, target), exist_ok=True)
    open(os.path.join(out, target, name), 'wb').write(blob)
    bad = bytearray(blob)
    for _ in range(max(1, len(bad) // 300)):
        bad[random.randrange(len(bad))] = random.getrandbits(8)
    open(os.path.join(out, target, name + '-damaged'), 'wb').write(bytes(bad))
for target, files, stream in (('WordSalvage', [docs + '/report.doc', docs + '/plain.doc', real + '/hachoir_radpoor.doc'], 'WordDocument'),
                              ('PptSalvage', [docs + '/deck.ppt', real + '/exiftool_FlashPix.ppt'], 'PowerPoint Document')):
    for path in files:
        if not os.path.exists(path):
            continue
        name = os.path.basename(path)
        data = open(path, 'rb').read()
        put(target, name + '-head', data[:65536])
        ole = olefile.OleFileIO(path)
        put(target, name + '-stream', ole.openstream(stream).read())
        for entry in ole.listdir():
            if entry[-1] in ('Data', 'Pictures', 'Workbook') or (target == 'WordSalvage' and entry[-1] == 'PowerPoint Document'):
                put(target, name + '-' + '-'.join(entry), ole.openstream('/'.join(entry)).read()[:65536])
PY
