#!/bin/bash
# Makes the corpus of the PreviewRender fuzz target from the preview's
# fixture folder (pictures of every drawn kind, PNG and TIFF layouts, MPEG
# videos, the odd cases) and LibreOffice's Office documents, each kept
# below 64 KB.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/PreviewRender
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$here/../preview/ui/test/make_preview_fixtures.sh" "$work/fixtures"
mkdir -p "$out"
for f in "$work"/fixtures/*.*; do
    [ "$(stat -c %s "$f")" -le 65536 ] && cp "$f" "$out/$(basename "$f" | tr 'A-Z' 'a-z')"
done
# Cut copies: the decoders meet the end of the record mid-picture.
for f in png8.png tlzw.tif ttile.tif m1v.m1v mpg.mpg psd.psd; do
    head -c $(( $(stat -c %s "$out/$f") / 2 )) "$out/$f" > "$out/cut-$f"
done
office=${OFFICE_FIXTURES:-}
if [ -n "$office" ]; then
    for f in letter.doc sheet.xls slides.ppt letter.docx; do
        [ -f "$office/$f" ] && [ "$(stat -c %s "$office/$f")" -le 65536 ] && cp "$office/$f" "$out/"
    done
fi
exit 0
