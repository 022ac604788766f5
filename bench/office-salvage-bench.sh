#!/bin/bash
# The raw salvage of a damaged Word file and of a damaged presentation (100 MB
# each, WordPptSalvageBench, outputs on tmpfs) against cat of the same bytes:
# RUNS (default 5) runs of the three in turn, one median each, and the speed
# against cat.
# OLD=path of another WordPptSalvageBench adds its figures to the same runs.
# Needs a release build (BUILD, default build/release).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
runs=${RUNS:-5}
export CORVESSA_BENCH_DIR=${CORVESSA_BENCH_DIR:-/dev/shm/corvessa-salvage-bench}
mkdir -p "$CORVESSA_BENCH_DIR"
binaries=("$build/bench/WordPptSalvageBench")
[ -n "${OLD:-}" ] && binaries+=("$OLD")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((r = 0; r < runs; r++)); do
  for b in "${binaries[@]}"; do
    "$b" --benchmark_filter='BM_Cat|BM_WordSalvage|BM_PowerPointSalvage' --benchmark_format=csv 2>/dev/null |
      awk -F, -v who="$b" '/^"BM_/ { gsub(/"/, "", $1); print who "\t" $1 "\t" $3 }' >> "$out"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { # binary benchmark: the median of its real times
  awk -F'\t' -v who="$1" -v k="$2" '$1 == who && $2 == k { print $3 }' "$out" | sort -g |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for b in "${binaries[@]}"; do
  cat_ms=$(median "$b" BM_Cat/real_time)
  echo "$b"
  echo "  cat $cat_ms ms"
  for k in BM_WordSalvage/real_time BM_PowerPointSalvage/real_time; do
    ms=$(median "$b" "$k")
    echo "  ${k%/real_time} $ms ms, $(awk -v c="$cat_ms" -v m="$ms" 'BEGIN { printf "%.2f", c / m }')x cat"
  done
done
