#!/bin/bash
# The words of `w3m -dump` found in order in `htmlprobe text`, page by page,
# over the HTML pages of /usr/share/doc the tests do not use; prints each
# page's share and how many pages match above 0.95.
# bench/html-w3m-words.sh [build/release] [list-file]
set -e
build=${1:-build/release}
probe=$build/tools/htmlprobe/htmlprobe
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$2" ]; then cp "$2" "$tmp/pages"; else
  find /usr/share/doc -type f -name '*.html' -size +2k -size -300k 2>/dev/null | grep -v 'debian-reference\|python3' | sort > "$tmp/pages"
fi
while read -r page; do
  # As the layout tests do: pictures carry no text here, and table cells
  # become paragraphs (w3m sets cells side by side and interleaves lines).
  perl -0pe 's/<img[^>]*>//gis; s/<\/?(table|tbody|thead|tfoot|tr|colgroup|col)\b[^>]*>//gis; s/<t[dh]\b[^>]*>/<p>/gis' "$page" |
    w3m -dump -cols 100 -O UTF-8 -T text/html > "$tmp/theirs" 2>/dev/null || true
  timeout 60 "$probe" text "$page" --width 800 > "$tmp/ours" 2>/dev/null || true
  python3 - "$page" "$tmp/theirs" "$tmp/ours" <<'PY'
import difflib, sys
def words(path):
    return open(path, encoding='utf-8', errors='replace').read().split()
theirs, ours = words(sys.argv[2]), words(sys.argv[3])
if not theirs:
    print("1.000\t" + sys.argv[1]); sys.exit()
m = difflib.SequenceMatcher(None, theirs, ours, autojunk=False)
same = sum(b.size for b in m.get_matching_blocks())
print("%.3f\t%s" % (same / len(theirs), sys.argv[1]))
PY
done < "$tmp/pages" | tee "$tmp/shares"
awk -F'\t' '{n++; if ($1 > 0.95) good++} END {printf "pages %d, above 0.95: %d (%.1f %%)\n", n, good, 100*good/n}' "$tmp/shares"
