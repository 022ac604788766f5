#!/bin/bash
# Paint times of the FAT map (200 x 60 cells with a chain marked: the same
# page again, a new page each paint) and of the sector pane (1920 x 1080:
# full paint, Page Down, and xxd of the same bytes), each the median of RUNS
# runs (default 3) of the benchmark's time per iteration. With OLD set to
# another build folder, its binaries run in turn with these (BUILD, default
# build/release), so both are measured in the same sitting.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
runs=${RUNS:-3}
export QT_QPA_PLATFORM=offscreen
builds=("$build")
[ -n "${OLD:-}" ] && builds+=("$OLD")
declare -A times
for ((r = 0; r < runs; r++)); do
  for b in "${builds[@]}"; do
    out=$("$b/bench/FatMapBench" --benchmark_filter=Paint --benchmark_format=csv 2>/dev/null
          "$b/bench/SectorEditBench" --benchmark_filter='FullPaint|PageDown' --benchmark_format=csv 2>/dev/null)
    while IFS=, read -r name _ real _; do
      case "$name" in \"BM_*) times["$b ${name//\"/}"]+="$real " ;; esac
    done <<< "$out"
    # xxd of the pane's bytes, timed inside the sector pane benchmark.
    xxd=$(echo "$out" | awk -F, '/^name,/ && /xxd_ms/ { for (i = 1; i <= NF; i++) if ($i == "\"xxd_ms\"") c = i }
                                 /BM_FullPaint/ && c { print $c }')
    times["xxd"]+="$xxd "
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for key in "${!times[@]}"; do
  echo "$key: $(echo "${times[$key]}" | median) ms"
done | sort
