#!/bin/bash
# Adds compound documents to the FileTypeDetect corpus: LibreOffice's Word
# file and workbook, a cut presentation, an impossible FAT count and a
# directory chain that loops; zip-based documents with the growth hint, whole
# and cut. The first byte of each input chooses the type.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/FileTypeDetect"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$here/../testsupport/scripts/make_office_fixtures.sh" "$work/office"
/usr/bin/python3 - "$work/office" "$out" <<'PY'
import struct, sys
src, out = sys.argv[1], sys.argv[2]
doc = open(src + "/letter.doc", "rb").read()
xls = open(src + "/sheet.xls", "rb").read()
ppt = open(src + "/slides.ppt", "rb").read()
def put(name, data):
    open(out + "/" + name, "wb").write(b"\x00" + data)
put("ole2-doc", doc)
put("ole2-xls", xls)
put("ole2-ppt-cut", ppt[:4096])
many = bytearray(doc); many[0x2C:0x30] = struct.pack("<I", 200)
put("ole2-many-fat", bytes(many))
loop = bytearray(doc)
fat = (struct.unpack_from("<I", loop, 0x4C)[0] + 1) * 512
d = struct.unpack_from("<I", loop, 0x30)[0]
struct.pack_into("<I", loop, fat + 4 * d, d)
loop[(d + 1) * 512:(d + 2) * 512] = bytes(512)
put("ole2-dir-loop", bytes(loop))
docx = open(src + "/hint.docx", "rb").read()
put("ooxml-docx", docx)
put("ooxml-cut", docx[:2000])
pptx = open(src + "/hint.pptx", "rb").read()
put("ooxml-pptx", pptx)
PY
