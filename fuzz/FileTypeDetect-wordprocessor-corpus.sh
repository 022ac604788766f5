#!/bin/bash
# Adds word-processor and document heads to the FileTypeDetect corpus:
# LibreOffice's Word file with directory entries renamed to the summary,
# line-mark, "Contents" and ".DOC"/".FMT" streams, the same behind a
# 512-byte head, a plain-format head, a level-2 LHA archive of lha and an
# XML contact text. The first byte of each input chooses the type.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/FileTypeDetect"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$here/../testsupport/scripts/make_office_fixtures.sh" "$work/office"
(cd "$work" && seq 1 2000 > a.txt && lha a2q l2.lzh a.txt >/dev/null)
/usr/bin/python3 - "$work" "$out" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]
doc = open(work + "/office/letter.doc", "rb").read().replace(
    "WordDocument".encode("utf-16le"), "WordDocumenX".encode("utf-16le"))
def put(name, data):
    open(out + "/" + name, "wb").write(b"\x00" + data)
def entry_offset(b, index):
    s = struct.unpack_from("<I", b, 0x30)[0]
    fat = (struct.unpack_from("<I", b, 0x4C)[0] + 1) * 512
    for _ in range(index // 4):
        s = struct.unpack_from("<I", b, fat + 4 * s)[0]
    return (s + 1) * 512 + 128 * (index % 4)
def renamed(names):
    b = bytearray(doc)
    for index, name in names:
        at = entry_offset(b, index)
        field = name.encode("utf-16le").ljust(64, b"\0")
        b[at:at + 64] = field
        struct.pack_into("<H", b, at + 64, 2 * (len(name) + 1))
    return bytes(b)
summary = "\x04JSRV_SummaryInformation"
put("wp-jtd", renamed([(4, summary), (5, "LineMark")]))
put("wp-jfw-index", renamed([(4, summary), (6, "FDMIndex")]))
put("wp-pdn", renamed([(3, "Contents")]))
put("wp-oa3", renamed([(2, "Body.doc"), (3, "Style.fmt")]))
put("wp-fwa", b"MRNDBFMT" + bytes(504) + renamed([(3, "Hint")]))
plain = b"DOC" + bytes(5) + b" " * 8 + struct.pack("<I", 0x20000) + bytes(20) + struct.pack("<I", 1)
put("wp-plain", plain + bytes(600))
put("lzh-level2", open(work + "/l2.lzh", "rb").read())
put("xml-contact", b'<?xml version="1.0"?>\n<!ELEMENT ContactXML (ContactXMLItem+)>\n<ContactXML/>\n')
PY
