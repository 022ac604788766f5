#!/usr/bin/python3
# Makes the large documents of bench/ole2-compare.sh once: a .doc of about
# 200 MB written by LibreOffice (ten uncompressed pictures) and a .xls of
# about 200 MB written by xlwt (65,536 rows of long texts). Usage: OUTDIR
import base64, os, random, struct, subprocess, sys, zlib
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"')
def png(width, height, seed):
    raw = b''.join(b'\0' + os.urandom(width * 3) for _ in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))
if not os.path.exists(os.path.join(out, 'big.doc')):
    frames = ''.join('<text:p>Picture %d<draw:frame draw:name="p%d" text:anchor-type="as-char" svg:width="5cm" '
                     'svg:height="5cm"><draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
                     '</text:p>' % (i, i, base64.b64encode(png(2600, 2600, i)).decode()) for i in range(10))
    with open(os.path.join(out, 'big.fodt'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
                'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>%s'
                '</office:text></office:body></office:document>' % (NS, frames))
    subprocess.run(['soffice', '--headless', '--convert-to', 'doc', '--outdir', out, os.path.join(out, 'big.fodt')],
                   env=dict(os.environ, HOME=os.path.join(out, 'home')), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=1200)
    os.remove(os.path.join(out, 'big.fodt'))
if not os.path.exists(os.path.join(out, 'big.xls')):
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('Data')
    rng = random.Random(3)
    letters = 'abcdefghijklmnopqrstuvwxyz0123456789'
    for r in range(65536):
        row = sheet.row(r)
        for c in range(12):
            row.write(c, '%d-%d-' % (r, c) + ''.join(rng.choice(letters) for _ in range(240)))
        if r % 1000 == 0:
            sheet.flush_row_data()
    book.save(os.path.join(out, 'big.xls'))
