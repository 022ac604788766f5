#!/bin/bash
# Makes the corpus of the BinHexUu fuzz target: files written by macutils'
# binhex (with the usual marker line) and by sharutils' uuencode.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/BinHexUu
mkdir -p "$out"
# The inputs of mended findings (crash-*, timeout-*) stay.
find "$out" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'timeout-*' -delete
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
printf 'AB' > ab
python3 -c "import sys; sys.stdout.buffer.write(b'A' * 300 + b'\x90' * 5 + bytes(range(256)))" > rle
head -c 2000 /dev/urandom > rnd
for f in ab rle rnd; do
  { printf '\001'; binhex -d "$f" | sed '1s/.*/(This file must be converted with BinHex 4.0)/'; } > "$out/hqx-$f"
  { printf '\001'; binhex -r "$f" | sed '1s/.*/(This file must be converted with BinHex 4.0)/'; } > "$out/hqx-r-$f"
  { printf '\000'; uuencode "$f" "$f.bin"; } > "$out/uu-$f"
done
echo "$(ls "$out" | wc -l) inputs in $out"
