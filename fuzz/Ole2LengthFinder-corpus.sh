#!/bin/bash
# Makes the corpus of the Ole2LengthFinder fuzz target from the LibreOffice
# documents of testsupport/scripts/make_office_fixtures.sh: each whole under
# every kind, cut, with a damaged record and FAT, and gathered with every
# other cluster left out. The first byte of each input chooses the kind, the
# option and the gathering.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/Ole2LengthFinder"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$here/../testsupport/scripts/make_office_fixtures.sh" "$work/office"
/usr/bin/python3 - "$work/office" "$out" <<'PY'
import struct, sys
src, out = sys.argv[1], sys.argv[2]
def put(name, choice, data):
    open(out + "/" + name, "wb").write(bytes([choice]) + data)
doc = open(src + "/letter.doc", "rb").read()
xls = open(src + "/mid.xls", "rb").read()
ppt = open(src + "/slides.ppt", "rb").read()[:65536]
put("doc", 0x00, doc)
put("doc-free", 0x04, doc)
put("doc-other", 0x03, doc)
put("xls", 0x01, xls[:40960])
put("xls-gaps", 0x15, xls[:40960])
put("ppt", 0x02, ppt)
put("ppt-gaps-short", 0x36, ppt)
bad = bytearray(xls[:40960]); bad[5 * 512 + 40] ^= 0x5A
put("xls-record", 0x01, bytes(bad))
fat = bytearray(doc); fat[512 + 8:512 + 12] = struct.pack("<I", 0x7FFFFFFF)
put("doc-fat", 0x01, bytes(fat))
loop = bytearray(xls[:40960]); struct.pack_into("<I", loop, 0x30, 0)
put("xls-dir-at-header", 0x05, bytes(loop))
PY
