#!/bin/bash
# Makes the corpus of the AddressBook fuzz target: the books of
# mail/stores/make-address-books.py and damaged copies (tables pointing
# back, past the end and at themselves; bytes flipped; cut short).
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/AddressBook"
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/stores/make-address-books.py" "$tmp"
cp "$tmp/book.wab" "$tmp/book.na2" "$tmp/address.txt" "$out/"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
wab = bytearray(open(out + '/book.wab', 'rb').read())
na2 = bytearray(open(out + '/book.na2', 'rb').read())
def save(name, data):
    open(out + '/' + name, 'wb').write(bytes(data))
d = bytearray(wab); d[2224:2228] = struct.pack('<I', 0xFFFFFFF0); save('wab-past-end.wab', d)
d = bytearray(wab); d[2232:2236] = struct.pack('<I', 2224); save('wab-self.wab', d)
d = bytearray(wab)
for i in range(2300, len(d), 37):
    d[i] ^= 0x5A
save('wab-flipped.wab', d)
save('wab-cut.wab', wab[:2500])
d = bytearray(wab); d[2400:] = bytes(len(d) - 2400); save('wab-zeros.wab', d)
d = bytearray(na2); d[2850:2854] = struct.pack('>I', 0x7FFFFFFF); save('na2-past-end.na2', d)
d = bytearray(na2)
for i in range(2900, len(d), 13):
    d[i] = 0
save('na2-zeroed.na2', d)
save('text-long.txt', (b'n' * 2000 + b': x@y\r\n') + b'a: b\r\n' * 3 + b'\n\n\r')
PY
echo "$(ls "$out" | wc -l) inputs in $out"
