#!/bin/bash
# Makes the corpus of the ArjMeasure fuzz target: archives by arj (several
# members, an archive comment), cut and spoiled copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/ArjMeasure"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
seq 1 3000 > a.txt && head -c 2000 /dev/urandom > b.bin && echo c > c.txt
arj a -y one.arj a.txt >/dev/null
arj a -y several.arj a.txt b.bin c.txt >/dev/null
printf 'archive comment\n' > comment.txt
arj c -y several.arj -z"$work/comment.txt" >/dev/null || true
cp one.arj several.arj "$out/"
head -c 100 several.arj > "$out/cut.arj"
python3 -c "import sys; b=bytearray(open('several.arj','rb').read()); b[10]^=1; open(sys.argv[1],'wb').write(b)" "$out/bad-crc.arj"
