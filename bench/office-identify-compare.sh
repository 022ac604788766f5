#!/usr/bin/env bash
# fsprobe identify beside fidentify over the same 2,000 Office and PDF files:
# copies of the documents LibreOffice writes for the tests (Word, Excel and
# PowerPoint files of both formats, the re-packed zip-based ones) and a PDF
# it writes here, each padded to whole sectors. Prints both times (best of
# three) and the rate ratio, and how often the two name the same type.
# Usage: bench/office-identify-compare.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
command -v fidentify >/dev/null || { echo "fidentify (testdisk) missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs=$build/test-fixtures/office
sh "$here/testsupport/scripts/make_office_fixtures.sh" "$docs"
printf 'A page of text for the PDF.\n' > "$work/page.txt"
(cd "$work" && HOME="$work" soffice -env:UserInstallation=file://"$work"/profile --headless --convert-to pdf page.txt \
  >/dev/null 2>&1)
sources=("$docs"/letter.doc "$docs"/mid.xls "$docs"/slides.ppt "$docs"/letter.docx "$docs"/sheet.xlsx
  "$docs"/slides.pptx "$docs"/hint.docx "$docs"/hint.xlsx "$docs"/hint.pptx "$work/page.pdf")
mkdir -p "$work/files"
for i in $(seq 0 1999); do
  src=${sources[$((i % ${#sources[@]}))]}
  dst=$work/files/f$i.${src##*.}
  cp "$src" "$dst"
  size=$(stat -c %s "$dst")
  truncate -s $(((size + 511) / 512 * 512)) "$dst"
done
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
t_ours=$(best_of_three "$fsprobe" identify "$work"/files/*)
t_peer=$(best_of_three fidentify "$work"/files)
echo "fsprobe identify: $t_ours s, fidentify: $t_peer s for 2000 files"
echo "rate ratio (fsprobe / fidentify): $(echo "scale=2; $t_peer / $t_ours" | bc -l)"
"$fsprobe" identify "$work"/files/* | awk -F'\t' '{ print $1 "\t" $3 }' | sort > "$work/ours"
fidentify "$work"/files | sed -n 's/^\(.*\): \([^ ]*\)$/\1\t\2/p' | sort > "$work/peer"
join -t "$(printf '\t')" "$work/ours" "$work/peer" | awk -F'\t' '
  { t = tolower($2); sub(/^\./, "", t); if (t == $3) same++; else { other[$2 " / " $3]++ } }
  END { printf "same type: %d of %d\n", same, NR; for (k in other) printf "  ours / fidentify %s: %d\n", k, other[k] }'
