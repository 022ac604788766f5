#!/usr/bin/python3
# Writes the 100,000-cell workbook of the Excel preview benchmark with xlwt:
# 2,000 rows of 50 cells (numbers, texts, dates, formatted numbers).
# Usage: make-excel-bench-file.py OUTFILE
import datetime, sys
import xlwt

book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Cells')
money = xlwt.easyxf(num_format_str='#,##0.00')
date = xlwt.easyxf(num_format_str='M/D/YY')
for r in range(2000):
    for c in range(50):
        k = (r * 50 + c) % 5
        if k == 0:
            sheet.write(r, c, r * 50 + c)
        elif k == 1:
            sheet.write(r, c, 'cell %d,%d' % (r, c))
        elif k == 2:
            sheet.write(r, c, (r + 1) * 1234.567, money)
        elif k == 3:
            sheet.write(r, c, datetime.date(2000, 1, 1) + datetime.timedelta(days=r + c), date)
        else:
            sheet.write(r, c, (r - c) / 7.0)
book.save(sys.argv[1])
