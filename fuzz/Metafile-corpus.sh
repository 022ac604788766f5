#!/bin/bash
# Makes the corpus of the Metafile fuzz target: Windows metafiles that
# LibreOffice exports from a drawing (rectangles, an ellipse, a polygon,
# lines, a text and a picture), whole and cut, with and without the
# placeable header.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/Metafile
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
/usr/bin/python3 - "$work" <<'PY'
import base64, os, struct, sys, zlib
work = sys.argv[1]
def png(w, h):
    raw = b''.join(b'\0' + bytes((x * 7 + y * 3) & 255 for x in range(w * 3)) for y in range(h))
    def chunk(k, d):
        return struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
open(os.path.join(work, 'd.fodg'), 'w').write(
    '<?xml version="1.0" encoding="UTF-8"?><office:document '
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" '
    'office:mimetype="application/vnd.oasis.opendocument.graphics"><office:body><office:drawing>'
    '<draw:page draw:name="p"><draw:rect svg:x="1cm" svg:y="1cm" svg:width="5cm" svg:height="3cm"/>'
    '<draw:ellipse svg:x="8cm" svg:y="1cm" svg:width="4cm" svg:height="4cm"/>'
    '<draw:polygon svg:x="1cm" svg:y="6cm" svg:width="6cm" svg:height="4cm" svg:viewBox="0 0 6000 4000" '
    'draw:points="0,4000 3000,0 6000,4000"/><draw:line svg:x1="9cm" svg:y1="6cm" svg:x2="14cm" svg:y2="10cm"/>'
    '<draw:frame svg:x="2cm" svg:y="12cm" svg:width="6cm" svg:height="2cm"><draw:text-box>'
    '<text:p>Thumbnail text</text:p></draw:text-box></draw:frame>'
    '<draw:frame svg:x="9cm" svg:y="12cm" svg:width="4cm" svg:height="3cm"><draw:image><office:binary-data>%s'
    '</office:binary-data></draw:image></draw:frame></draw:page></office:drawing></office:body></office:document>'
    % base64.b64encode(png(40, 30)).decode())
PY
(cd "$work" && HOME="$work/home" soffice --headless --convert-to wmf d.fodg > /dev/null 2>&1)
/usr/bin/python3 - "$work/d.wmf" "$out" <<'PY'
import os, sys
data = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
open(os.path.join(out, 'drawing.wmf'), 'wb').write(data)
open(os.path.join(out, 'drawing-bare.wmf'), 'wb').write(data[22:])
open(os.path.join(out, 'drawing-cut.wmf'), 'wb').write(data[: len(data) // 2])
bad = bytearray(data[22:])
for at in range(18, len(bad), 97):
    bad[at] ^= 0x5A
open(os.path.join(out, 'drawing-damaged.wmf'), 'wb').write(bytes(bad))
PY
