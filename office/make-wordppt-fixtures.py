#!/usr/bin/python3
# Makes the Word and PowerPoint repair test documents once per build folder:
# a presentation (titles, bodies, text boxes, notes, PNG and JPEG pictures,
# an embedded spreadsheet) and a Word document (PNG and JPEG pictures, a
# table, an embedded spreadsheet and presentation), both written by
# LibreOffice from flat ODF files, with what LibreOffice, catppt and antiword
# read from them. Usage: make-wordppt-fixtures.py OUTDIR; with --texts FODP
# OUT it writes the slide and notes texts of a flat presentation.
import base64, fcntl, os, random, struct, subprocess, sys, zlib


def page_texts(fodp):
    """(slide lines, notes lines) of every page of a flat presentation:
    its non-empty paragraphs outside embedded objects."""
    import xml.etree.ElementTree as ET
    draw = '{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}'
    para = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p'
    notes_tag = '{urn:oasis:names:tc:opendocument:xmlns:presentation:1.0}notes'
    def lines(element):
        out = []
        for child in element:
            if child.tag in (notes_tag, draw + 'object'):
                continue
            if child.tag == para:
                text = ''.join(child.itertext())
                if text:
                    out.append(text)
            else:
                out.extend(lines(child))
        return out
    pages = []
    for page in ET.parse(fodp).getroot().iter(draw + 'page'):
        notes = page.find(notes_tag)
        pages.append((lines(page), lines(notes) if notes is not None else []))
    return pages


def write_texts(fodp, path):
    with open(path, 'w') as f:
        for i, (slide, notes) in enumerate(page_texts(fodp)):
            f.write('slide %d\n%s\nnotes %d\n%s\n' % (i, '\n'.join(slide), i, '\n'.join(notes)))


if len(sys.argv) == 4 and sys.argv[1] == '--texts':
    write_texts(sys.argv[2], sys.argv[3])
    sys.exit(0)
out = os.path.abspath(sys.argv[1])
done = os.path.join(out, 'done')
if os.path.exists(done):
    sys.exit(0)
os.makedirs(out, exist_ok=True)
lock = open(os.path.join(out, '.lock'), 'w')
fcntl.flock(lock, fcntl.LOCK_EX)
if os.path.exists(done):
    sys.exit(0)
src = os.path.join(out, 'src')
os.makedirs(src, exist_ok=True)
home = os.path.join(out, 'home')
env = dict(os.environ, HOME=home)

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2"')


def png(width, height, seed):
    rng = random.Random(seed)
    raw = b''.join(b'\0' + bytes(rng.getrandbits(8) for _ in range(width * 3)) for _ in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def jpeg(width, height, seed):
    rng = random.Random(seed)
    ppm = os.path.join(src, 'pic%d.ppm' % seed)
    with open(ppm, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (width, height))
        f.write(bytes((x * 7 + y * 3 + rng.getrandbits(4)) & 0xFF for y in range(height) for x in range(width * 3)))
    return subprocess.run(['cjpeg', '-quality', '85', ppm], stdout=subprocess.PIPE, check=True).stdout


def frame_image(data, x, y, mime):
    return ('<draw:frame svg:x="%s" svg:y="%s" svg:width="6cm" svg:height="4cm"><draw:image>'
            '<office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
            % (x, y, base64.b64encode(data).decode()))


def embedded_sheet(name):
    rows = ''.join('<table:table-row><table:table-cell office:value-type="float" office:value="%d"><text:p>%d'
                   '</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>%s %d</text:p>'
                   '</table:table-cell></table:table-row>' % (i, i, name, i) for i in range(1, 6))
    return ('<office:document office:mimetype="application/vnd.oasis.opendocument.spreadsheet" %s>'
            '<office:body><office:spreadsheet><table:table table:name="Inner">%s</table:table>'
            '</office:spreadsheet></office:body></office:document>' % (NS, rows))


def embedded_deck():
    return ('<office:document office:mimetype="application/vnd.oasis.opendocument.presentation" %s>'
            '<office:body><office:presentation><draw:page draw:name="e1"><draw:frame svg:x="2cm" svg:y="2cm" '
            'svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Embedded deck text</text:p></draw:text-box>'
            '</draw:frame></draw:page></office:presentation></office:body></office:document>' % NS)


def flat(kind, body):
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document %s '
            'office:mimetype="application/vnd.oasis.opendocument.%s"><office:body>%s</office:body>'
            '</office:document>' % (NS, kind, body))


png1 = png(40, 30, 3)
jpg1 = jpeg(64, 48, 5)
open(os.path.join(out, 'source1.png'), 'wb').write(png1)
open(os.path.join(out, 'source1.jpg'), 'wb').write(jpg1)

# Presentation: slide titles and bodies are placeholders, the text boxes
# plain frames, the notes in presentation:notes.
pages = []
for i in range(1, 5):
    page = ('<draw:page draw:name="s%d" presentation:presentation-page-layout-name="AL1T1">'
            '<draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="3cm">'
            '<draw:text-box><text:p>Title of slide %d</text:p></draw:text-box></draw:frame>'
            '<draw:frame presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="24cm" svg:height="6cm">'
            '<draw:text-box><text:list><text:list-item><text:p>Body point %d one</text:p></text:list-item>'
            '<text:list-item><text:p>Body point %d two</text:p></text:list-item></text:list></draw:text-box>'
            '</draw:frame>' % (i, i, i, i))
    page += ('<draw:frame svg:x="2cm" svg:y="12cm" svg:width="10cm" svg:height="2cm"><draw:text-box>'
             '<text:p>Box text %d</text:p></draw:text-box></draw:frame>' % i)
    if i == 2:
        page += frame_image(png1, '14cm', '12cm', 'image/png')
    if i == 3:
        page += frame_image(jpg1, '14cm', '12cm', 'image/jpeg')
    if i == 4:
        page += ('<draw:frame svg:x="14cm" svg:y="12cm" svg:width="8cm" svg:height="4cm"><draw:object>%s'
                 '</draw:object></draw:frame>' % embedded_sheet('deck'))
    if i != 3:
        page += ('<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" '
                 'svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>Notes of slide %d</text:p>'
                 '</draw:text-box></draw:frame></presentation:notes>' % i)
    page += '</draw:page>'
    pages.append(page)
open(os.path.join(src, 'deck.fodp'), 'w').write(flat('presentation', '<office:presentation>%s'
                                                      '</office:presentation>' % ''.join(pages)))

cells = ''.join('<table:table-row><table:table-cell><text:p>Cell %d A</text:p></table:table-cell>'
                '<table:table-cell><text:p>Cell %d B</text:p></table:table-cell></table:table-row>' % (i, i)
                for i in range(1, 4))
body = ('<office:text><text:p>First paragraph of the report.</text:p>'
        '<text:p>Second paragraph with more words.</text:p>'
        '<table:table table:name="T1"><table:table-column table:number-columns-repeated="2"/>%s</table:table>'
        '<text:p>Pictures follow.<draw:frame text:anchor-type="as-char" svg:width="4cm" svg:height="3cm">'
        '<draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
        '<draw:frame text:anchor-type="as-char" svg:width="4cm" svg:height="3cm"><draw:image>'
        '<office:binary-data>%s</office:binary-data></draw:image></draw:frame></text:p>'
        '<text:p>Objects follow.<draw:frame text:anchor-type="as-char" svg:width="8cm" svg:height="4cm">'
        '<draw:object>%s</draw:object></draw:frame><draw:frame text:anchor-type="as-char" svg:width="8cm" '
        'svg:height="6cm"><draw:object>%s</draw:object></draw:frame></text:p>'
        '<text:p>Last paragraph of the report.</text:p></office:text>'
        % (cells, base64.b64encode(png1).decode(), base64.b64encode(jpg1).decode(), embedded_sheet('doc'),
           embedded_deck()))
open(os.path.join(src, 'report.fodt'), 'w').write(flat('text', body))
open(os.path.join(src, 'plain.fodt'), 'w').write(flat('text', '<office:text>%s</office:text>' % ''.join(
    '<text:p>Plain line %d of the second document.</text:p>' % i for i in range(1, 40))))


def convert(fmt, path, outdir=out):
    subprocess.run(['soffice', '--headless', '--convert-to', fmt, '--outdir', outdir, path], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


convert('ppt', os.path.join(src, 'deck.fodp'))
convert('doc', os.path.join(src, 'report.fodt'))
convert('doc', os.path.join(src, 'plain.fodt'))
# What the peers read from the originals.
for name, tool in (('deck.ppt', 'catppt'), ('report.doc', 'antiword'), ('plain.doc', 'antiword')):
    path = os.path.join(out, name)
    if os.path.exists(path):
        text = subprocess.run([tool, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        open(path + '.' + tool + '.txt', 'wb').write(text)
# LibreOffice's own reading of the presentation: the texts of each slide's
# shapes and of each notes page, one line per paragraph.
convert('fodp', os.path.join(out, 'deck.ppt'), os.path.join(out, 'readback'))
write_texts(os.path.join(out, 'readback', 'deck.fodp'), os.path.join(out, 'deck.texts'))
open(done, 'w').close()
