#!/bin/sh
# Writes Word, Excel and PowerPoint files with LibreOffice into DIR once
# (later calls find them made), and facts.txt: "name fatSectors difatSectors"
# for each, as olefile reads them.
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
[ "$dir/done" -nt "$0" ] && exit 0
work=$(mktemp -d "$dir/work.XXXXXX")
export HOME="$work"
printf 'Recovered text\nA second line of the letter.\n' > "$work/letter.txt"
printf 'name,count,price\napples,3,1.5\npears,7,2.25\n' > "$work/sheet.csv"
# Unique texts enough for a workbook above 7 MB (more than 109 FAT sectors).
/usr/bin/python3 - "$work/big.csv" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for r in range(30000):
        f.write(",".join("r%dc%d-%08x" % (r, c, (r * 7919 + c * 104729) & 0xffffffff) for c in range(10)) + "\n")
# A workbook of numbers, some hundred kilobytes: its sheet stream lies in
# big sectors and holds short records from its first sectors on.
with open(sys.argv[1].replace("big.csv", "mid.csv"), "w") as f:
    for r in range(1500):
        f.write("%d,%d,%d.25,%d\n" % (r, r * 3, r, r * 2654435761 & 0xffffffff))
PY
cat > "$work/slides.fodp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation><draw:page draw:name="p1"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="10cm" svg:height="3cm"><draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame></draw:page></office:presentation></office:body></office:document>
XML
convert() {
    (cd "$work" && timeout 300 soffice --headless "-env:UserInstallation=file://$work/profile" --convert-to "$1" "$2" >/dev/null 2>&1)
}
convert doc letter.txt
convert xls sheet.csv
convert ppt slides.fodp
convert xls big.csv
convert xls mid.csv
convert docx letter.txt
convert xlsx sheet.csv
convert pptx slides.fodp
for f in letter.doc sheet.xls slides.ppt big.xls mid.xls letter.docx sheet.xlsx slides.pptx; do
    [ -s "$work/$f" ] || { echo "LibreOffice wrote no $f" >&2; exit 1; }
    cp "$work/$f" "$dir/$f"
done
/usr/bin/python3 - "$dir" > "$dir/facts.txt" <<'PY'
import olefile, os, sys
for name in ("letter.doc", "sheet.xls", "slides.ppt", "big.xls", "mid.xls"):
    o = olefile.OleFileIO(os.path.join(sys.argv[1], name))
    print(name, o.num_fat_sectors, o.num_difat_sectors)
PY
# The zip-based documents again, "[Content_Types].xml" first with the growth
# hint extra field, as the Office programs write them; the workbook once more
# with a thumbnail member.
/usr/bin/python3 - "$dir" <<'PY'
import os, struct, sys, zipfile
d = sys.argv[1]
def repack(src, dst, extra_members=()):
    with zipfile.ZipFile(os.path.join(d, src)) as z:
        items = [(i.filename, z.read(i)) for i in z.infolist()]
    items.sort(key=lambda item: item[0] != "[Content_Types].xml")
    items += list(extra_members)
    with zipfile.ZipFile(os.path.join(d, dst), "w", zipfile.ZIP_DEFLATED) as z:
        for n, (name, data) in enumerate(items):
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if n == 0:
                info.extra = struct.pack("<HHH", 0xA220, 2 + 20, 0xA028) + bytes(20)
            z.writestr(info, data)
repack("letter.docx", "hint.docx")
repack("sheet.xlsx", "hint.xlsx")
repack("slides.pptx", "hint.pptx")
repack("sheet.xlsx", "thumb.xlsx", [("docProps/thumbnail.jpeg", b"\xff\xd8\xff\xd9")])
PY
rm -rf "$work"
touch "$dir/done"
