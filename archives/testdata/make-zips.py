# Builds the test archives with real tools into DIR and writes DIR/manifest.tsv:
# archive, member name (hex), size, packed size, method, data offset, CRC-32,
# encrypted; member bytes come from zipfile (DIR/<archive>.<index>.bin).
import os, subprocess, sys, zipfile, random, struct

d = sys.argv[1]
src = os.path.join(d, 'src')
os.makedirs(os.path.join(src, 'tree/sub/deeper'), exist_ok=True)
random.seed(61)
text = open('/usr/share/common-licenses/GPL-3', 'rb').read()
files = {
    'tree/a.txt': b'alpha\n',
    'tree/sub/b.txt': text,
    'tree/sub/deeper/noise.bin': bytes(random.getrandbits(8) for _ in range(70000)),
    'tree/empty.txt': b'',
}
for n, data in files.items():
    open(os.path.join(src, n), 'wb').write(data)

def run(cmd, **kw):
    subprocess.run(cmd, cwd=src, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)

made = []
run(['zip', '-qr0', '../stored.zip', 'tree']); made.append('stored.zip')
run(['zip', '-qr', '../deflated.zip', 'tree']); made.append('deflated.zip')
run(['zip', '-qr', '-P', 'secret', '../encrypted.zip', 'tree']); made.append('encrypted.zip')
with open(os.path.join(d, 'streamed.zip'), 'wb') as out:
    subprocess.run('cat tree/sub/b.txt | zip -q - -', shell=True, cwd=src, check=True, stdout=out)
made.append('streamed.zip')
run(['7z', 'a', '-tzip', '-bd', '../seven.zip', 'tree']); made.append('seven.zip')
if subprocess.run('command -v bsdtar', shell=True, stdout=subprocess.DEVNULL).returncode == 0:
    run(['bsdtar', '--format', 'zip', '-cf', '../bsdtar.zip', 'tree']); made.append('bsdtar.zip')
with zipfile.ZipFile(os.path.join(d, 'zip64.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for n, data in files.items():
        with z.open(n, 'w', force_zip64=True) as f:
            f.write(data)
made.append('zip64.zip')
# Names in code page 932, as an older archiver writes them (no UTF-8 flag).
with zipfile.ZipFile(os.path.join(d, 'cp932.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for n in ['日本語/表示.txt', '資料\\報告.txt', 'ソ.txt']:
        info = zipfile.ZipInfo(n)
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, n.encode('utf-8') * 50)
raw = open(os.path.join(d, 'cp932.zip'), 'rb').read()
for n in ['日本語/表示.txt', '資料\\報告.txt', 'ソ.txt']:
    u, c = n.encode('utf-8'), n.encode('cp932')
    # Same length is not needed: rebuild instead.
with zipfile.ZipFile(os.path.join(d, 'cp932.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    pass
# Rebuild by hand: local headers with cp932 names, then a central directory.
out = bytearray(); central = bytearray(); count = 0
import zlib
for n in ['日本語/表示.txt', '資料\\報告.txt', 'ソ.txt']:
    name = n.encode('cp932'); data = n.encode('utf-8') * 50
    comp = zlib.compressobj(6, zlib.DEFLATED, -15); packed = comp.compress(data) + comp.flush()
    crc = zlib.crc32(data)
    off = len(out)
    out += struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(name), 0) + name + packed
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(name), 0, 0, 0, 0, 0, off) + name
    count += 1
cd = len(out)
out += central + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, count, count, len(central), cd, 0)
open(os.path.join(d, 'cp932.zip'), 'wb').write(out)
made.append('cp932.zip')

with open(os.path.join(d, 'manifest.tsv'), 'w') as m:
    for a in made:
        path = os.path.join(d, a)
        blob = open(path, 'rb').read()
        with zipfile.ZipFile(path, metadata_encoding='cp932' if a == 'cp932.zip' else None) as z:
            for i, info in enumerate(sorted(z.infolist(), key=lambda x: x.header_offset)):
                h = info.header_offset
                nl, el = struct.unpack('<HH', blob[h + 26:h + 30])
                rawname = info.filename.replace('\\', '/').encode('cp932')
                data_offset = h + 30 + nl + el
                enc = info.flag_bits & 1
                m.write('%s\t%s\t%d\t%d\t%d\t%d\t%08x\t%d\n' % (a, rawname.hex(), info.file_size,
                        info.compress_size, info.compress_type, data_offset, info.CRC, enc))
                if not enc:
                    open(os.path.join(d, '%s.%d.bin' % (a, i)), 'wb').write(z.read(info))
