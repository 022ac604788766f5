#!/usr/bin/env bash
# "mailprobe show FILE all" (preview mode: every message of the list read
# back from the file, rendered and handed to the viewer's texts, after the
# store scan) beside a Python script that reads the same messages with
# mailbox.mbox and decodes each with email: headers decoded, every leaf
# part's payload decoded and text parts turned into str. A Netscape mailbox
# of 10,000 messages (the test messages of make-mail-messages.py with
# varied subjects, bodies padded to about 4 KB). Best of three runs each
# (page cache warm). Messages per second and the ratio.
# Usage: bench/mail-show-bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mailprobe=$build/tools/mailprobe/mailprobe
[ -x "$mailprobe" ] || { echo "missing $mailprobe" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/mail/stores/make-mail-messages.py" "$work/messages" >/dev/null
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
names = sorted(n for n in os.listdir(work + "/messages") if n.endswith(".eml"))
texts = [open(work + "/messages/" + n, "rb").read() for n in names]
texts = [t for t in texts if b"\nFrom " not in t and not t.startswith(b"From ")]
line = b"Line of the body of a message, as long as most lines of mail are written.\r\n"
with open(work + "/box.mbox", "wb") as out:
    for i in range(10000):
        raw = texts[i % len(texts)]
        head, _, body = raw.partition(b"\r\n\r\n")
        head = b"\r\n".join(l for l in head.split(b"\r\n") if not l.lower().startswith(b"subject:"))
        head += b"\r\nSubject: message %d of the benchmark" % i
        out.write(b"From - Mon Oct  1 09:05:00 2001\r\nX-Mozilla-Status: 0001\r\n" + head + b"\r\n\r\n" + body +
                  line * (4000 // len(line)))
    out.write(b"x" * ((512 - out.tell() % 512) % 512))
PY
cat > "$work/peer.py" <<'PY'
import email, email.header, email.policy, mailbox, sys
box = mailbox.mbox(sys.argv[1], create=False)
n = 0
for key in box.iterkeys():
    m = email.message_from_bytes(box.get_bytes(key))
    for name in ("From", "To", "Subject", "Date"):
        str(email.header.make_header(email.header.decode_header(m.get(name, ""))))
    for part in m.walk():
        if part.is_multipart():
            continue
        data = part.get_payload(decode=True) or b""
        if part.get_content_maintype() == "text":
            data.decode(part.get_content_charset() or "ascii", "replace")
    n += 1
print(n)
PY

best() {
  local b=
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N)
    "$@" > "$work/out" 2>/dev/null
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
file=$work/box.mbox
cat "$file" > /dev/null
t_ours=$(best "$mailprobe" show "$file" all)
ours=$(grep -c '^row	' "$work/out" || true)
refused=$(grep -c ' refused$' "$work/out" || true)
t_peer=$(best python3 "$work/peer.py" "$file")
peer=$(cat "$work/out")
printf "mailbox: %s bytes; mailprobe showed %s messages (%s refused), Python decoded %s\n" \
  "$(stat -c %s "$file")" "$ours" "$refused" "$peer"
printf "mailprobe show all: %.2f s, %.0f messages/s\n" "$t_ours" "$(echo "$ours / $t_ours" | bc -l)"
printf "Python mailbox+email: %.2f s, %.0f messages/s\n" "$t_peer" "$(echo "$peer / $t_peer" | bc -l)"
printf "messages/s mailprobe over Python: %.2f\n" "$(echo "($ours / $t_ours) / ($peer / $t_peer)" | bc -l)"
