#!/bin/bash
# LoadHtml against xmllint --html --noout on the same pages: python3.11-doc's
# genindex-all.html and a page of about 1 MB made of debian-reference
# chapters. Run from a release build: bench/html-load-compare.sh build/release
set -e
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
index=/usr/share/doc/python3.11/html/genindex-all.html
big=$tmp/debref-1mb.html
: > "$big"
for f in /usr/share/debian-reference/ch*.en.html; do
  cat "$f" >> "$big"
  [ "$(stat -c %s "$big")" -ge 1048576 ] && break
done
head -c 1048576 "$big" > "$big.tmp" && mv "$big.tmp" "$big"
export CORVESSA_HTML_PAGES="$index:$big"
"$build/bench/HtmlLoadBench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
for f in "$index" "$big"; do
  start=$(date +%s.%N)
  for i in 1 2 3 4 5 6 7 8 9 10; do xmllint --html --noout "$f" 2>/dev/null || true; done
  end=$(date +%s.%N)
  echo "xmllint --html --noout $(basename "$f"): $(echo "($end - $start) * 100" | bc -l | cut -c1-7) ms per run ($(stat -c %s "$f") bytes)"
done
