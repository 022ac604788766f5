#!/usr/bin/env bash
# Listing and recovering a personal-folder store as whole commands, beside
# readpst and pffexport, interleaved medians of RUNS (default 5) runs: for
# each real store, a big store built by "mailprobe make-pst 23 FILE
# MESSAGES" (BIG, default 20000 messages; 0 leaves it out) and any further
# *.pst given, "mailprobe list FILE", "mailprobe recover FILE DIR <every
# live message>", "readpst -D -S -o DIR FILE" and "pffexport -m all -t DIR
# FILE", DIR on tmpfs, readpst also with -j 0 (one process: its parallel
# jobs are slower here); and "mailprobe pst FILE" (the store reader alone)
# and "mailprobe words x" (process start) to show where the time goes.
# Prints seconds per message and readpst's time over ours (goal >= 2 for
# list plus recover); on the big store the whole commands are per message,
# process start being a small part of them.
# Usage: bench/pst-list-recover-bench.sh [BUILD_DIR] [FILE...]   (default
# build/release, configured with -DCORVESSA_TESTS=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
shift $(( $# > 1 ? 1 : $# )) || true
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
command -v readpst >/dev/null && command -v pffexport >/dev/null || { echo "missing pst-utils or pff-tools" >&2; exit 1; }
real=/work/shared/fixtures/real/mail
work=$(mktemp -d /dev/shm/pst-list-recover.XXXXXX)
trap 'rm -rf "$work"' EXIT
files=("$real"/sample1.pst "$real"/sample2.pst "$real"/dist-list.pst)
BIG=${BIG:-20000}
if [ "$BIG" -gt 0 ]; then
  "$mailprobe" make-pst 23 "$work/big-$BIG.pst" "$BIG" > /dev/null
  files+=("$work/big-$BIG.pst")
fi
files+=("$@")
RUNS=${RUNS:-5}
. "$here/bench/medians.sh"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'file\tmessages\tlist s\trecover s\treadpst s\treadpst -j 0 s\tpffexport s\treader alone s\tstart s\tms per message (list+recover, readpst, readpst -j 0)\treadpst/(list+recover)\treadpst -j 0/(list+recover)\n'
for f in "${files[@]}"; do
  n=$("$mailprobe" list "$f" 2> /dev/null | awk -F'\t' '$2 == "live"' | wc -l)
  [ "$n" -gt 0 ] || continue
  indexes=$(seq -s' ' 0 $((n - 1)))
  mapfile -t t < <(medians "'$mailprobe' list '$f'" \
    "rm -rf '$work/ours'; mkdir '$work/ours'; '$mailprobe' recover '$f' '$work/ours' $indexes" \
    "rm -rf '$work/rp'; mkdir '$work/rp'; readpst -q -D -S -o '$work/rp' '$f'" \
    "rm -rf '$work/pff.export' '$work/pff.recovered'; pffexport -q -m all -t '$work/pff' '$f'" \
    "'$mailprobe' pst '$f'" "'$mailprobe' words x" \
    "rm -rf '$work/rp'; mkdir '$work/rp'; readpst -q -j 0 -D -S -o '$work/rp' '$f'")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$f")" "$n" "${t[0]}" "${t[1]}" "${t[2]}" "${t[6]}" \
    "${t[3]}" "${t[4]}" "${t[5]}" \
    "$(awk -v n="$n" -v r="${t[2]}" -v j="${t[6]}" -v l="${t[0]}" -v s="${t[1]}" \
      'BEGIN { printf "%.3f, %.3f, %.3f", (l + s) * 1000 / n, r * 1000 / n, j * 1000 / n }')" \
    "$(awk -v r="${t[2]}" -v l="${t[0]}" -v s="${t[1]}" 'BEGIN { printf "%.2f", r / (l + s) }')" \
    "$(awk -v r="${t[6]}" -v l="${t[0]}" -v s="${t[1]}" 'BEGIN { printf "%.2f", r / (l + s) }')"
done
