#!/usr/bin/env bash
# The wizard's mail task beside a peer, measured in one run: a 500 MB
# Thunderbird mailbox read by the scan page until the result page shows
# its list (mailprobe pages), against a Python script that lists the same
# mailbox with mailbox; then the latency of Cancel clicked two seconds into
# that scan. Two mailboxes: 50,000 messages of 10 KB (a Thunderbird scan
# stops after 20,000 live messages), and 19,000 of 26 KB (all read). Best
# of three runs each; the mailboxes are deleted at the end.
# Usage: bench/mail-task-bench.sh [BUILD_DIR] (default build/release, with
# mailprobe built).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

cat > "$work/list.py" <<'PY'
import mailbox, sys
for i, m in enumerate(mailbox.mbox(sys.argv[1], create=False)):
    print(i, m.get("From", ""), m.get("Subject", ""), m.get("X-Mozilla-Status", ""), len(m.get_payload()))
PY

best_of_three() {
  local best= start end t
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

for shape in "50000 150" "19000 390"; do
  set -- $shape
  python3 - "$work/big.mbox" "$1" "$2" <<'PY'
import sys
line = b"a line of the message body, as long as a mail line usually is...\r\n"
count, lines = int(sys.argv[2]), int(sys.argv[3])
with open(sys.argv[1], "wb") as out:
    for i in range(count):
        head = (b"From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: %s\r\nFrom: sender%d@example.jp\r\n"
                b"To: someone@example.jp\r\nSubject: message %d\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n\r\n"
                % (b"0008" if i % 7 == 0 else b"0001", i, i))
        out.write(head + line * lines + b"\r\n")
PY
  echo "mailbox: $(stat -c %s "$work/big.mbox") bytes, $1 messages"
  "$mailprobe" pages "$work/big.mbox" 2>/dev/null | grep -E "^(messages|rows)"
  ours=$(best_of_three "$mailprobe" pages "$work/big.mbox")
  peer=$(best_of_three python3 "$work/list.py" "$work/big.mbox")
  printf 'mail task (whole command): %.3f s; Python mailbox listing: %.3f s; ratio peer/ours %.2f\n' \
    "$ours" "$peer" "$(echo "$peer / $ours" | bc -l)"
  for _ in 1 2 3; do
    "$mailprobe" pages "$work/big.mbox" 2000 2>/dev/null | grep -E "cancel latency|messages" | tr '\n' ' '
    echo
  done
  rm -f "$work/big.mbox"
done
