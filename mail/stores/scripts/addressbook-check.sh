#!/bin/bash
# The address books of make-address-books.py as host files and in a FAT
# image (mkfs.fat and mcopy): "mailprobe addressbook" must print what the
# book lists, as comma-separated text that Python's csv module reads back
# into the expected rows. Prints "addressbook-ok" when every book matches.
set -e
mailprobe=$1
fsprobe=$2
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-address-books.py" "$tmp"
img=$tmp/books.img
mkfs.fat -C -F 16 "$img" 16384 >/dev/null
mcopy -i "$img" "$tmp/book.wab" ::BOOK.WAB
mcopy -i "$img" "$tmp/book.na2" ::BOOK.NA2
mcopy -i "$img" "$tmp/address.txt" ::ADDRESS.TXT
"$fsprobe" ls "$img" > "$tmp/ls.txt"
for f in book.wab book.na2 address.txt; do
  "$mailprobe" addressbook "$tmp/$f" > "$tmp/$f.host.csv" 2>/dev/null
  upper=$(echo "$f" | tr a-z A-Z)
  id=$(awk -F'\t' -v n="$upper" '$5 ~ n"$" {print $1}' "$tmp/ls.txt" | head -1)
  "$mailprobe" addressbook "$img" "$id" > "$tmp/$f.image.csv" 2>/dev/null
done
python3 - "$tmp" <<'PY'
import csv, sys
tmp = sys.argv[1]
bad = 0
for f in ('book.wab', 'book.na2', 'address.txt'):
    want = [l.rstrip('\n').split('\t') for l in open(f'{tmp}/{f}.expect.tsv', encoding='utf-8') if l.strip()]
    for where in ('host', 'image'):
        got = list(csv.reader(open(f'{tmp}/{f}.{where}.csv', newline='', encoding='cp932')))
        if got != want:
            bad += 1
            print(f, where, got, want)
if not bad:
    print('addressbook-ok')
PY
