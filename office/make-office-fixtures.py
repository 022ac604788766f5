#!/usr/bin/python3
# Makes the Office test documents once per build folder: Word, Excel and
# PowerPoint files written by LibreOffice from flat ODF files, a large Word
# file with a picture (its FAT needs DIFAT sectors), BIFF8 from xlwt and
# BIFF5 from ssconvert. Usage: make-office-fixtures.py OUTDIR
import base64, os, random, shutil, subprocess, sys, zlib, struct

out = os.path.abspath(sys.argv[1])
done = os.path.join(out, 'done')
if os.path.exists(done):
    sys.exit(0)
os.makedirs(out, exist_ok=True)
# Tests run in parallel: one maker at a time, the others wait and find it done.
import fcntl
lock = open(os.path.join(out, '.lock'), 'w')
fcntl.flock(lock, fcntl.LOCK_EX)
if os.path.exists(done):
    sys.exit(0)
src = os.path.join(out, 'src')
os.makedirs(src, exist_ok=True)

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2"')

def meta(title, author):
    return ('<office:meta><dc:title>%s</dc:title><meta:initial-creator>%s</meta:initial-creator>'
            '<dc:creator>%s</dc:creator><meta:creation-date>2021-03-04T05:06:07</meta:creation-date>'
            '<dc:date>2022-08-09T10:11:12</dc:date></office:meta>' % (title, author, author))

def write(name, text):
    with open(os.path.join(src, name), 'w') as f:
        f.write(text)

def png(width, height, seed):
    rng = random.Random(seed)
    raw = b''.join(b'\0' + bytes(rng.getrandbits(8) for _ in range(width * 3)) for _ in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))

paras = ''.join('<text:p>Paragraph %d of the letter, with some words to fill the line.</text:p>' % i
                for i in range(1, 1500))
write('letter.fodt', '<?xml version="1.0" encoding="UTF-8"?><office:document %s '
      'office:mimetype="application/vnd.oasis.opendocument.text">%s<office:body><office:text>%s'
      '</office:text></office:body></office:document>' % (NS, meta('Letter title', 'Ayumi Writer'), paras))
write('note.fodt', '<?xml version="1.0" encoding="UTF-8"?><office:document %s '
      'office:mimetype="application/vnd.oasis.opendocument.text">%s<office:body><office:text>'
      '<text:p>Short note.</text:p></office:text></office:body></office:document>' % (NS, meta('Note', 'Ken')))
picture = base64.b64encode(png(1900, 1900, 7)).decode()
write('large.fodt', '<?xml version="1.0" encoding="UTF-8"?><office:document %s '
      'office:mimetype="application/vnd.oasis.opendocument.text">%s<office:body><office:text>'
      '<text:p>Picture follows.<draw:frame draw:name="p" text:anchor-type="as-char" svg:width="10cm" '
      'svg:height="10cm"><draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
      '</text:p></office:text></office:body></office:document>' % (NS, meta('Large', 'Ken'), picture))
rows = ''.join('<table:table-row><table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p>'
               '</table:table-cell><table:table-cell office:value-type="string"><text:p>row %d</text:p>'
               '</table:table-cell></table:table-row>' % (i, i, i) for i in range(1, 800))
write('sheet.fods', '<?xml version="1.0" encoding="UTF-8"?><office:document %s '
      'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">%s<office:body><office:spreadsheet>'
      '<table:table table:name="Data">%s</table:table></office:spreadsheet></office:body></office:document>'
      % (NS, meta('Sheet title', 'Haruto Calc'), rows))
pages = ''.join('<draw:page draw:name="s%d"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm">'
                '<draw:text-box><text:p>Slide %d heading</text:p><text:p>Second line of slide %d</text:p>'
                '</draw:text-box></draw:frame></draw:page>' % (i, i, i) for i in range(1, 4))
write('slides.fodp', '<?xml version="1.0" encoding="UTF-8"?><office:document %s '
      'office:mimetype="application/vnd.oasis.opendocument.presentation">%s<office:body><office:presentation>%s'
      '</office:presentation></office:body></office:document>' % (NS, meta('Deck title', 'Mio Impress'), pages))

home = os.path.join(out, 'home')
env = dict(os.environ, HOME=home)
for name, fmt in (('letter.fodt', 'doc'), ('note.fodt', 'doc'), ('large.fodt', 'doc'), ('sheet.fods', 'xls'),
                  ('slides.fodp', 'ppt')):
    subprocess.run(['soffice', '--headless', '--convert-to', fmt, '--outdir', out, os.path.join(src, name)],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
try:
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet('First')
    for i in range(300):
        sheet.write(i, 0, i)
        sheet.write(i, 1, 'text %d' % i)
    book.save(os.path.join(out, 'biff8.xls'))
except ImportError:
    pass
if shutil.which('ssconvert'):
    subprocess.run(['ssconvert', '-T', 'Gnumeric_Excel:excel_biff7', os.path.join(src, 'sheet.fods'),
                    os.path.join(out, 'biff5.xls')], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)
open(done, 'w').close()
