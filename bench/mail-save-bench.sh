#!/usr/bin/env bash
# Saving from the e-mail screen beside its peers, in one sitting: each
# command runs once first, then RUNS rounds (default 3) run ours and the
# peer in turn, and each one's median counts.
#  attachment: mailprobe attachments on a mailbox holding one message with
#     a 20 MB base64 attachment (made by mpack) against munpack of the
#     same message;
#  messages: mailprobe recover of the 10,000 messages of a mailbox as .eml
#     files against a Python script that writes the same messages with
#     mailbox;
#  writer: MessageWriterBench (a message with a 20 MB attachment rebuilt,
#     base64 with progress) against coreutils base64 of the same 20 MB.
# Every run writes into a new empty folder. Prints the medians and the
# ratios (peer time / ours). Usage: bench/mail-save-bench.sh
# [attachment|messages|writer|all] [BUILD_DIR] (default build/release,
# configured with the tests so mailprobe is built, and with the benches).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-all}
build=${2:-$here/build/release}
mailprobe=$build/tools/mailprobe/mailprobe
writer=$build/bench/MessageWriterBench
source "$here/bench/medians.sh"
for tool in "$mailprobe" "$writer"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# A new empty folder for each run.
runs_made=0
fresh() {
  runs_made=$((runs_made + 1))
  out=$work/out$runs_made
  mkdir "$out"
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

# ratio NAME UNITS OURS PEER-NAME PEER: one line with both rates.
ratio() {
  printf '%s %.3f s (%.1f %s), %s %.3f s (%.1f %s), ratio %.2fx\n' "$1" "$3" "$(echo "$2 / $3" | bc -l)" "$6" \
    "$4" "$5" "$(echo "$2 / $5" | bc -l)" "$6" "$(echo "$5 / $3" | bc -l)"
}

if [ "$rows" = all ] || [ "$rows" = attachment ]; then
  echo "== a 20 MB base64 attachment saved"
  ours_attachment() { fresh; "$mailprobe" attachments "$work/big.mbox" 0 "$out"; }
  peer_attachment() { fresh; (cd "$out" && munpack -q -f "$work/big.msg"); }
  medians ours_attachment peer_attachment > "$work/times"
  mapfile -t t < "$work/times"
  ratio "mailprobe attachments" 20 "${t[0]}" munpack "${t[1]}" MB/s
fi

if [ "$rows" = all ] || [ "$rows" = messages ]; then
  echo "== 10,000 messages of a mailbox as .eml files"
  indexes=$(seq 0 9999)
  ours_messages() { fresh; "$mailprobe" recover "$work/many.mbox" "$out" $indexes; }
  peer_messages() { fresh; python3 "$work/write-mailbox.py" "$work/many.mbox" "$out"; }
  medians ours_messages peer_messages > "$work/times"
  mapfile -t t < "$work/times"
  ratio "mailprobe recover" 10000 "${t[0]}" "Python mailbox" "${t[1]}" files/s
  rm -rf "$work"/out*
fi

if [ "$rows" = all ] || [ "$rows" = writer ]; then
  echo "== a message with a 20 MB attachment rebuilt"
  # The bench's own time per rebuild, its data made outside the timing.
  writer_ms=()
  ours_writer() {
    writer_ms+=("$("$writer" --benchmark_format=csv 2> /dev/null | awk -F, '/BM_Rebuild/ { print $3 }')")
  }
  peer_writer() { fresh; base64 "$work/big.bin" > "$out/b64"; }
  medians ours_writer peer_writer > "$work/times"
  mapfile -t t < "$work/times"
  ours=$(printf '%s\n' "${writer_ms[@]:1}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)] / 1000}')
  ratio "message writer" 20 "$ours" base64 "${t[1]}" MB/s
fi
