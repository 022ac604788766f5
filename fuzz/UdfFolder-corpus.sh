#!/bin/bash
# Makes the corpus of the UdfFolder fuzz target: a small genisoimage -udf
# image (a folder of several sectors, Japanese names, a deleted identifier,
# an extended file entry) whole, and the partitions of it and of an empty
# mkudffs image alone, each with its trailing zero bytes cut (the target
# reads missing sectors as zeros).
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/UdfFolder
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p tree/many tree/日本語 tree/sub/deeper
printf 'hello\n' > tree/a.txt
printf 'gone\n' > tree/gone.txt
head -c 5000 /dev/zero | tr '\0' 'b' > tree/big.bin
printf 'x\n' > tree/日本語/名前.txt
printf 'y\n' > tree/sub/deeper/leaf.txt
(cd tree/many && for i in $(seq 1 40); do echo $i > file_with_a_long_name_$i.txt; done)
genisoimage -quiet -input-charset utf-8 -udf -o udf.iso tree
truncate -s 4M empty.udf
mkudffs -b 2048 --media-type=hd empty.udf >/dev/null 2>&1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
B = 2048
def partition(b):
    for s in range(16, 300):
        if struct.unpack_from('<H', b, s * B)[0] == 5:
            return struct.unpack_from('<II', b, s * B + 188)
def fid(b, name):
    n = name.encode()
    for at in range(0, len(b) - 64, 4):
        if struct.unpack_from('<H', b, at)[0] == 257 and b[at + 19] == len(n) + 1:
            iu = struct.unpack_from('<H', b, at + 36)[0]
            if b[at + 38 + iu:at + 38 + iu + len(n) + 1] == b'\x08' + n:
                return at
def save(name, data):
    open(out + '/' + name, 'wb').write(bytes(data).rstrip(b'\0'))
iso = bytearray(open('udf.iso', 'rb').read())
start, length = partition(iso)
# gone.txt deleted; a.txt's entry as an extended file entry.
iso[fid(iso, 'gone.txt') + 18] |= 0x04
a = fid(iso, 'a.txt')
fe = (start + struct.unpack_from('<I', iso, a + 24)[0]) * B
old = bytes(iso[fe:fe + B])
ea, ad = struct.unpack_from('<II', old, 168)
new = bytearray(B)
new[0:64] = old[0:64]
struct.pack_into('<H', new, 0, 266)
new[64:72] = old[56:64]; new[72:80] = old[64:72]
new[80:92] = old[72:84]; new[92:104] = old[84:96]; new[104:116] = old[96:108]
struct.pack_into('<II', new, 208, ea, ad)
new[216:216 + ea + ad] = old[176:176 + ea + ad]
iso[fe:fe + B] = new
save('genisoimage-udf', iso[:(start + length) * B])
save('genisoimage-partition', iso[start * B:(start + length) * B])
empty = open('empty.udf', 'rb').read()
start, length = partition(empty)
save('mkudffs-partition', empty[start * B:(start + length) * B])
PY
ls -l "$out"
