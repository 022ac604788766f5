#!/usr/bin/env bash
# The Outlook Express 5/6 walks beside undbx, measured in one run: a folder
# file of about SIZE_MB (default 100) written by testsupport/make-dbx.py,
# scanned by "mailprobe scan" (tree walk, deleted chain, freed blocks) and
# by "mailprobe scan --raw" (block scan), against undbx extracting the same
# file into a folder on tmpfs (/dev/shm). Prints seconds, messages per
# second and peak memory (KiB) of each.
# Usage: bench/dbx-bench.sh [BUILD_DIR] [SIZE_MB] [LINES]   (default
# build/release, configured with -DCORVESSA_TESTS=ON so that mailprobe is
# built there; LINES filler lines per message, default 600: 120 gives about
# 20,000 messages in 100 MB).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
size=${2:-100}
lines=${3:-600}
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
command -v undbx >/dev/null || { echo "missing undbx" >&2; exit 1; }
work=$(mktemp -d /dev/shm/dbx-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$here/testsupport/make-dbx.py" "$work/big.dbx" big="$size" lines="$lines"
messages=$(wc -l < "$work/big.dbx.tsv")
bytes=$(stat -c %s "$work/big.dbx")
run() {
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>/dev/null
  read -r secs kib < "$work/time"
  local found
  found=$(grep -c "^[0-9]" "$work/out" || true)
  python3 - "$name" "$secs" "$kib" "$messages" "$bytes" "$found" <<'PY'
import sys
name, secs, kib, messages, size = sys.argv[1], float(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
found = sys.argv[6]
secs = max(secs, 0.001)
print(f"{name}\t{found} found\t{secs:.2f} s\t{messages / secs:.0f} messages/s\t{size / secs / 1e6:.0f} MB/s\t{kib} KiB peak")
PY
}
run "mailprobe scan" "$mailprobe" scan "$work/big.dbx"
run "mailprobe scan --raw" "$mailprobe" scan "$work/big.dbx" --raw
mkdir "$work/undbx"
run "undbx" undbx "$work/big.dbx" "$work/undbx"
echo "undbx extracted $(find "$work/undbx" -type f | wc -l) files of $messages messages"
