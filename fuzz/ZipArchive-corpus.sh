#!/bin/bash
# Makes the corpus of the ZipArchive fuzz target: small archives written by
# zip, 7z and Python's zipfile (stored, deflated, streamed, ZIP64,
# encrypted, nested), plus cut and damaged copies.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/ZipArchive
src=$(cd "$(dirname "$0")/.." && pwd)/archives/testdata/make-zips.py
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" "$out" "$src" <<'PY'
import os, random, subprocess, sys, zipfile, io
work, out, src = sys.argv[1:4]
subprocess.run(['/usr/bin/python3', src, work], check=True)
random.seed(11)
samples = {}
for n in sorted(os.listdir(work)):
    if n.endswith('.zip'):
        data = open(os.path.join(work, n), 'rb').read()
        if len(data) < 200000:
            samples[n] = data
small = io.BytesIO()
with zipfile.ZipFile(small, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.txt', b'hello ' * 100)
    z.writestr('dir/', b'')
nested = io.BytesIO()
with zipfile.ZipFile(nested, 'w') as z:
    z.writestr('inner.zip', small.getvalue())
samples['small.zip'] = small.getvalue()
samples['nested.zip'] = nested.getvalue()
for name, data in samples.items():
    open(os.path.join(out, name), 'wb').write(data)
    open(os.path.join(out, name + '-cut'), 'wb').write(data[: len(data) // 2])
    bad = bytearray(data)
    for _ in range(max(1, len(bad) // 200)):
        bad[random.randrange(len(bad))] = random.getrandbits(8)
    open(os.path.join(out, name + '-damaged'), 'wb').write(bytes(bad))
PY
