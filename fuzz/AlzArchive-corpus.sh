#!/bin/bash
# Makes the corpus of the AlzArchive fuzz target: small archives written by
# the tests' ALZ builder (stored, deflate and ALZ-bzip2 members, size widths
# 1 to 8), plus cut and damaged copies and bare ALZ-bzip2 data.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/AlzArchive
builder=$(cd "$(dirname "$0")/.." && pwd)/archives/testdata/make-alz.py
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
seq 1 2000 > nums.txt
head -c 1500 /dev/urandom > noise.bin
printf 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbb' > runs.txt
: > empty
head -c 200 nums.txt > small.txt
/usr/bin/python3 "$builder" w1.alz --width 1 'stored:a\b.txt=small.txt' 'deflate:c.txt=small.txt' 'bzip2:runs.txt=runs.txt'
for w in 2 4 8; do
    /usr/bin/python3 "$builder" "w$w.alz" --width $w 'stored:a\b.txt=nums.txt' 'deflate:c.txt=nums.txt' \
        'bzip2:d\e.bin=noise.bin' 'bzip2:runs.txt=runs.txt' 'stored:empty=empty'
done
/usr/bin/python3 "$builder" bz.alz 'bzip2:nums.txt=nums.txt'
/usr/bin/python3 - "$work" "$out" <<'PY'
import os, random, sys
work, out = sys.argv[1:3]
random.seed(17)
for n in sorted(os.listdir(work)):
    if not n.endswith('.alz'):
        continue
    data = open(os.path.join(work, n), 'rb').read()
    open(os.path.join(out, n), 'wb').write(data)
    open(os.path.join(out, 'cut-' + n), 'wb').write(data[:len(data) // 2])
    b = bytearray(data)
    for _ in range(6):
        i = random.randrange(8, len(b))
        b[i] ^= 1 << random.randrange(8)
    open(os.path.join(out, 'flip-' + n), 'wb').write(bytes(b))
bz = open(os.path.join(work, 'bz.alz'), 'rb').read()
at = bz.find(b'DLZ\x01') + 4
open(os.path.join(out, 'bare-bzip2'), 'wb').write(bz[at:bz.rfind(b'CLZ\x01')])
PY
