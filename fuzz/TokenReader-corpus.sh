#!/bin/bash
# Makes the corpus of the TokenReader fuzz target: mail headers, quoted and
# long words, mixed line ends and NUL bytes, each behind its control byte.
set -e
out=$(cd "$(dirname "$0")" && pwd)/corpus/TokenReader
mkdir -p "$out"
printf '\x00Date: Mon, 3 Feb 2003 10:20:30 +0900\r\nFrom: "A B" <a@b>\r\n\r\n' > "$out/header"
printf '\x81Date: 12:30:45 "quoted text that never ends' > "$out/colon-quote"
printf '\x02AB\r\n\r\nC\n\rD\n\nE\r' > "$out/line-ends"
{ printf '\x03'; head -c 5000 /dev/zero | tr '\0' 'w'; printf ' next'; } > "$out/long-word"
printf '\x04\x00\x01\x02 a\x00b \xff\xfe "x\x00y" key_1/x: 7 ' > "$out/binary"
{ printf '\x05'; head -c 33000 /usr/share/common-licenses/GPL-3; } > "$out/two-buffers"
