#!/usr/bin/env bash
# The mailbox readers beside Python's mailbox module, measured in one run:
# fsprobe identify (which sizes a found Netscape or Eudora mailbox by walking
# it message by message) against mailbox.mbox reading the same file and
# parsing From, To, Subject and Date with email.parser.BytesHeaderParser.
# Both mailboxes hold 20,000 messages of about 10 KB each (200 MB), made from
# the test messages of Python's email package with varied headers. fsprobe
# opens the file as a disk image of whole sectors: its measured size leaves
# out a last partial sector.
# Usage: bench/mailbox-readers-bench.sh [BUILD_DIR]   (default build/release,
# configured with -DCORVESSA_TESTS=ON so that fsprobe is built there).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
fsprobe=$build/tools/fsprobe/fsprobe
[ -x "$fsprobe" ] || { echo "missing $fsprobe" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/mail/stores/make-mail-messages.py" "$work/seed" >/dev/null
python3 - "$work/seed" "$work/messages" <<'PY'
import os, sys
seed, out = sys.argv[1], sys.argv[2]
os.makedirs(out)
names = sorted(n for n in os.listdir(seed) if n.endswith(".eml"))
texts = [open(os.path.join(seed, n), "rb").read() for n in names]
pad = b"".join(b"Line %d of the padding that brings a message to its size.\r\n" % i for i in range(200))
for i in range(20000):
    head, _, body = texts[i % len(texts)].partition(b"\r\n\r\n")
    head = b"Message-ID: <%d.bench@example.com>\r\nX-Bench-Serial: %d\r\n" % (i, i) + head
    text = head + b"\r\n\r\n" + body
    # Padding lines behind the text (a multipart message's epilogue).
    if len(text) < 10000:
        text += pad[: 10000 - len(text)].rpartition(b"\r\n")[0] + b"\r\n"
    open(os.path.join(out, "%05d.eml" % i), "wb").write(text)
PY
python3 "$here/mail/stores/make-mailboxes.py" "$work/messages" "$work/boxes"
rm -rf "$work/messages" "$work/seed"

cat > "$work/peer.py" <<'PY'
import mailbox, sys
from email.parser import BytesHeaderParser
parser = BytesHeaderParser()
n = 0
box = mailbox.mbox(sys.argv[1])
for key in box.iterkeys():
    h = parser.parsebytes(box.get_bytes(key))
    h["From"], h["To"], h["Subject"], h["Date"]
    n += 1
print(n)
PY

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

peak_kib() {
  /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1
}

for file in netscape.mbox eudora.mbx; do
  path=$work/boxes/$file
  cat "$path" >/dev/null
  mb=$(echo "$(stat -c %s "$path") / 1000000" | bc -l)
  count=$(grep -c "^$file" "$work/boxes/layout.tsv")
  "$fsprobe" identify "$path" | cut -f1-5
  t_ours=$(best_of_three "$fsprobe" identify "$path")
  t_peer=$(best_of_three python3 "$work/peer.py" "$path")
  m_ours=$(peak_kib "$fsprobe" identify "$path")
  m_peer=$(peak_kib python3 "$work/peer.py" "$path")
  printf "%s: %.0f MB, %d messages\n" "$file" "$mb" "$count"
  printf "  fsprobe identify %.2f s (%.0f MB/s, %.0f messages/s, peak %d KiB)\n" "$t_ours" \
    "$(echo "$mb / $t_ours" | bc -l)" "$(echo "$count / $t_ours" | bc -l)" "$m_ours"
  printf "  python mailbox   %.2f s (%.0f MB/s, %.0f messages/s, peak %d KiB)\n" "$t_peer" \
    "$(echo "$mb / $t_peer" | bc -l)" "$(echo "$count / $t_peer" | bc -l)" "$m_peer"
  printf "  time ratio ours/python %.2f\n" "$(echo "$t_ours / $t_peer" | bc -l)"
done
