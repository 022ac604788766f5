#!/usr/bin/python3
# Makes a Word document of about 20 MB with LibreOffice headless, once:
# paragraphs of ordinary and Japanese text, tabs, footnotes and a table
# every few hundred paragraphs. Usage: make-word-bench-file.py WORKDIR
import os, subprocess, sys

work = os.path.abspath(sys.argv[1])
out = os.path.join(work, 'big.doc')
if os.path.exists(out):
    sys.exit(0)
os.makedirs(work, exist_ok=True)
head = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">\n'
        '<office:body><office:text>\n')
parts = [head]
for i in range(60000):
    parts.append('<text:p>Paragraph %d of the benchmark document holds ordinary words,<text:tab/>a tab, '
                 'and some more words so that it wraps over two lines of the output text.</text:p>\n' % i)
    if i % 10 == 0:
        parts.append('<text:p>日本語の段落 %d です。全角と半角の文字が混ざっています。</text:p>\n' % i)
    if i % 500 == 0:
        parts.append('<text:p>Note<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>'
                     '<text:note-body><text:p>Footnote %d.</text:p></text:note-body></text:note></text:p>\n' % i)
        parts.append('<table:table><table:table-column table:number-columns-repeated="2"/><table:table-row>'
                     '<table:table-cell><text:p>Cell %d</text:p></table:table-cell><table:table-cell>'
                     '<text:p>Other</text:p></table:table-cell></table:table-row></table:table>\n' % i)
parts.append('</office:text></office:body></office:document>\n')
src = os.path.join(work, 'big.fodt')
open(src, 'w').write(''.join(parts))
home = os.path.join(work, 'home')
os.makedirs(home, exist_ok=True)
subprocess.run(['soffice', '--headless', '--convert-to', 'doc', '--outdir', work, src],
               env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1200)
