#!/usr/bin/env bash
# The personal-folder store reader beside pffinfo and pffexport, in one run:
# for each real store (and any further *.pst given), RUNS runs (default 200)
# of whole commands, process start included:
#   load:  "mailprobe pst FILE --load" (open, block index, node tree, free-page
#          scan) against pffinfo FILE;
#   items: "mailprobe pst FILE" (every node read with its attachments,
#          decoded) against pffexport -m all into a folder on tmpfs.
# Prints seconds per run, items per second, the ratio and peak memory (KiB).
# bench/PstReadBench gives the same two steps in process.
# Usage: bench/pst-bench.sh [BUILD_DIR] [RUNS] [FILE...]   (default
# build/release, configured with -DCORVESSA_TESTS=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
runs=${2:-200}
shift $(( $# > 2 ? 2 : $# )) || true
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
command -v pffinfo >/dev/null && command -v pffexport >/dev/null || { echo "missing pff-tools" >&2; exit 1; }
real=$here/../../shared/fixtures/real/mail
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
files=("$real"/sample1.pst "$real"/sample2.pst "$real"/dist-list.pst "$@")
work=$(mktemp -d /dev/shm/pst-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
many() {
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; ++i)); do "$@" > /dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  echo "$start $end" | awk -v n="$runs" '{ printf "%.6f", ($2 - $1) / n }'
}
peak() {
  /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null 2>&1 || true
  tail -n 1 "$work/time"
}
printf 'file\tstep\tours s/run\tpeer s/run\tratio ours/peer\titems\tours items/s\tpeer items/s\tours KiB\tpeer KiB\n'
for f in "${files[@]}"; do
  name=$(basename "$f")
  items=$("$mailprobe" pst "$f" | grep -c '^node' || true)
  ours=$(many "$mailprobe" pst "$f" --load)
  peer=$(many pffinfo "$f")
  printf '%s\tload\t%s\t%s\t%s\t%s\t\t\t%s\t%s\n' "$name" "$ours" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')" "$items" \
    "$(peak "$mailprobe" pst "$f" --load)" "$(peak pffinfo "$f")"
  ours=$(many "$mailprobe" pst "$f")
  exporter() { rm -rf "$work/export"; pffexport -q -m all -t "$work/export" "$f"; }
  peer=$(many exporter)
  printf '%s\titems\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$ours" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')" "$items" \
    "$(awk -v n="$items" -v s="$ours" 'BEGIN { printf "%.0f", n / s }')" \
    "$(awk -v n="$items" -v s="$peer" 'BEGIN { printf "%.0f", n / s }')" \
    "$(peak "$mailprobe" pst "$f")" "$(rm -rf "$work/export"; peak pffexport -q -m all -t "$work/export" "$f")"
done
