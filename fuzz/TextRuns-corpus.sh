#!/bin/bash
# Makes the corpus of the TextRuns fuzz target: UTF-16LE text that iconv
# wrote from Japanese, Chinese, Korean and English lines, 8-bit text and
# mixed bytes, each behind the two option bytes (code page and classes,
# minimum run).
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/TextRuns
mkdir -p "$out"
seed() { # name, option byte, min-run byte, then the bytes on stdin
    { printf "\\x$2\\x$3"; cat; } > "$out/$1"
}
printf '吾輩は猫である。\n名前はまだ無い。\n' | iconv -f UTF-8 -t UTF-16LE | seed japanese-932 00 02
printf '春眠不觉晓\n处处闻啼鸟\n' | iconv -f UTF-8 -t UTF-16LE | seed chinese-936 01 02
printf '대한민국 國漢文 ㄱㄴㄷ\n' | iconv -f UTF-8 -t UTF-16LE | seed korean-949-all 3a 01
printf '대한민국 國漢文 ㄱㄴㄷ\n' | iconv -f UTF-8 -t UTF-16LE | seed korean-949-none 02 00
printf '床前明月光\n' | iconv -f UTF-8 -t UTF-16LE | seed chinese-950 03 02
printf 'The quick brown fox\tjumps\r\nover the lazy dog\n' | iconv -f UTF-8 -t UTF-16LE | seed english-1252 04 03
printf 'plain 8-bit text\x01\x02 and more\xff\xfe text' | seed eight-bit 04 09
{ printf '\xff\xfe'; printf 'ab' | iconv -f UTF-8 -t UTF-16LE; printf '\x00\x00\x01\xd8\x41'; } | seed mixed 00 00
