#!/usr/bin/python3
# Makes the Word test documents once per build folder: .doc files written by
# LibreOffice headless from flat ODF files this script writes, one feature
# each (notes, lists, tables, alignment, headings, text boxes, hidden text,
# capitals, fields, tabs, Japanese). Usage: make-word-fixtures.py OUTDIR
import fcntl, hashlib, os, subprocess, sys

out = os.path.abspath(sys.argv[1])
# The marker names this script's version, so that a changed script makes the documents again.
done = os.path.join(out, 'done-' + hashlib.sha1(open(__file__, 'rb').read()).hexdigest()[:12])
if os.path.exists(done):
    sys.exit(0)
os.makedirs(out, exist_ok=True)
# Tests run in parallel: one maker at a time, the others wait and find it done.
lock = open(os.path.join(out, '.lock'), 'w')
fcntl.flock(lock, fcntl.LOCK_EX)
if os.path.exists(done):
    sys.exit(0)
src = os.path.join(out, 'src')
os.makedirs(src, exist_ok=True)

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
        'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
        'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
        'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" '
        'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">\n')

STYLES = '''<office:automatic-styles>
<style:style style:name="C" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="R" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
<style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
<style:style style:name="Sp" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.3in" fo:margin-bottom="0.3in"/></style:style>
<style:style style:name="H" style:family="text"><style:text-properties text:display="none"/></style:style>
<style:style style:name="Cap" style:family="text"><style:text-properties fo:text-transform="uppercase"/></style:style>
<style:style style:name="Sc" style:family="text"><style:text-properties fo:font-variant="small-caps"/></style:style>
<style:style style:name="T" style:family="table"><style:table-properties style:width="6in" table:align="left"/></style:style>
<style:style style:name="TA" style:family="table-column"><style:table-column-properties style:column-width="2in"/></style:style>
</office:automatic-styles>
'''

# Enough ordinary text that the main stream is larger than 4,095 bytes.
FILLER = ''.join('<text:p>Filler paragraph %d holds ordinary words that make the document long '
                 'enough to be read.</text:p>\n' % i for i in range(40))


META = ('<office:meta><dc:title>Plain title</dc:title><dc:subject>Plain subject</dc:subject>'
        '<meta:initial-creator>Plain Author</meta:initial-creator><dc:creator>Plain Author</dc:creator>'
        '<meta:creation-date>2021-03-04T05:06:07</meta:creation-date><dc:date>2022-08-09T10:11:12</dc:date>'
        '</office:meta>\n')


def doc(name, body, filler=True, meta=''):
    text = HEAD + meta + STYLES + '<office:body><office:text>\n' + body + (FILLER if filler else '') + \
        '</office:text></office:body></office:document>\n'
    with open(os.path.join(src, name + '.fodt'), 'w') as f:
        f.write(text)


def note(kind, n, body):
    return ('<text:note text:note-class="%s"><text:note-citation>%d</text:note-citation>'
            '<text:note-body><text:p>%s</text:p></text:note-body></text:note>' % (kind, n, body))


doc('plain', '<text:p>First paragraph of plain text that is long enough to be broken across more than '
    'one line of seventy-six columns in the output, at spaces and after hy-phens.</text:p>\n'
    '<text:p>Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword '
    'follows.</text:p>\n<text:p/>\n<text:p>After an empty paragraph.</text:p>\n', meta=META)
doc('notes', '<text:p>Footnotes' + note('footnote', 1, 'The first footnote.') + ' and' +
    note('footnote', 2, 'The second footnote.') + ' and endnotes' + note('endnote', 1, 'An endnote.') +
    note('endnote', 2, 'Another endnote.') + ' in one paragraph.</text:p>\n')
doc('lists', '<text:list><text:list-item><text:p>Bulleted one</text:p></text:list-item>'
    '<text:list-item><text:p>Bulleted two</text:p></text:list-item></text:list>\n'
    '<text:p>Between the lists.</text:p>\n'
    '<text:list text:style-name="Numbering_20_123"><text:list-item><text:p>Numbered one</text:p></text:list-item>'
    '<text:list-item><text:p>Numbered two</text:p><text:list><text:list-item><text:p>Nested</text:p>'
    '</text:list-item></text:list></text:list-item></text:list>\n')
doc('table', '<text:p>Before the table.</text:p>\n<table:table table:style-name="T">'
    '<table:table-column table:style-name="TA" table:number-columns-repeated="3"/>'
    '<table:table-row><table:table-cell><text:p>One</text:p></table:table-cell>'
    '<table:table-cell><text:p>Two</text:p></table:table-cell><table:table-cell><text:p>Three</text:p>'
    '</table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>A longer cell text that '
    'wraps inside its cell</text:p></table:table-cell><table:table-cell><text:p>x</text:p></table:table-cell>'
    '<table:table-cell><text:p/></table:table-cell></table:table-row></table:table>\n'
    '<text:p>After the table.</text:p>\n')
doc('align', '<text:p text:style-name="C">A centred line</text:p>\n<text:p text:style-name="R">Right aligned'
    '</text:p>\n<text:p text:style-name="J">A justified paragraph with enough words in it that it has to be '
    'broken into two lines, the first of which is spread out to the full width.</text:p>\n'
    '<text:p text:style-name="Sp">A paragraph with space before and after.</text:p>\n')
doc('headings', '<text:h text:outline-level="1">First heading</text:h>\n<text:p>Body.</text:p>\n'
    '<text:h text:outline-level="2">Second level</text:h>\n<text:p>More body.</text:p>\n'
    '<text:h text:outline-level="1">Another heading</text:h>\n')
doc('textbox', '<text:p>Main text with a box.<draw:frame draw:name="B" text:anchor-type="paragraph" '
    'svg:width="2in" svg:height="1in"><draw:text-box><text:p>Text in the box.</text:p></draw:text-box>'
    '</draw:frame></text:p>\n')
doc('styles', '<text:p>Visible <text:span text:style-name="H">hidden words</text:span> visible again.</text:p>\n'
    '<text:p><text:span text:style-name="Cap">capital letters</text:span> and '
    '<text:span text:style-name="Sc">small capitals</text:span>.</text:p>\n')
doc('fields', '<text:p>Page <text:page-number>1</text:page-number> of the document, dated '
    '<text:date>2021-03-04</text:date>.</text:p>\n')
doc('tabs', '<text:p><text:tab/>Indented by a tab.</text:p>\n<text:p>a<text:tab/>b<text:tab/>c</text:p>\n')
doc('japanese', '<text:p>日本語のテキストです。</text:p>\n<text:p>全角ＡＢＣと半角ｶﾀｶﾅ。</text:p>\n'
    '<text:p>Ελληνικά and ĉapelo are outside the code page.</text:p>\n'
    '<text:p>café naïve Zürich … €100</text:p>\n<text:p>Кириллица: Съешь же ещё этих булок.</text:p>\n'
    '<text:p>Constitución 2222, México D.F. 東京都港区</text:p>\n')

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
