#!/bin/bash
# Makes the corpus of the ExcelWorkbook fuzz target: a workbook of another
# writer (python3-xlwt). The driver's own workbooks (own-*.xls) were written
# by the driver: three rows, and 1,200 rows of Japanese text whose shared
# strings run over CONTINUE records.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/ExcelWorkbook
/usr/bin/python3 -c "import xlwt; b = xlwt.Workbook(); b.add_sheet('S').write(0, 0, 'x'); b.save('$out/foreign-xlwt.xls')"
