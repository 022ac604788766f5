#!/usr/bin/env bash
# The full store scan (live and deleted passes into the result model) beside
# readpst and lspst, in one run: for each real store (and any further *.pst
# given), RUNS runs (default 200) of whole commands, process start included:
#   ours:    "mailprobe scan FILE";
#   readpst: "readpst -D -S -o DIR FILE", DIR on tmpfs;
#   lspst:   "lspst FILE".
# Prints seconds per run, messages per second (the messages our scan
# stores), the ratios and peak memory (KiB).
# Usage: bench/pst-scan-bench.sh [BUILD_DIR] [RUNS] [FILE...]   (default
# build/release, configured with -DCORVESSA_TESTS=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
runs=${2:-200}
shift $(( $# > 2 ? 2 : $# )) || true
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
command -v readpst >/dev/null && command -v lspst >/dev/null || { echo "missing pst-utils" >&2; exit 1; }
real=$here/../../shared/fixtures/real/mail
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
files=("$real"/sample1.pst "$real"/sample2.pst "$real"/dist-list.pst "$@")
work=$(mktemp -d /dev/shm/pst-scan-bench.XXXXXX)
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
readpst_run() { rm -rf "$work/out"; mkdir -p "$work/out"; readpst -q -D -S -o "$work/out" "$1"; }
printf 'file\tmessages\tours s/run\treadpst s/run\tlspst s/run\tours/readpst\tours/lspst\tours msg/s\treadpst msg/s\tlspst msg/s\tours KiB\treadpst KiB\tlspst KiB\n'
for f in "${files[@]}"; do
  name=$(basename "$f")
  n=$("$mailprobe" scan "$f" | awk -F'\t' '$1 == "total" { print $2 + $3 }')
  ours=$(many "$mailprobe" scan "$f")
  rp=$(many readpst_run "$f")
  ls=$(many lspst "$f")
  rate() { awk -v n="$n" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  mkdir -p "$work/out"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$ours" "$rp" "$ls" \
    "$(ratio "$ours" "$rp")" "$(ratio "$ours" "$ls")" "$(rate "$ours")" "$(rate "$rp")" "$(rate "$ls")" \
    "$(peak "$mailprobe" scan "$f")" "$(rm -rf "$work/out"; mkdir -p "$work/out"; peak readpst -q -D -S -o "$work/out" "$f")" \
    "$(peak lspst "$f")"
done
