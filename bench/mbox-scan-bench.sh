#!/usr/bin/env bash
# mailprobe scan beside Python's mailbox module, measured in one run: a
# 200 MB Netscape mailbox of 20,000 messages and a 200 MB Eudora mailbox of
# the same messages (the test messages of Python's email package with varied
# senders, subjects and dates, bodies padded to about 10 KB). The peer reads
# the same file with mailbox.mbox and parses From, To, Subject and Date of
# every message with email.parser.BytesHeaderParser. Best of three runs
# each (page cache warm); peak memory from /usr/bin/time.
# Usage: bench/mbox-scan-bench.sh [BUILD_DIR]   (default build/release,
# configured with -DCORVESSA_TESTS=ON so that mailprobe is built there).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/mail/stores/make-mail-messages.py" "$work/messages" >/dev/null
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
names = sorted(n for n in os.listdir(work + "/messages") if n.endswith(".eml"))
texts = [open(work + "/messages/" + n, "rb").read() for n in names]
line = b"Line of the body of a message, as long as most lines of mail are written.\r\n"
netscape = open(work + "/netscape.mbox", "wb")
eudora = open(work + "/eudora.mbx", "wb")
total = 0
for i in range(20000):
    raw = texts[i % len(texts)]
    head, _, body = raw.partition(b"\r\n\r\n")
    head = b"\r\n".join(l for l in head.split(b"\r\n") if not l.lower().startswith((b"subject:", b"date:")))
    head += b"\r\nSubject: message %d of the benchmark\r\nDate: Mon, %d Oct 2001 09:%02d:00 +0900" % (
        i, 1 + i % 28, i % 60)
    text = head + b"\r\n\r\n" + body + line * (10000 // len(line))
    netscape.write(b"From - Mon Oct  1 09:05:00 2001\r\nX-Mozilla-Status: 0001\r\n" + text)
    eudora.write(b"From ???@??? Mon Oct  1 09:05:00 2001\r\n" + text)
for f in (netscape, eudora):
    # Whole sectors, so mailprobe reads the file itself.
    pad = (512 - f.tell() % 512) % 512
    f.write(b"x" * pad)
    f.close()
PY
cat > "$work/peer.py" <<'PY'
import email.parser, mailbox, sys
parser = email.parser.BytesHeaderParser()
box = mailbox.mbox(sys.argv[1], create=False)
n = 0
for key in box.iterkeys():
    h = parser.parsebytes(box.get_bytes(key))
    for name in ("From", "To", "Subject", "Date"):
        str(h.get(name, ""))
    n += 1
print(n)
PY

# Seconds and peak kilobytes of the best of three runs: "SECONDS KB".
measure() {
  local best= kb=
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>/dev/null
    read -r t m < "$work/time"
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; kb=$m; fi
  done
  echo "$best $kb"
}

for kind in netscape.mbox eudora.mbx; do
  file=$work/$kind
  mb=$(echo "$(stat -c %s "$file") / 1000000" | bc -l)
  cat "$file" > /dev/null
  read -r t_ours kb_ours < <(measure "$mailprobe" scan "$file")
  ours_msgs=$(grep -c -v -E '^(store|total)' "$work/out" || true)
  read -r t_peer kb_peer < <(measure python3 "$work/peer.py" "$file")
  peer_msgs=$(cat "$work/out")
  printf "== %s, %.0f MB: mailprobe %s messages, Python %s messages\n" "$kind" "$mb" "$ours_msgs" "$peer_msgs"
  printf "mailprobe scan: %.2f s, %.1f MB/s, %.0f messages/s, peak %.0f MB\n" "$t_ours" \
    "$(echo "$mb / $t_ours" | bc -l)" "$(echo "$ours_msgs / $t_ours" | bc -l)" "$(echo "$kb_ours / 1024" | bc -l)"
  printf "Python mailbox:  %.2f s, %.1f MB/s, %.0f messages/s, peak %.0f MB\n" "$t_peer" \
    "$(echo "$mb / $t_peer" | bc -l)" "$(echo "$peer_msgs / $t_peer" | bc -l)" "$(echo "$kb_peer / 1024" | bc -l)"
  printf "time mailprobe/Python: %.2f\n" "$(echo "$t_ours / $t_peer" | bc -l)"
done
