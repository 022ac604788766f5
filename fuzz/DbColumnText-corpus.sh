#!/bin/bash
# Makes the corpus of the DbColumnText fuzz target: column lines as people
# type them, CREATE TABLE text, and lines at the limits.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/DbColumnText
rm -rf "$out"
mkdir -p "$out"
printf 'A VARCHAR2(10) NOT NULL\r\nB NUMBER(5,2)\r\n' > "$out/two-lines"
printf 'CREATE TABLE T\r\n(\r\n\tID\tNUMBER(10) NOT NULL,\r\n\tNAME\tVARCHAR2(40),\r\n\tNOTE\tLONG\r\n);\r\n' > "$out/create-table"
printf 'D LONG RAW\nE LONG VARCHAR\nF not null DATE\nG not\n"q c" CHAR(3\nH NUMBER(7,\n' > "$out/long-and-open"
python3 -c "import sys; sys.stdout.write('n' * 136 + ' INT\n')" > "$out/long-name"
python3 -c "import sys; sys.stdout.write('A INT' + ' ' * 2041 + 'B X DATE\n' + '\n' * 3000 + 'C INT')" > "$out/look-ahead"
printf "'unterminated INT\n\x7f\xff\x0b NUMBER(1,2)\n" > "$out/odd-bytes"
printf 'ab' > "$out/short"
echo "$(ls "$out" | wc -l) inputs in $out"
