#!/bin/bash
# Makes the corpus of the Ole2Reader fuzz target from the small Office test
# documents of a build folder (made by office/make-office-fixtures.py) and
# the real samples: each file whole, cut in half and with a damaged header.
set -e
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:-$here/../build/debug/office-fixtures}
out=$here/corpus/Ole2Reader
mkdir -p "$out"
/usr/bin/python3 - "$out" "$fixtures"/note.doc "$fixtures"/biff8.xls "$fixtures"/biff5.xls \
    /work/shared/fixtures/real/office/exiftool_FlashPix.ppt <<'PY'
import os, random, sys
out = sys.argv[1]
random.seed(11)
for path in sys.argv[2:]:
    if not os.path.exists(path):
        continue
    data = open(path, 'rb').read()
    name = os.path.basename(path)
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) // 2])
    bad = bytearray(data)
    for at in (0x2C, 0x30, 0x3C, 0x44, 0x48, 0x4C):
        bad[at + random.randrange(4)] = random.getrandbits(8)
    open(os.path.join(out, name + '-header'), 'wb').write(bytes(bad))
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 200)):
        bad[random.randrange(512, len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes(bad))
PY
# Streams as the content checks see them.
/usr/bin/python3 - "$out" "$fixtures"/slides.ppt "$fixtures"/note.doc "$fixtures"/biff8.xls <<'PY'
import os, sys
import olefile
out = sys.argv[1]
for path in sys.argv[2:]:
    if not os.path.exists(path):
        continue
    o = olefile.OleFileIO(path)
    for e in o.listdir():
        name = '/'.join(e)
        data = o.openstream(name).read()[:65536]
        safe = ''.join(c if c.isalnum() else '_' for c in name)
        open(os.path.join(out, 'stream-%s-%s' % (os.path.basename(path), safe)), 'wb').write(data)
PY
