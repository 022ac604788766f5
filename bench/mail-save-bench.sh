#!/usr/bin/env bash
# Saving from the e-mail screen beside its peers, measured in one run:
#  1. mailprobe attachments on a mailbox holding one message with a 20 MB
#     base64 attachment (made by mpack) against munpack of the same message;
#  2. mailprobe recover of 10,000 messages of a mailbox as .eml files against
#     a Python script that writes the same messages as files with mailbox;
#  3. MessageWriterBench (a message with a 20 MB attachment rebuilt, base64
#     with progress) against coreutils base64 of the same 20 MB.
# Best of three runs each. Usage: bench/mail-save-bench.sh [BUILD_DIR]
# (default build/release, configured with the tests so mailprobe is built).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
mailprobe=$build/tools/mailprobe/mailprobe
writer=$build/bench/MessageWriterBench
for tool in "$mailprobe" "$writer"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

best_of_three() {
  local best= start end t
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

head -c $((20 << 20)) /dev/urandom > "$work/big.bin"
(cd "$work" && mpack -s big -o big.msg big.bin)
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def mbox(path, messages):
    with open(path, 'wb') as f:
        for m in messages:
            lines = [b'From - Mon Jan 05 09:03:07 2004', b'X-Mozilla-Status: 0001']
            lines += [b'>' + l if l.startswith(b'From ') else l for l in m.replace(b'\r\n', b'\n').rstrip(b'\n').split(b'\n')]
            f.write(b''.join(l + b'\r\n' for l in lines) + b'\r\n')
big = open(work + '/big.msg', 'rb').read()
mbox(work + '/big.mbox', [b'From: a@example.jp\r\n' + big])
small = []
for i in range(10000):
    small.append(('From: Sender %d <s%d@example.jp>\r\nTo: r@example.jp\r\nSubject: message %d\r\n'
                  'Date: Mon, 5 Jan 2004 09:%02d:%02d +0900\r\n\r\n' % (i, i, i, (i // 60) % 60, i % 60)).encode()
                 + b'Body line of the message.\r\n' * 20)
mbox(work + '/many.mbox', small)
PY
cat > "$work/write-mailbox.py" <<'PY'
import mailbox, os, sys
path, out = sys.argv[1:]
box = mailbox.mbox(path)
for n, key in enumerate(box.keys()):
    with open(os.path.join(out, '%d.eml' % n), 'wb') as f:
        f.write(box.get_bytes(key))
PY

echo "== 1. a 20 MB base64 attachment saved"
ours=$(best_of_three "$mailprobe" attachments "$work/big.mbox" 0 "$work/out")
peer=$(best_of_three sh -c "cd '$work/out' && munpack -q -f '$work/big.msg'")
printf 'mailprobe attachments %.3f s (%.1f MB/s), munpack %.3f s (%.1f MB/s), ratio %.2fx\n' \
  "$ours" "$(echo "20 / $ours" | bc -l)" "$peer" "$(echo "20 / $peer" | bc -l)" "$(echo "$peer / $ours" | bc -l)"

echo "== 2. 10,000 messages of a mailbox as .eml files"
ours=$(best_of_three "$mailprobe" recover "$work/many.mbox" "$work/out" $(seq 0 9999))
peer=$(best_of_three python3 "$work/write-mailbox.py" "$work/many.mbox" "$work/out")
printf 'mailprobe recover %.3f s (%.0f files/s), Python mailbox %.3f s (%.0f files/s), ratio %.2fx\n' \
  "$ours" "$(echo "10000 / $ours" | bc -l)" "$peer" "$(echo "10000 / $peer" | bc -l)" "$(echo "$peer / $ours" | bc -l)"

echo "== 3. a message with a 20 MB attachment rebuilt"
"$writer" --benchmark_format=csv 2> /dev/null | grep BM_Rebuild > "$work/writer.csv"
ms=$(awk -F, '{ print $3 }' "$work/writer.csv")
ours=$(echo "$ms / 1000" | bc -l)
peer=$(best_of_three sh -c "base64 '$work/big.bin' > '$work/out/b64'")
printf 'message writer %.3f s (%.1f MB/s), base64 %.3f s (%.1f MB/s), ratio %.2fx\n' \
  "$ours" "$(echo "20 / $ours" | bc -l)" "$peer" "$(echo "20 / $peer" | bc -l)" "$(echo "$peer / $ours" | bc -l)"
