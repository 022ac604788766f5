#!/usr/bin/env bash
# The mail recognisers beside their peers, measured in one run:
#  1. the dot-terminated message search (MailMeasureBench) against cat and
#     grep -c of 1 GiB of such messages (page cache warm);
#  2. fsprobe identify against fidentify over the same 5,000 mail and
#     database files (messages by Python's email library, Eudora and
#     Thunderbird mailboxes by its mailbox library, dBASE tables by
#     python3-dbf).
# Usage: bench/mail-bench.sh [BUILD_DIR]   (default build/release, configured
# with -DCORVESSA_TESTS=ON so that fsprobe is built there too).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
bench=$build/bench/MailMeasureBench
fsprobe=$build/tools/fsprobe/fsprobe
for tool in "$bench" "$fsprobe"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
command -v fidentify >/dev/null || { echo "fidentify (testdisk) missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

echo "== dot-terminated message search against cat and grep -c over 1 GiB"
mkdir -p "$work/bmf"
/usr/bin/python3 - "$work/bmf" <<'PY'
import sys
line = b"Line of the body of a message, as long as most lines of mail are written.\r\n"
body = b"Subject: benchmark\r\nFrom: a@example.com\r\n\r\n" + line * (8 * 1024 * 1024 // len(line)) + b"\r\n.\r\n"
for i in range(128):
    open("%s/%03d.bmf" % (sys.argv[1], i), "wb").write(body)
PY
cat "$work"/bmf/* > /dev/null
t_cat=$(best_of_three sh -c "cat '$work'/bmf/* > /dev/null")
t_grep=$(best_of_three sh -c "grep -c -P '^\.\r\$' '$work'/bmf/* > /dev/null")
mib=$(du -m -c "$work"/bmf/* | tail -1 | cut -f1)
"$bench" --benchmark_filter=BmfTerminatorSearch --benchmark_format=json --benchmark_out="$work/bmf.json" >/dev/null
ours=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['benchmarks'][0]; print(r['bytes_per_second'] / 1048576)" "$work/bmf.json")
cat_rate=$(echo "$mib / $t_cat" | bc -l)
grep_rate=$(echo "$mib / $t_grep" | bc -l)
printf "MiB/s: search %.0f, cat %.0f, grep -c %.0f; search/cat %.2f, search/grep %.2f\n" \
  "$ours" "$cat_rate" "$grep_rate" "$(echo "$ours / $cat_rate" | bc -l)" "$(echo "$ours / $grep_rate" | bc -l)"
"$bench" --benchmark_filter=MailboxMeasure | grep -E "^BM_" || true
rm -rf "$work/bmf"

echo "== fsprobe identify against fidentify over the same 5,000 files"
mkdir -p "$work/files"
/usr/bin/python3 -W ignore - "$work/files" "$here/testsupport/scripts/make_mailbox.py" <<'PY'
import email.message, os, subprocess, sys
out, make = sys.argv[1], sys.argv[2]
import dbf
for i in range(2000):
    m = email.message.EmailMessage()
    m['From'] = 'a%d@example.com' % i
    m['To'] = 'b@example.com'
    m['Subject'] = 'Message %d' % i
    m.set_content('Body %d\n' % i * (i % 50 + 1))
    open(os.path.join(out, 'm%04d.eml' % i), 'wb').write(m.as_bytes())
for i in range(1000):
    t = dbf.Table(os.path.join(out, 't%04d.dbf' % i), 'name C(%d); n N(5,0)' % (5 + i % 40), dbf_type='db3')
    t.open(mode=dbf.READ_WRITE)
    for _ in range(1 + i % 20):
        t.append()
    t.close()
for i in range(1000):
    subprocess.check_call(['python3', make, os.path.join(out, 'e%04d.mbx' % i), '???@??? Mon Jan 01 10:00:00 2024', str(1 + i % 4)])
    subprocess.check_call(['python3', make, os.path.join(out, 'n%04d.mbx' % i), '- Mon Jan 01 10:00:00 2024', str(1 + i % 4)])
PY
(cd "$work/files" && ls) | sed "s|^|$work/files/|" > "$work/list"
n=$(wc -l < "$work/list")
peer=$(best_of_three sh -c "xargs -a '$work/list' fidentify")
ours=$(best_of_three sh -c "xargs -a '$work/list' '$fsprobe' identify")
echo "files: $n"
echo "fidentify: $(echo "$n / $peer" | bc -l | xargs printf '%.0f') files/s"
echo "fsprobe identify: $(echo "$n / $ours" | bc -l | xargs printf '%.0f') files/s"
echo "ratio (fsprobe rate / fidentify rate): $(echo "$peer / $ours" | bc -l | xargs printf '%.2f')"
