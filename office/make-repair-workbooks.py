#!/usr/bin/python3
# Makes the workbooks the repair tests damage, once per folder: an xlwt
# workbook of three sheets (numbers, text, dates and formulas), the same
# converted by LibreOffice (BIFF8) and by gnumeric (BIFF8 and BIFF5).
# Usage: make-repair-workbooks.py OUTDIR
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
FORMULAS = ['SUM(A1:B3)*2', 'A1+B2', '$A$1*2', 'SUM($A1:B$3)', 'MAX(A1,B2,A3)', '(A1+B1)*(A2-B2)',
            'IF(A1>2,A2,B2)', 'ABS(A1-B3)', '"ab"&"cd"', 'ROUND(A2/3,2)', 'A1^2', 'SQRT(B3)', '-A1+5',
            'MIN(A1:A3)', 'LEN("text")', 'AVERAGE(A1:B3)']
book = xlwt.Workbook()
dates = xlwt.easyxf(num_format_str='YYYY-MM-DD')
s = book.add_sheet('Numbers')
for r in range(3):
    s.write(r, 0, r + 1)
    s.write(r, 1, (r + 1) * 1.5)
s.write(3, 3, 0.1)
s.write(3, 4, -12345.678)
s.write(3, 5, 1e60)
for i, f in enumerate(FORMULAS):
    s.write(4 + i, 2, xlwt.Formula(f))
t = book.add_sheet('Texts')
for r in range(40):
    t.write(r, 0, 'row %d text' % r)
    t.write(r, 1, r * 3)
    t.write(r, 3, 'テキスト %d' % r)
d = book.add_sheet('Dates')
for r in range(30):
    d.write(r, 0, datetime.date(2020, 1, 1) + datetime.timedelta(days=r * 11), dates)
    d.write(r, 1, 'd%d' % r)
    d.write(r, 2, r * 0.25)
book.save(os.path.join(out, 'xlwt.xls'))
# Small sheets: the last one starts inside the stream's first 4,000 bytes.
small = xlwt.Workbook()
for n in range(3):
    sh = small.add_sheet('S%d' % n)
    for r in range(4):
        sh.write(r, 0, r * 10 + n)
        sh.write(r, 1, 'c%d' % r)
small.save(os.path.join(out, 'small.xls'))
with open(os.path.join(out, 'formulas.txt'), 'w') as f:
    f.write('\n'.join(FORMULAS) + '\n')

home = os.path.join(out, 'home')
env = dict(os.environ, HOME=home)
lo = os.path.join(out, 'lo')
os.makedirs(lo, exist_ok=True)
if shutil.which('soffice'):
    subprocess.run(['soffice', '--headless', '--convert-to', 'xls:MS Excel 97', '--outdir', lo,
                    os.path.join(out, 'xlwt.xls')], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    if os.path.exists(os.path.join(lo, 'xlwt.xls')):
        os.rename(os.path.join(lo, 'xlwt.xls'), os.path.join(out, 'libreoffice.xls'))
if shutil.which('ssconvert'):
    for kind, name in (('excel_biff8', 'gnumeric8.xls'), ('excel_biff7', 'gnumeric5.xls')):
        subprocess.run(['ssconvert', '-T', 'Gnumeric_Excel:' + kind, os.path.join(out, 'xlwt.xls'),
                        os.path.join(out, name)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
open(done, 'w').close()
