#!/bin/bash
# Makes the corpora of the HtmlDocument and HtmlText fuzz targets: the heads
# of pages from debian-reference-en/-ja and python3.11-doc (the Japanese
# page also in EUC-JP and ISO-2022-JP), and markup at the parser's limits.
set -e
here=$(cd "$(dirname "$0")" && pwd)
doc=$here/corpus/HtmlDocument
text=$here/corpus/HtmlText
rm -rf "$doc" "$text"
mkdir -p "$doc" "$text"
page() { { printf '%b' "$1"; head -c 6000 "$2"; } > "$3"; }
page '\x00' /usr/share/debian-reference/ch02.en.html "$doc/debref-ch02"
page '\x00' /usr/share/debian-reference/apa.ja.html "$doc/debref-apa-ja"
iconv -c -f UTF-8 -t EUC-JP /usr/share/debian-reference/apa.ja.html | head -c 6000 > "$text/apa-eucjp"
iconv -c -f UTF-8 -t ISO-2022-JP /usr/share/debian-reference/apa.ja.html | head -c 6000 > "$text/apa-jis"
page '\x00' /usr/share/doc/python3.11/html/library/functions.html "$doc/python-functions"
page '\x00' /usr/share/doc/python3.11/html/genindex-A.html "$doc/python-genindex-A"
page '\x01' /usr/share/doc/python3.11/html/about.html "$doc/about-as-text"
cp "$doc/debref-ch02" "$doc/python-functions" "$text/"
python3 - "$doc" "$text" <<'PY'
import sys
doc, text = sys.argv[1], sys.argv[2]
def w(d, name, data):
    open(f"{d}/{name}", "wb").write(data)
w(doc, "nested-tables", b"\0" + b"<table><tr><td>" * 200 + b"x")
w(doc, "nested-lists", b"\0" + b"<ul><li>" * 150 + b"y" + b"</ul>" * 20)
w(doc, "nested-blocks", b"\0" + (b"<div align=right><pre><blockquote>" * 70) + b"z")
w(doc, "floats", b"\0" + b"<img src=a.gif align=right>" * 30 + b"<img align=left src=b.gif")
w(doc, "unterminated", b"\0<script>x<!-- y <title>t <style> <a href='u <select><option>a<textarea>b <table><tr><td")
w(doc, "forms", b"\0<form action=x><input type=image src=i.gif><input size=99999999><select><option selected>a</select></form>")
w(doc, "spans", b"\0<table border=3 width=50%><tr><td colspan=0 rowspan=99999 width=120% nowrap>a<th colspan=2147483647>b</table>")
w(doc, "tabs-pre", b"\0<pre>a\tbb\tccc\r\n\td</pre></pre></pre><p class=x>")
w(text, "entities", b"&amp;lt; &#65 x &#x41; &#0; &# &#999999999999; &nbsp &copy;\nhttp://h/a/b/p.htm?q")
w(text, "references", b"&rarr;&alpha;&apos;&AMP;&NotEqualTilde;&CounterClockwiseContourIntegral;&#128512;&#x1F600;"
  b"&#xD800;&#150;&#-5;&#x110000;&#12354;&hearts;&" + b"a" * 40 + b";&;")
w(doc, "definitions-loose", b"\0<dl><dt>t<dd>d&rarr;</dl><ul>loose<ul><li>n</ul><li>i</ul>"
  b"<table>before<tr><td>c</td>gap<form action=f></form><tr>mid</table><ol>x</ol>")
w(text, "urls", b"../../x.gif\nfile://C:\\dir\\p.htm\n#f\n#12\nRed\nLightGrey")
w(text, "long-url", b"/" + b"a" * 3000 + b"\nhttp://host/" + b"d/" * 600)
w(text, "utf8", "日本語のテキスト &amp; ｶﾅ\nhttp://host/ページ".encode("utf-8"))
PY
echo "$(ls "$doc" | wc -l) pages in $doc, $(ls "$text" | wc -l) texts in $text"
