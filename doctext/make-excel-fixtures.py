#!/usr/bin/python3
# Makes the workbooks the Excel preview tests read, once per folder:
#   formats.xls    xlwt: numbers through the built-in formats 0-57 set by XF
#                  styles, dates and times, merged ranges, long strings that
#                  run over CONTINUE records
#   dates1904.xls  xlwt: the same dates in the 1904 date system
#   ascii.xls      the same with short ASCII texts only, and formulas (no results)
#   lo.xls         LibreOffice's BIFF8 of a flat document: a hyperlink, 1904
#                  dates and a formula
#   gnumeric8.xls, gnumeric5.xls   gnumeric's BIFF8 and BIFF5 of ascii.xls,
#                  the formulas' number, text, logical and error results computed
# NAME.formulas lists the formula cells of NAME.xls ("sheet row column").
# Usage: make-excel-fixtures.py OUTDIR
import datetime, fcntl, os, shutil, subprocess, sys

out = os.path.abspath(sys.argv[1])
done = os.path.join(out, 'done')
if os.path.exists(done):
    sys.exit(0)
os.makedirs(out, exist_ok=True)
lock = open(os.path.join(out, '.lock'), 'w')
fcntl.flock(lock, fcntl.LOCK_EX)
if os.path.exists(done):
    sys.exit(0)

import xlwt

STANDARD = {0: 'general', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 5: '"$"#,##0_);("$"#,##0)',
            6: '"$"#,##0_);[Red]("$"#,##0)', 7: '"$"#,##0.00_);("$"#,##0.00)',
            8: '"$"#,##0.00_);[Red]("$"#,##0.00)', 9: '0%', 10: '0.00%', 11: '0.00E+00', 12: '# ?/?',
            13: '# ??/??', 14: 'M/D/YY', 15: 'D-MMM-YY', 16: 'D-MMM', 17: 'MMM-YY', 18: 'h:mm AM/PM',
            19: 'h:mm:ss AM/PM', 20: 'h:mm', 21: 'h:mm:ss', 22: 'M/D/YY h:mm', 37: '_(#,##0_);(#,##0)',
            38: '_(#,##0_);[Red](#,##0)', 39: '_(#,##0.00_);(#,##0.00)', 40: '_(#,##0.00_);[Red](#,##0.00)',
            41: '_("$"* #,##0_);_("$"* (#,##0);_("$"* "-"_);_(@_)',
            42: '_(* #,##0_);_(* (#,##0);_(* "-"_);_(@_)',
            43: '_("$"* #,##0.00_);_("$"* (#,##0.00);_("$"* "-"??_);_(@_)',
            44: '_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_)', 45: 'mm:ss', 46: '[h]:mm:ss',
            47: 'mm:ss.0', 48: '##0.0E+0', 49: '@'}


def styles_for(book):
    # Indexes without a standard text (23-36, 50-57) are bound to texts of
    # their own, so that their XF records carry those indexes.
    collection = book._Workbook__styles
    result = {}
    for index in range(58):
        text = STANDARD.get(index)
        if text is None:
            text = 'builtin-%d' % index
            collection._num_formats[text] = index
        result[index] = xlwt.easyxf(num_format_str=text)
    return result


VALUES = [0, 0.25, 0.5, 0.75, 1.5, 2.75, 7, 999, -1234, 1234.5, -1234.5, 1234567.891, 36526, 60, 61,
          45351.6, 1e-3, 123456789012]
DATES = [datetime.date(2000, 1, 1), datetime.date(1999, 12, 31), datetime.date(2024, 2, 29),
         datetime.date(1900, 3, 1), datetime.date(2010, 7, 15), datetime.date(1970, 1, 1)]
TIMES = [datetime.time(0, 0), datetime.time(6, 30, 15), datetime.time(12, 0), datetime.time(18, 45, 59),
         datetime.time(23, 59, 30)]
DATE_FORMATS = [14, 15, 16, 17, 55, 57]
TIME_FORMATS = [18, 19, 20, 21, 45, 46, 47]


def write_dates(sheet, styles):
    for r, d in enumerate(DATES):
        for c, f in enumerate(DATE_FORMATS):
            sheet.write(r, c, d, styles[f])
        sheet.write(r, len(DATE_FORMATS), 'date %d' % r)
        sheet.write(r, len(DATE_FORMATS) + 1, r * 1.25)
    for r, t in enumerate(TIMES):
        for c, f in enumerate(TIME_FORMATS):
            sheet.write(len(DATES) + r, c, t, styles[f])


FORMULAS = [(6, 'A1*7'), ('ab', 'A2&"cd"'), (1, 'A3=1'), (0, '1/A4'), (2.5, 'A5*1000000')]


def build(path, ascii_only, formulas):
    book = xlwt.Workbook(encoding='utf-8')
    styles = styles_for(book)
    s = book.add_sheet('Formats')
    for index in range(58):
        s.write(index, 0, 'f%d' % index)
        for c, v in enumerate(VALUES):
            s.write(index, c + 1, v, styles[index])
    write_dates(book.add_sheet('Dates'), styles)
    t = book.add_sheet('Texts')
    t.write(0, 0, 'plain')
    t.write(0, 1, 'a<b & "c" > d')
    t.write(0, 2, 'plain again' if ascii_only else 'café crème')
    t.write(0, 3, 'more text' if ascii_only else '日本語のテキスト')
    t.write_merge(1, 2, 0, 2, 'merged A2:C3')
    t.write(1, 3, 'beside')
    t.write_merge(3, 3, 1, 3, 'merged B4:D4')
    if not ascii_only:
        # Longer than one record: they run over CONTINUE records.
        t.write(4, 0, 'L' * 9000)
        t.write(5, 0, 'テ' * 5000)
    t.write(6, 0, 'after the long strings')
    for r in range(7, 40):
        t.write(r, 0, 'row %d' % r)
        t.write(r, 1, r * 3)
        t.write(r, 4, 'text %d' % r if ascii_only else 'テキスト %d' % r)
    listed = ''
    if formulas:
        f = book.add_sheet('Formulas')
        for r, (value, formula) in enumerate(FORMULAS):
            f.write(r, 0, value)
            f.write(r, 1, xlwt.Formula(formula))
            listed += '3 %d 1\n' % r
    book.save(path)
    return listed


build(os.path.join(out, 'formats.xls'), False, False)
ascii_formulas = build(os.path.join(out, 'ascii.xls'), True, True)
with open(os.path.join(out, 'ascii.formulas'), 'w') as f:
    f.write(ascii_formulas)

book = xlwt.Workbook(encoding='utf-8')
book.set_dates_1904(True)
write_dates(book.add_sheet('Dates1904'), styles_for(book))
book.save(os.path.join(out, 'dates1904.xls'))

FODS = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="N1"><number:month/><number:text>/</number:text><number:day/><number:text>/</number:text><number:year/></number:date-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:calculation-settings><table:null-date table:date-value="1904-01-01"/></table:calculation-settings>
  <table:table table:name="Links">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p><text:a xlink:href="https://example.com/page">example link</text:a></text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2000-01-01"><text:p>1/1/00</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2024-02-29"><text:p>2/29/24</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="2.5"><text:p>2.5</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Formulas">
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="6"><text:p>6</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.A1]*7" office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>ab</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.A2]&amp;&quot;cd&quot;" office:value-type="string" office:string-value="abcd"><text:p>abcd</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.A3]=1" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell>
    <table:table-cell table:formula="of:=1/[.A4]"><text:p>#DIV/0!</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>
'''
LO_FORMULAS = '1 0 1\n1 1 1\n1 2 1\n1 3 1\n'
with open(os.path.join(out, 'lo.fods'), 'w') as f:
    f.write(FODS)

home = os.path.join(out, 'home')
env = dict(os.environ, HOME=home)
if shutil.which('soffice'):
    for name, flt in (('lo.xls', 'MS Excel 97'),):
        work = os.path.join(out, 'convert-' + name)
        os.makedirs(work, exist_ok=True)
        subprocess.run(['soffice', '--headless', '--convert-to', 'xls:' + flt, '--outdir', work,
                        os.path.join(out, 'lo.fods')], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        made = os.path.join(work, 'lo.xls')
        if os.path.exists(made):
            os.rename(made, os.path.join(out, name))
            with open(os.path.join(out, name[:-4] + '.formulas'), 'w') as f:
                f.write(LO_FORMULAS)
if shutil.which('ssconvert'):
    # gnumeric computes the formulas' results; its BIFF5 of texts outside
    # ASCII is not read back by other readers, so it gets the ASCII book.
    for kind, name in (('excel_biff8', 'gnumeric8.xls'), ('excel_biff7', 'gnumeric5.xls')):
        subprocess.run(['ssconvert', '--recalc', '-T', 'Gnumeric_Excel:' + kind, os.path.join(out, 'ascii.xls'),
                        os.path.join(out, name)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        if os.path.exists(os.path.join(out, name)):
            with open(os.path.join(out, name[:-4] + '.formulas'), 'w') as f:
                f.write(ascii_formulas)
open(done, 'w').close()
