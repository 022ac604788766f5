import olefile, struct, sys
# Layout of a compound file as olefile reads it: the sectors of the FAT, the
# directory, the mini FAT, each stream and the mini stream, and the file
# offsets where the main stream's record headers start.
path = sys.argv[1]
raw = open(path, "rb").read()
o = olefile.OleFileIO(path)
def chain(start):
    out = []
    s = start
    while s < 0xFFFFFFFA and len(out) < 1000000:
        out.append(s); s = o.fat[s]
    return out
nfat = struct.unpack_from("<I", raw, 0x2C)[0]
fat = [struct.unpack_from("<I", raw, 0x4C + 4 * i)[0] for i in range(min(nfat, 109))]
print("fat", *fat)
print("dir", *chain(o.first_dir_sector))
print("minifat", *chain(o.first_mini_fat_sector))
main = None
for e in o.listdir(streams=True, storages=False):
    sid = o._find(e)
    d = o.direntries[sid]
    big = d.size >= o.minisectorcutoff
    sects = chain(d.isectStart) if big else []
    print("stream", "/".join(e).replace(" ", "_"), d.size, *sects)
    if e[-1] in ("Workbook", "Book", "PowerPoint Document") and big:
        main = (e[-1], sects, o.openstream(e).read())
print("ministream", *chain(o.direntries[0].isectStart))
if main:
    name, sects, data = main
    heads, p = [], 0
    while p + 8 <= len(data):
        heads.append((sects[p // 512] + 1) * 512 + p % 512)
        if name == "PowerPoint Document":
            ver, typ, ln = struct.unpack_from("<HHI", data, p)
            p += 8 if (ver & 0xF) == 0xF else 8 + ln
        else:
            typ, ln = struct.unpack_from("<HH", data, p)
            p += 4 + ln
    print("records", *heads)
