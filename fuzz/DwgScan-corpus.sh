#!/bin/bash
# Makes the corpus of the DwgScan fuzz target: DXF drawings written by
# python3-ezdxf (releases 12 and 2000, CR LF line ends), one cut; DWG heads
# built from the format's published layout (release 12 sections, release 14
# preview sentinels), whole and with damaged fields.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/DwgScan"
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PY'
import io, struct, sys, ezdxf
out = sys.argv[1]
def put(name, data):
    open(out + "/" + name, "wb").write(data)
for release in ("R12", "R2000"):
    doc = ezdxf.new(release)
    msp = doc.modelspace()
    for i in range(5):
        msp.add_line((i, 0), (i, 3))
    msp.add_text("corpus")
    text = io.StringIO()
    doc.write(text)
    data = text.getvalue().replace("\n", "\r\n").encode("cp1252")
    put("dxf-" + release, data)
    put("dxf-" + release + "-cut", data[: len(data) // 2])
start = bytes.fromhex("1F256D07D43628289D57CA3F9D44102B")
end = bytes.fromhex("E0DA92F82BC9D7D762A835C062BBEFD4")
head = b"AC1014" + bytes(6) + b"\x03" + struct.pack("<I", 0x40)
r14 = head + bytes(0x40 - len(head)) + start + struct.pack("<I", 64) + bytes(range(64)) + end + b"\x55" * 300
put("dwg-r14", r14 + bytes(1024))
put("dwg-r14-big-image", r14[:0x50] + struct.pack("<I", 0x200001) + r14[0x54:])
r12 = bytearray(4096)
r12[0:6] = b"AC1009"
r12[12] = 1; r12[19] = 1
struct.pack_into("<IIIII", r12, 20, 1743, 1743 + 90, 2200, 0, 2300)
struct.pack_into("<HII", r12, 54, 40, 1, 2000)
struct.pack_into("<BBHHH", r12, 1743, 1, 0, 58, 0, 0)
struct.pack_into("<BBHHH", r12, 1801, 7, 0, 40, 0, 0)
struct.pack_into("<H", r12, 1801 + 28, 6)
put("dwg-r12", bytes(r12))
bad = bytearray(r12)
struct.pack_into("<HII", bad, 54, 30, 40, 2000)
put("dwg-r12-layer", bytes(bad))
loop = bytearray(r12)
struct.pack_into("<BBHHH", loop, 1743, 1, 0, 1, 0, 0)
put("dwg-r12-short-entity", bytes(loop))
PY
