#!/bin/bash
# Makes the corpus of the SectorRowText fuzz target: Shift-JIS text written
# by iconv (a lead byte at a row's end among them), ASCII, UTF-16 text and
# random sector bytes, each behind the three choice bytes.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/SectorRowText
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
printf '\346\227\245\346\234\254\350\252\236\343\201\256\343\203\206\343\202\255\343\202\271\343\203\210' | iconv -f UTF-8 -t CP932 > sjis
printf '\346\227\245\346\234\254\350\252\236\343\201\256\343\203\206\343\202\255\343\202\271\343\203\210' | iconv -f UTF-8 -t UTF-16LE > wide
head -c 512 /dev/urandom > random
printf 'ABCDEFGHIJKLMNO' > ascii
i=0
for choice in '\000\000\000' '\001\000\000' '\002\000\000' '\001\001\200' '\004\003\020' '\002\007\000'; do
  for f in sjis wide random ascii; do
    { printf "$choice"; cat ascii "$f" ascii "$f"; } > "$out/$i-$f"
    i=$((i + 1))
  done
done
echo "$(ls "$out" | wc -l) inputs in $out"
