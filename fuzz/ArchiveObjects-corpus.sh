#!/bin/bash
# Makes the corpus of the ArchiveObjects fuzz target: items and nodes as the
# archive stores them, references to objects and classes read before, and
# damaged streams (other schema, unknown class, long name, cut, bad index).
# The first byte of each file chooses the archive's buffer size.
set -e
out="$(cd "$(dirname "$0")" && pwd)/corpus/ArchiveObjects"
mkdir -p "$out"
# The inputs of mended findings (crash-*, timeout-*) stay.
find "$out" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'timeout-*' -delete
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1] + '/'
def cls(schema, name): return b'\xff\xff' + struct.pack('<HH', schema, len(name)) + name
item = cls(0, b'CRichEditCntrItem') + struct.pack('<i', 17)
node = cls(1, b'CFuzzNode')
files = {
    'item.bin': b'\x00' + item,
    'two-items.bin': b'\x10' + item + struct.pack('<H', 0x8001) + struct.pack('<i', 5) + b'\x00\x00',
    'node-with-items.bin': b'\x03' + node + struct.pack('<H', 2) + item + struct.pack('<H', 2),
    'node-self.bin': b'\x07' + node + struct.pack('<H', 2) + struct.pack('<H', 2) + struct.pack('<H', 2),
    'bad-schema.bin': b'\x00' + cls(5, b'CRichEditCntrItem') + b'\x00\x00\x00\x00',
    'unknown.bin': b'\x00' + cls(0, b'CNothing'),
    'long-name.bin': b'\x00' + b'\xff\xff\x00\x00\xff\xff' + b'C' * 40,
    'cut.bin': b'\x00' + item[:9],
    'index.bin': b'\x00' + struct.pack('<HHH', 0x8005, 0x0003, 0x7fff),
}
for n, d in files.items():
    open(out + n, 'wb').write(d)
PY
