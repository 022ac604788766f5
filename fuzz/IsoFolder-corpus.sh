#!/bin/bash
# Makes the corpus of the IsoFolder fuzz target: small images made by
# genisoimage and xorriso (plain, Joliet, Rock Ridge, long Joliet names,
# Japanese names, a deep tree, a folder of several sectors), kept from
# sector 16 on with only their descriptors and folder sectors (file data
# zeroed, trailing zeros cut), and one whose subfolder names the root.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/IsoFolder
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/sub/deeper src/many src/日本語
echo hello > src/README.TXT
: > src/empty.dat
touch -d @0 src/empty.dat
echo x > src/日本語/ファイル.txt
echo y > src/sub/deeper/A_rather_long_name_for_a_file_beyond_sixty_four_characters_in_all.txt
(cd src/many && seq -f 'file_%03g.txt' 1 120 | xargs touch)
p=src/sub; for i in $(seq 1 10); do p=$p/d$i; done; mkdir -p $p; echo z > $p/leaf
export TZ=UTC
genisoimage -quiet -input-charset utf-8 -D -o plain.iso src
genisoimage -quiet -input-charset utf-8 -J -R -o jr.iso src
genisoimage -quiet -input-charset utf-8 -R -o rr.iso src
genisoimage -quiet -input-charset utf-8 -J -joliet-long -iso-level 3 -D -o long.iso src
xorriso -as mkisofs -quiet -J -R -o xorriso.iso src 2>/dev/null
keep() {
python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read()); S = 2048
keep = set(); roots = []
s = 16
while s < 116 and (s + 1) * S <= len(b):
    d = b[s * S:(s + 1) * S]; keep.add(s)
    if d[1:6] != b'CD001' or d[0] == 255: break
    if d[0] in (1, 2): roots.append(d[156:190])
    s += 1
dirs = set(); todo = [(struct.unpack_from('<I', r, 2)[0], struct.unpack_from('<I', r, 10)[0]) for r in roots]
while todo:
    ext, length = todo.pop()
    if ext in dirs: continue
    dirs.add(ext)
    for k in range((length + S - 1) // S): keep.add(ext + k)
    for k in range((length + S - 1) // S):
        sec = b[(ext + k) * S:(ext + k + 1) * S]; p = 0
        while p + 34 <= S and sec[p]:
            n = sec[p]; e, l = struct.unpack_from('<I', sec, p + 2)[0], struct.unpack_from('<I', sec, p + 10)[0]
            if sec[p + 25] & 2 and sec[p + 32] == 1 and sec[p + 33] in (0, 1): pass
            elif sec[p + 25] & 2: todo.append((e, l))
            p += n
out = bytearray(len(b))
for k in keep: out[k * S:(k + 1) * S] = b[k * S:(k + 1) * S]
if sys.argv[3] == 'loop':
    # The first subfolder record of the root names the root's extent.
    r = roots[-1]; ext = struct.unpack_from('<I', r, 2)[0]; sec = ext * S; p = 0
    while out[sec + p]:
        if out[sec + p + 25] & 2 and not (out[sec + p + 32] == 1 and out[sec + p + 33] in (0, 1)):
            struct.pack_into('<I', out, sec + p + 2, ext); struct.pack_into('>I', out, sec + p + 6, ext); break
        p += out[sec + p]
open(sys.argv[2], 'wb').write(bytes(out[16 * S:]).rstrip(b'\0'))
PY
}
for i in plain jr rr long xorriso; do keep $i.iso "$out/$i" none; done
keep jr.iso "$out/jr-loop" loop
