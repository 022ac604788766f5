#!/bin/bash
# Makes the corpus of the GzipArchive fuzz target: gzip files by gzip (with
# and without a name), pigz, tar czf, concatenated members, a header with
# every optional part, and cut and spoiled copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/GzipArchive"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
seq 1 2000 > notes.txt && mkdir t && echo hi > t/a
gzip -c notes.txt > "$out/named.gz"
gzip -nc notes.txt > "$out/nameless.gz"
pigz -c notes.txt > "$out/pigz.gz"
tar czf "$out/tar.gz" t
cat "$out/named.gz" "$out/nameless.gz" > "$out/concat.gz"
head -c 600 "$out/named.gz" > "$out/cut.gz"
python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
d = b'data ' * 300
c = zlib.compressobj(9, zlib.DEFLATED, -15); z = c.compress(d) + c.flush()
h = b'\x1f\x8b\x08\x1e\0\0\0\0\0\x03' + struct.pack('<H', 4) + b'AB\0\0' + b'name\0' + b'comment\0'
h += struct.pack('<H', zlib.crc32(h) & 0xffff)
t = struct.pack('<II', zlib.crc32(d), len(d))
open(out + '/all-parts.gz', 'wb').write(h + z + t)
open(out + '/bad-crc.gz', 'wb').write(h + z + struct.pack('<II', zlib.crc32(d) ^ 1, len(d)))
PY
