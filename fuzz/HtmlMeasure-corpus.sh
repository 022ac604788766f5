#!/bin/bash
# Makes the corpus of the HtmlMeasure fuzz target: pages of the system's
# documentation cut to 3,000 bytes, pages with Japanese titles in four
# encodings, a page without an end tag and one with a run-on title.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/HtmlMeasure"
mkdir -p "$out"
i=0
for f in $(find /usr/share/doc -type f -name '*.html' -size -40k | sort | head -4); do
  head -c 3000 "$f" > "$out/doc$i.html"; i=$((i + 1))
done
page='<html><head><title>日本語のソフト: a/b</title></head><body>x</body></html>'
for e in UTF-8 SHIFT_JIS EUC-JP ISO-2022-JP; do
  printf '%s\r\n' "$page" | iconv -f UTF-8 -t $e > "$out/title-$e.html"
done
printf '<!-- note -->\n<p>no end' > "$out/no-end.html"
python3 -c "print('<html><title>' + 'a ' * 200 + '</title></html>')" > "$out/long-title.html"
