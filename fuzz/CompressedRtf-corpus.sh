#!/bin/bash
# Makes the corpus of the CompressedRtf fuzz target: the format description's
# example body, a stored body, a cut body and RTF documents (tables, hex and
# Unicode characters, encapsulated HTML).
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/CompressedRtf"
rm -rf "$out"
mkdir -p "$out"
printf '\x2d\x00\x00\x00\x2b\x00\x00\x00\x4c\x5a\x46\x75\xf1\xc5\xc7\xa7\x03\x00\x0a\x00\x72\x63\x70\x67\x31\x32\x35\x42\x32\x0a\xf3\x20\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64\x7d\x0a\x80\x0f\xa0' > "$out/example.lzfu"
head -c 30 "$out/example.lzfu" > "$out/cut.lzfu"
printf '\x11\x00\x00\x00\x05\x00\x00\x00MELA\x00\x00\x00\x00{\\rtf1 x}' > "$out/stored.mela"
printf '{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\pard Ol\\'"'"'e1 \\u8364?\\par\\uc2\\u26085??\\tab}' > "$out/text.rtf"
printf '{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <p>}\\htmlrtf {\\htmlrtf0 Hi}\\htmlrtf0  there}' > "$out/html.rtf"
echo "$(ls "$out" | wc -l) inputs in $out"
