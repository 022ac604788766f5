#!/bin/bash
# Makes the corpus of the ZipRepair fuzz target: the ZipArchive corpus and
# copies of its intact archives behind 5,000 bytes of garbage.
set -e
here=$(cd "$(dirname "$0")" && pwd)
"$here/ZipArchive-corpus.sh"
mkdir -p "$here/corpus/ZipRepair"
cp "$here"/corpus/ZipArchive/* "$here/corpus/ZipRepair/"
python3 - "$here/corpus/ZipRepair" <<'PY'
import os, random, sys
random.seed(5)
d = sys.argv[1]
for n in list(os.listdir(d)):
    if n.endswith('-cut') or n.endswith('-damaged') or n.endswith('-prefixed'):
        continue
    b = open(os.path.join(d, n), 'rb').read()
    open(os.path.join(d, n + '-prefixed'), 'wb').write(bytes(random.getrandbits(8) for _ in range(5000)) + b)
PY
