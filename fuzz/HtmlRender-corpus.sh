#!/bin/bash
# Makes the corpus of the HtmlRender fuzz target: the HtmlDocument pages
# (their first byte replaced by a window width) and layouts at the limits.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/HtmlRender
rm -rf "$out"
mkdir -p "$out"
for f in "$here"/corpus/HtmlDocument/*; do
  { printf '\x20\x03'; tail -c +2 "$f"; } > "$out/$(basename "$f")-800"
  { printf '\x00\x00'; tail -c +2 "$f"; } > "$out/$(basename "$f")-0"
done
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def w(name, width, data):
    open(f"{out}/{name}", "wb").write(bytes([width & 255, width >> 8]) + data)
w("huge-table", 400, b"<table width=99999999 height=99999999 border=9><tr><td width=99999999>a<td rowspan=99>b</table>")
w("huge-border", 800, b'<table border="99999999" cellspacing=99999999 cellpadding=99999999><tr><td>x</table>')
w("five-nested", 800, b"<table><tr><td>" * 5 + b"deep words here" + b"</td></tr></table>" * 5)
w("spans", 300, b"<table border=1><tr><td rowspan=3 colspan=3>a<td>b<tr><td colspan=1000>c<tr><td>d</table>")
w("floats-clear", 200, b"<img src=a.gif align=left width=150 height=90>" * 4 + b"x " * 50 + b"<br clear=all>y" +
  b"<table align=right width=180><tr><td>f</table>" + b"z " * 40)
w("justify", 120, b"<p align=justify>" + b"ab cdef g " * 60 + b"</p><center>" + b"W" * 300 + b"</center>")
w("fixed-columns", 30, b"<table>" + b"<tr>" + b"<td width=3000>WWWW</td>" * 12 + b"</table>")
w("rules", 1, b"<hr><hr width=50%><ul><li>a<ol><li>b<li>c</ol></ul><pre>\ta\tb</pre>")
w("links-selection", 640, b"<a href=x>one two</a><br><a href=y><img src=p.gif width=40 height=40></a>"
  b"<table><tr><td><a href=z>cell</a><td>more</table>")
PY
echo "$(ls "$out" | wc -l) inputs in $out"
