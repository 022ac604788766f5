# Sourced by the bench scripts that time whole commands against their peers.
runs=${RUNS:-3}
# Wall time of each command line given: each runs once first, then RUNS
# rounds run them all in turn; one median per command, one line each. A
# function medians_before, when defined, runs untimed before every run of
# a command, with the command's number (from 0).
medians() {
  local c r i t0 t1
  local -a all=()
  i=0
  for c in "$@"; do
    ! declare -F medians_before > /dev/null || medians_before $i
    eval "$c" > /dev/null 2>&1 || true
    i=$((i + 1))
  done
  for ((r = 0; r < runs; r++)); do
    i=0
    for c in "$@"; do
      ! declare -F medians_before > /dev/null || medians_before $i
      t0=$(date +%s.%N)
      eval "$c" > /dev/null 2>&1 || true
      t1=$(date +%s.%N)
      all[i]+="$(echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}') "
      i=$((i + 1))
    done
  done
  for ((i = 0; i < $#; i++)); do
    echo ${all[i]} | tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
  done
}
