#!/usr/bin/env bash
# The e-mail screen's list over 100,000 records (MailListBench: SetView(0)
# and SetView(0) plus a sort by each column) beside coreutils sort of the
# same cell texts written as TAB lines, one sort per column (numeric for
# the size). Best of three runs of sort; the benchmark's own repetitions.
# Usage: bench/mail-list-bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/MailListBench
[ -x "$bench" ] || { echo "missing $bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# A memory cap keeps a runaway run from the shared machine.
ulimit -v 12000000
MAIL_LIST_BENCH_TSV=$work/cells.tsv "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_mean|_median' | tee "$work/ours"
lines=$(wc -l < "$work/cells.tsv")
best() {
  local b=
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N)
    "$@" > /dev/null
    e=$(date +%s.%N)
    t=$(echo "($e - $s) * 1000" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
echo "coreutils sort of $lines TAB lines (ms, best of three):"
i=0
for column in sender subject size date; do
  i=$((i + 1))
  key="-k$i,$i"
  [ $column = size ] && key="-k$i,${i}n"
  t=$(LC_ALL=C best sort -t "$(printf '\t')" -s $key "$work/cells.tsv")
  printf "  %-8s %.1f\n" "$column" "$t"
done
