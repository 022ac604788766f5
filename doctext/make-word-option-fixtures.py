#!/usr/bin/python3
# Makes the Word documents of the conversion-option tests once per build
# folder: .doc files written by LibreOffice headless from flat ODF files:
# fonts.doc (paragraph styles in several fonts and sizes, and a bulleted
# list) and picture.doc (an embedded PNG, also kept as picture.png).
# Usage: make-word-option-fixtures.py OUTDIR
import base64, fcntl, os, struct, subprocess, sys, zlib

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

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
        'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
        'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
        'xmlns:xlink="http://www.w3.org/1999/xlink" '
        'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">\n')

STYLES = '''<office:font-face-decls>
<style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
<style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
<style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'"/>
</office:font-face-decls>
<office:styles>
<style:style style:name="Standard" style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="10pt"/></style:style>
<style:style style:name="Big" style:family="paragraph" style:parent-style-name="Standard"><style:text-properties style:font-name="Liberation Sans" fo:font-size="20pt"/></style:style>
<style:style style:name="Mono" style:family="paragraph" style:parent-style-name="Standard"><style:text-properties style:font-name="Liberation Mono" fo:font-size="10pt"/></style:style>
<text:list-style style:name="Dots"><text:list-level-style-bullet text:level="1" text:bullet-char="\u2022">
<style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
<style:list-level-label-alignment text:label-followed-by="listtab" text:list-tab-stop-position="0.5in" fo:text-indent="-0.25in" fo:margin-left="0.5in"/>
</style:list-level-properties></text:list-level-style-bullet></text:list-style>
</office:styles>
'''

WORDS = ' '.join('word%02d' % i for i in range(60))


def doc(name, body):
    with open(os.path.join(src, name + '.fodt'), 'w') as f:
        f.write(HEAD + STYLES + '<office:body><office:text>\n' + body + '</office:text></office:body></office:document>\n')


def png(width, height):
    raw = b''.join(b'\x00' + b''.join(bytes([(x * 7) % 256, (y * 11) % 256, 128]) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))


doc('fonts', '<text:p text:style-name="Standard">Serif ' + WORDS + '</text:p>\n'
    '<text:p text:style-name="Big">Sans ' + WORDS + '</text:p>\n'
    '<text:p text:style-name="Mono">Mono ' + WORDS + '</text:p>\n'
    '<text:list text:style-name="Dots"><text:list-item><text:p text:style-name="Standard">First point</text:p>'
    '</text:list-item><text:list-item><text:p text:style-name="Standard">Second point</text:p></text:list-item>'
    '</text:list>\n' + ''.join('<text:p text:style-name="Standard">Filler %d %s</text:p>\n' % (i, WORDS)
                               for i in range(8)))
picture = png(48, 40)
with open(os.path.join(out, 'picture.png'), 'wb') as f:
    f.write(picture)
doc('picture', '<text:p text:style-name="Standard">Before the picture '
    '<draw:frame draw:name="P" text:anchor-type="as-char" svg:width="0.5in" svg:height="0.4in">'
    '<draw:image><office:binary-data>' + base64.b64encode(picture).decode() + '</office:binary-data></draw:image>'
    '</draw:frame> after the picture.</text:p>\n' + ''.join('<text:p>Filler %d %s</text:p>\n' % (i, WORDS)
                                                            for i in range(8)))

home = os.path.join(out, 'home')
os.makedirs(home, exist_ok=True)
env = dict(os.environ, HOME=home)
names = sorted(f for f in os.listdir(src) if f.endswith('.fodt'))
subprocess.run(['soffice', '--headless', '--convert-to', 'doc', '--outdir', out] +
               [os.path.join(src, n) for n in names], env=env, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, timeout=600)
if all(os.path.exists(os.path.join(out, n[:-5] + '.doc')) for n in names):
    open(done, 'w').close()
else:
    sys.exit(1)
