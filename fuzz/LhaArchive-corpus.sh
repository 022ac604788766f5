#!/bin/bash
# Makes the corpus of the LhaArchive fuzz target: small archives written by
# jlha at header levels 0, 1 and 2 with -lh0-, -lh5-, -lh6- and -lh7-
# members, plus cut and damaged copies.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/LhaArchive
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/sub
seq 1 3000 > src/nums.txt
head -c 2000 /dev/urandom | base64 > src/sub/noise.txt
printf 'abcabcabcabc' > src/small.txt
for level in 0 1 2; do
    for method in o5 o6 o7 z; do
        lha c$level$method "l$level$method.lzh" src/nums.txt src/sub/noise.txt src/small.txt >/dev/null 2>&1
    done
done
/usr/bin/python3 - "$work" "$out" <<'PY'
import os, random, sys
work, out = sys.argv[1:3]
random.seed(13)
for n in sorted(os.listdir(work)):
    if not n.endswith('.lzh'):
        continue
    data = open(os.path.join(work, n), 'rb').read()
    open(os.path.join(out, n), 'wb').write(data)
    open(os.path.join(out, 'cut-' + n), 'wb').write(data[:len(data) // 2])
    b = bytearray(data)
    for _ in range(8):
        i = random.randrange(len(b))
        b[i] ^= 1 << random.randrange(8)
    open(os.path.join(out, 'flip-' + n), 'wb').write(bytes(b))
    open(os.path.join(out, 'junk-' + n), 'wb').write(b'JUNK!' + data)
PY
