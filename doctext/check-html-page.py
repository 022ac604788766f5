#!/usr/bin/python3
# Reads an HTML page of a workbook with Python's html.parser and compares
# its tables with xlrd's reading of the workbook: every text cell and every
# number of the General format. Also checks that no script element and no
# link with a scheme other than http, https, ftp or mailto comes out.
# Prints "cells N" and exits 0, or prints the differences and exits 1.
# Usage: check-html-page.py PAGE.html BOOK.xls
import html.parser, re, sys
import xlrd

page_bytes = open(sys.argv[1], 'rb').read()
m = re.search(rb'charset=([A-Za-z0-9_-]+)', page_bytes)
charset = m.group(1).decode() if m else 'utf-8'
charset = {'windows-932': 'cp932', 'windows-1252': 'cp1252'}.get(charset, charset)
page = page_bytes.decode(charset)


class Tables(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.bad = [], []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'script':
            self.bad.append('script element')
        if tag == 'a' and not re.match(r'(?i)(https?|ftp|mailto):', a.get('href') or ''):
            self.bad.append('link %r' % a.get('href'))
        if tag == 'table':
            self.tables.append([])
        elif tag == 'tr':
            self.end_cell()
            self.tables[-1].append([])
        elif tag == 'td':
            self.end_cell()
            self.cell = ['', int(a.get('colspan') or 1)]

    def end_cell(self):
        if self.cell is not None:
            row = self.tables[-1][-1]
            row.append(self.cell[0])
            row.extend([None] * (self.cell[1] - 1))
            self.cell = None

    def handle_endtag(self, tag):
        if tag in ('td', 'tr', 'table'):
            self.end_cell()

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[0] += data


p = Tables()
p.feed(page)
p.close()
book = xlrd.open_workbook(sys.argv[2], formatting_info=True)
sheets = [s for s in book.sheets() if s.nrows and s.ncols]
problems = list(p.bad)
if len(p.tables) != len(sheets):
    problems.append('%d tables for %d sheets' % (len(p.tables), len(sheets)))
compared = 0
for sheet, table in zip(sheets, p.tables):
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                want = cell.value
            elif cell.ctype == xlrd.XL_CELL_NUMBER and book.format_map[book.xf_list[cell.xf_index].format_key].format_str == 'General':
                want = '%.15g' % cell.value
            else:
                continue
            got = table[r][c] if r < len(table) and c < len(table[r]) else '<missing>'
            got = (got or '').replace('\xa0', ' ')
            if got.strip() != want.strip():
                problems.append('%s %d,%d: %r, not %r' % (sheet.name, r, c, got, want))
            compared += 1
if problems:
    print('\n'.join(problems[:20]))
    sys.exit(1)
print('cells', compared)
