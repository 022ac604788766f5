#!/usr/bin/python3
# Makes the zip-based packages of the package tests in the folder given:
# documents written by python-docx, xlsxwriter, Python's zipfile and, when
# soffice is there, LibreOffice; the same packages re-packed through a pipe
# (data descriptors) and stored; and damaged copies.
import io, os, struct, subprocess, sys, zipfile, zlib

final = sys.argv[1].rstrip('/')
if os.path.exists(os.path.join(final, 'complete')):
    sys.exit(0)
# Made in a folder of its own and renamed into place, so that test
# processes running side by side never see half a set.
import shutil, tempfile
os.makedirs(os.path.dirname(final) or '.', exist_ok=True)
out = tempfile.mkdtemp(prefix=os.path.basename(final) + '.', dir=os.path.dirname(final) or '.')


def png(width, height, seed):
    rows = b''.join(b'\0' + bytes((x * seed + y) & 255 for x in range(width * 3)) for y in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def path(name):
    return os.path.join(out, name)


open(path('picture.png'), 'wb').write(png(64, 48, 7))
open(path('picture2.png'), 'wb').write(png(40, 30, 3))

import docx
from docx.shared import Inches
d = docx.Document()
d.add_paragraph('Quarterly report')
d.add_picture(path('picture.png'), width=Inches(1))
d.add_picture(path('picture2.png'), width=Inches(1))
d.save(path('pydocx.docx'))
d = docx.Document()
d.add_paragraph('No pictures here')
d.save(path('plain.docx'))

import xlsxwriter
wb = xlsxwriter.Workbook(path('xlsxwriter.xlsx'))
ws = wb.add_worksheet()
ws.write('A1', 'Name')
ws.write('B1', 42)
ws.insert_image('C3', path('picture.png'))
wb.close()


def write_parts(target, parts, **kw):
    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED, **kw) as z:
        for name, data in parts:
            z.writestr(name, data)


def parts_of(name):
    with zipfile.ZipFile(path(name)) as z:
        return [(i.filename, z.read(i)) for i in z.infolist()]


types = b'<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
write_parts(path('deck.pptx'), [('[Content_Types].xml', types), ('ppt/presentation.xml', b'<p:presentation/>'),
                                ('ppt/slides/slide1.xml', b'<p:sld>' + b'x' * 3000 + b'</p:sld>'),
                                ('ppt/media/image1.png', png(20, 20, 5))])

# Streamed: zipfile writing to a pipe cannot seek back, so every entry gets
# a data descriptor after its data.
for name in ('pydocx.docx', 'xlsxwriter.xlsx', 'deck.pptx'):
    buffer = io.BytesIO()

    class Pipe(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            buffer.write(b)
            return len(b)

    with zipfile.ZipFile(Pipe(), 'w', zipfile.ZIP_DEFLATED) as z:
        for n, data in parts_of(name):
            with z.open(n, 'w') as f:
                f.write(data)
    open(path('streamed-' + name), 'wb').write(buffer.getvalue())

# Stored with Info-ZIP, [Content_Types].xml first.
for name in ('pydocx.docx', 'xlsxwriter.xlsx'):
    tree = path('tree-' + name.replace('.', '-'))
    os.makedirs(tree, exist_ok=True)
    names = []
    for n, data in parts_of(name):
        os.makedirs(os.path.dirname(os.path.join(tree, n)) or tree, exist_ok=True)
        open(os.path.join(tree, n), 'wb').write(data)
        names.append(n)
    target = path('stored-' + name)
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(['zip', '-q', '-0', '-X', target] + names, cwd=tree, check=True)

# Central directory cut off.
for name in ('pydocx.docx', 'xlsxwriter.xlsx'):
    data = open(path(name), 'rb').read()
    end = data.rfind(b'PK\x05\x06')
    start = struct.unpack('<I', data[end + 16:end + 20])[0]
    open(path('nocd-' + name), 'wb').write(data[:start])

# Key parts removed.
write_parts(path('nokey.docx'), [p for p in parts_of('pydocx.docx') if p[0] != 'word/document.xml'])
write_parts(path('nosst.xlsx'), [p for p in parts_of('xlsxwriter.xlsx') if p[0] != 'xl/sharedStrings.xml'])
write_parts(path('noslides.pptx'), [p for p in parts_of('deck.pptx') if not p[0].startswith('ppt/slides/')])

# Media names that try to leave the folder.
write_parts(path('evil.docx'), [('[Content_Types].xml', types), ('word/document.xml', b'<w:document/>'),
                                ('word/media/..\\..\\x.png', png(8, 8, 1)), ('word/media/a\\b.png', png(9, 9, 2)),
                                ('word/media/../../y.png', png(10, 10, 4))])

# A large picture, for progress and cancel.
write_parts(path('bigmedia.docx'), [('[Content_Types].xml', types), ('word/document.xml', b'<w:document/>'),
                                    ('word/media/big.bin', os.urandom(200000))])

# Not a package: a zip whose first entry is something else.
write_parts(path('other.zip'), [('readme.txt', b'hello'), ('[Content_Types].xml', types)])

# An entry whose header declares fewer bytes than it inflates to.
data = bytearray(open(path('plain.docx'), 'rb').read())
with zipfile.ZipFile(path('plain.docx')) as z:
    info = z.getinfo('word/document.xml')
struct.pack_into('<I', data, info.header_offset + 22, info.file_size // 2)
open(path('lying.docx'), 'wb').write(bytes(data))

# LibreOffice's own packages.
if subprocess.run(['sh', '-c', 'command -v soffice'], capture_output=True).returncode == 0:
    open(path('lo.txt'), 'w').write('LibreOffice text\n')
    open(path('lo.csv'), 'w').write('a,b\n1,2\n')
    home = path('lo-home')
    for source, target in (('lo.txt', 'docx:MS Word 2007 XML'), ('lo.csv', 'xlsx:Calc MS Excel 2007 XML')):
        subprocess.run(['soffice', '-env:UserInstallation=file://' + home, '--headless', '--convert-to', target,
                        '--outdir', out, path(source)], capture_output=True, timeout=120)

open(path('complete'), 'w').write('')
shutil.rmtree(path('lo-home'), ignore_errors=True)
for attempt in (0, 1):
    try:
        os.rename(out, final)
        break
    except OSError:
        if os.path.exists(os.path.join(final, 'complete')):
            shutil.rmtree(out, ignore_errors=True)
            break
        if attempt == 0:
            shutil.rmtree(final, ignore_errors=True)  # a set from an older run
        else:
            sys.exit(1)
