#!/bin/bash
# Builds the fuzz preset (clang, libFuzzer) and runs every fuzz target of the
# build at once, one process per target, for a given time each. The corpora
# grow under build/fuzz-corpus/<target>/ (seeded from fuzz/corpus/<target>/),
# findings land in build/fuzz-findings/<target>/ (those of the run before
# move to <target>.previous/), logs in build/fuzz-logs/.
# Prints one line per target and exits non-zero on any finding.
#
#   tools/fuzz-all.sh [--time SECONDS] [--rss-limit MB] [--timeout SECONDS]
#                     [--jobs N] [--build-jobs N] [--only REGEX] [--no-build]
#
#   --time        time per target (default 600)
#   --rss-limit   memory limit of each process in MB (default 1500)
#   --timeout     limit for one input in seconds (default 10)
#   --jobs        targets run at the same time (default: all of them)
#   --build-jobs  parallel compile jobs (default 6)
#   --only        run only the targets whose name matches REGEX
#   --no-build    use the fuzz build as it stands
#
# Targets are the fuzz_* executables of build/fuzz, so a target added under
# fuzz/ joins without editing this script. Not part of CI: the ordinary build
# replays the checked-in corpora as tests.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
time_each=600
rss=1500
timeout=10
jobs=0
build_jobs=6
only=
build=1

usage() { sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case $1 in
    --time) time_each=$2; shift 2 ;;
    --rss-limit) rss=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build-jobs) build_jobs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    -h|--help) usage 0 ;;
    *) echo "fuzz-all: unknown option $1" >&2; usage ;;
  esac
done
for n in "$time_each" "$rss" "$timeout" "$jobs" "$build_jobs"; do
  case $n in ''|*[!0-9]*) echo "fuzz-all: not a number: $n" >&2; exit 2 ;; esac
done

cd "$root" || exit 2
bin=build/fuzz
if [ "$build" = 1 ]; then
  if [ ! -f "$bin/CMakeCache.txt" ]; then
    cmake --preset fuzz >/dev/null || { echo "fuzz-all: configure failed" >&2; exit 2; }
  fi
  cmake --build --preset fuzz -j"$build_jobs" >build/fuzz-build.log 2>&1 ||
    { echo "fuzz-all: build failed, see build/fuzz-build.log" >&2; tail -20 build/fuzz-build.log >&2; exit 2; }
fi

mapfile -t binaries < <(find "$bin" -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
targets=()
for b in "${binaries[@]}"; do
  name=$(basename "$b")
  name=${name#fuzz_}
  if [ -n "$only" ] && ! [[ $name =~ $only ]]; then
    continue
  fi
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-all: no fuzz targets found in $bin" >&2
  exit 2
fi
[ "$jobs" = 0 ] && jobs=${#targets[@]}

logs=build/fuzz-logs
# Undefined behaviour is a finding too, not a message.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$logs" build/fuzz-corpus build/fuzz-findings

# One target: the fuzzer's own output in its log, then its CPU time
# (user, system, wall seconds) and exit status.
run_one() {
  local name=$1 exe
  exe=$(find "$bin" -type f -name "fuzz_$name" -perm -u+x | head -1)
  local corpus=build/fuzz-corpus/$name findings=build/fuzz-findings/$name
  # The findings of the run before are kept beside, not counted again.
  if [ -n "$(ls -A "$findings" 2>/dev/null)" ]; then
    rm -rf "$findings.previous"
    mv "$findings" "$findings.previous"
  fi
  mkdir -p "$corpus" "$findings"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  local TIMEFORMAT='%U %S %R' status
  {
    time "$exe" -max_total_time="$time_each" -rss_limit_mb="$rss" -malloc_limit_mb="$rss" \
      -timeout="$timeout" -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1
    status=$?
  } 2>"$logs/$name.time"
  echo "$status" >"$logs/$name.status"
}

# Stopped early: the fuzzers go too (each is the child of its runner).
stop() {
  for p in $(jobs -p); do
    pkill -TERM -P "$p" 2>/dev/null
  done
  wait
  exit 130
}
trap stop INT TERM

echo "fuzz-all: ${#targets[@]} targets, ${time_each} s each, $jobs at a time, rss ${rss} MB, timeout ${timeout} s"
running=0
for name in "${targets[@]}"; do
  rm -f "$logs/$name.status" "$logs/$name.time"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
printf '%-18s %12s %8s %8s %7s %9s %s\n' target executions cov ft corpus cpu-s findings
for name in "${targets[@]}"; do
  log=$logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  corp=$(find "build/fuzz-corpus/$name" -type f | wc -l)
  read -r user sys _ <"$logs/$name.time" 2>/dev/null
  cpu=$(awk -v u="${user:-0}" -v s="${sys:-0}" 'BEGIN { printf "%.0f", u + s }')
  artifacts=$(find "build/fuzz-findings/$name" -type f ! -name 'slow-unit-*' | wc -l)
  status=$(cat "$logs/$name.status" 2>/dev/null || echo 1)
  n=$artifacts
  [ "$status" != 0 ] && [ "$n" = 0 ] && n=1
  what=$n
  if [ "$n" != 0 ]; then
    found=1
    what="$n ($(grep -m1 -oE '(ERROR: libFuzzer|SUMMARY: [A-Za-z]+): [a-z-]+' "$log" |
      sed -E 's/^(ERROR|SUMMARY): //') see $log)"
  fi
  printf '%-18s %12s %8s %8s %7s %9s %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corp" "$cpu" "$what"
done
exit "$found"
