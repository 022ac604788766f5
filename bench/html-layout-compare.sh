#!/bin/bash
# HtmlLayoutBench against w3m -dump -cols 100 on the same 1 MB page made of
# debian-reference chapters (as html-load-compare.sh makes it).
# Run from a release build: bench/html-layout-compare.sh build/release
set -e
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
big=$tmp/debref-1mb.html
: > "$big"
for f in /usr/share/debian-reference/ch*.en.html; do
  cat "$f" >> "$big"
  [ "$(stat -c %s "$big")" -ge 1048576 ] && break
done
head -c 1048576 "$big" > "$big.tmp" && mv "$big.tmp" "$big"
export CORVESSA_HTML_PAGE="$big"
"$build/bench/HtmlLayoutBench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
start=$(date +%s.%N)
for i in 1 2 3 4 5; do w3m -dump -cols 100 -T text/html "$big" > /dev/null; done
end=$(date +%s.%N)
echo "w3m -dump -cols 100: $(echo "($end - $start) * 200" | bc -l | cut -c1-7) ms per run ($(stat -c %s "$big") bytes)"
