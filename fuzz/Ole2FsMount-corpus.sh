#!/bin/bash
# Makes the corpus of the Ole2FsMount fuzz target: small compound files of
# xlwt and LibreOffice (build/debug/office-fixtures), files written by the
# library's own writer through docprobe, and damaged copies of each (cut,
# bytes changed in the header, FAT and directory).
set -e
here=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:-$here/../build/debug/office-fixtures}
docprobe=${2:-$here/../build/debug/tools/docprobe/docprobe}
out=$here/corpus/Ole2FsMount
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 100 /dev/urandom > "$work/small"
head -c 5000 /dev/urandom > "$work/big"
"$docprobe" fs-encode "$work/written.cfb" A="$work/small" B/C="$work/big" B/D="$work/small"
/usr/bin/python3 - "$out" "$fixtures"/biff8.xls "$fixtures"/biff5.xls "$fixtures"/letter.doc \
    "$work/written.cfb" <<'PY'
import os, random, sys
out = sys.argv[1]
random.seed(67)
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    name = os.path.basename(path)
    if len(data) <= 65536:
        open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) // 2])
    for k in range(3):
        bad = bytearray(data[:65536])
        for _ in range(8):
            at = random.choice([random.randrange(0, 512), random.randrange(0, len(bad))])
            bad[at] = random.getrandbits(8)
        open(os.path.join(out, '%s-damaged%d' % (name, k)), 'wb').write(bytes(bad))
PY
