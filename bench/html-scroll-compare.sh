#!/bin/bash
# HtmlScrollBench (one wheel notch with its paint, one resize relayout in an
# 800 x 600 view) against w3m -dump -cols 100 and -cols 150 of the same page,
# python3.11-doc's genindex-all.html. Run from a release build:
# bench/html-scroll-compare.sh build/release
set -e
build=${1:-build/release}
page=/usr/share/doc/python3.11/html/genindex-all.html
export CORVESSA_HTML_PAGE="$page"
"$build/bench/HtmlScrollBench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
for cols in 100 150; do
  start=$(date +%s.%N)
  for i in 1 2 3 4 5; do w3m -dump -cols $cols -T text/html "$page" > /dev/null; done
  end=$(date +%s.%N)
  echo "w3m -dump -cols $cols: $(echo "($end - $start) * 200" | bc -l | cut -c1-7) ms per run ($(stat -c %s "$page") bytes)"
done
