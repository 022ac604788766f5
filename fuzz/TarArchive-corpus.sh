#!/bin/bash
# Makes the corpus of the TarArchive fuzz target: small archives by GNU tar
# (v7, ustar, gnu with long names, posix with pax records, sparse), bsdtar
# and tarfile (a global pax header), and cut copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/TarArchive"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p t/sub && seq 1 200 > t/a.txt && echo b > t/sub/b.txt
seq 1 20 > "t/$(printf 'n%.0s' $(seq 1 120))"
head -c 100 /dev/urandom > t/sparse && truncate -s 40000 t/sparse
cd t
tar --format=v7 -cf "$out/v7.tar" a.txt sub
tar --format=ustar -cf "$out/ustar.tar" a.txt sub
tar --format=gnu -S -cf "$out/gnu.tar" .
tar --format=posix -cf "$out/posix.tar" .
bsdtar -cf "$out/bsd.tar" .
cd ..
python3 - "$out" <<'PY'
import io, sys, tarfile
out = sys.argv[1]
b = io.BytesIO()
with tarfile.open(fileobj=b, mode='w', format=tarfile.PAX_FORMAT, pax_headers={'comment': 'global'}) as t:
    for n in ['../up', 'a/' + 'x' * 200, '\u30c6\u30b9\u30c8.txt']:
        d = n.encode() * 3
        i = tarfile.TarInfo(n); i.size = len(d); t.addfile(i, io.BytesIO(d))
open(out + '/pax-global.tar', 'wb').write(b.getvalue())
PY
for f in gnu posix; do head -c 3000 "$out/$f.tar" > "$out/$f-cut.tar"; done
