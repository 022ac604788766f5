#!/bin/bash
# Times the mail decoding side by side with its peers on the same files,
# page cache warm (each peer command runs once before it is timed):
# base64 decoding of a 50 MB attachment against coreutils base64 -d,
# quoted-printable decoding against Python's quopri, base64 encoding with a
# registered progress bar against base64, UTF-8 to Shift_JIS against
# iconv -f UTF-8 -t CP932, and rendering CPython's test_email messages
# repeated to 100 MB against Python's email parsing and decoding of the same
# messages. Prints rates and ratios (ours / peer). Needs a release build
# (BUILD, default build/release) with bench/MimeBench.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build/release}
work=${WORK:-/tmp/corvessa-mime-bench}
mkdir -p "$work"
cd "$work"

if [ ! -s corpus.bin ]; then
  python3 - <<'PY'
import base64, glob, quopri, random
r = random.Random(41)
data = bytes(r.randrange(256) for _ in range(1 << 20)) * 37 + bytes(r.randrange(256) for _ in range(512 * 1024))
open("att.bin", "wb").write(data)
jp = ("日本語のメールです。二行目、カタカナとひらがな。漢字も含む長めの一文を書きます。"
      "The quick brown fox jumps over the lazy dog 0123456789.\n")
text = jp * (30 * 1024 * 1024 // len(jp.encode()))
open("text.utf8", "wb").write(text.encode())
open("att.qp", "wb").write(quopri.encodestring(text.encode("cp932")[: 20 * 1024 * 1024]))
msgs = []
for p in sorted(glob.glob("/usr/lib/python3*/test/test_email/data/msg_*.txt")):
    m = open(p, "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n").replace(b"\0", b"")
    msgs.append(m)
out, size = [], 0
while size < 100 * 1024 * 1024:
    for m in msgs:
        out.append(m)
        size += len(m)
open("corpus.bin", "wb").write(b"\0".join(out))
PY
  base64 -w 76 att.bin > att.b64
fi

seconds() { # command...: wall seconds of the second of two runs
  "$@" > /dev/null 2>&1
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
mb() { stat -c %s "$1" | awk '{printf "%.3f", $1 / 1048576}'; }

b64_s=$(seconds base64 -d att.b64)
qp_s=$(seconds python3 -c 'import quopri, sys; quopri.decode(open(sys.argv[1], "rb"), open("/dev/null", "wb"))' att.qp)
enc_s=$(seconds base64 -w 76 att.bin)
iconv_s=$(seconds iconv -f UTF-8 -t CP932 text.utf8)
chars=$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' text.utf8)
py_rate=$(python3 - <<'PY'
import email, email.policy, time
msgs = open("corpus.bin", "rb").read().split(b"\0")
t0 = time.perf_counter()
for raw in msgs:
    m = email.message_from_bytes(raw, policy=email.policy.default)
    for part in m.walk():
        if part.is_multipart():
            continue
        part.get_filename()
        data = part.get_payload(decode=True)
        if part.get_content_maintype() == "text" and data is not None:
            data.decode(part.get_content_charset() or "ascii", "replace")
print("%.0f" % (len(msgs) / (time.perf_counter() - t0)))
PY
)

ours=$(CORVESSA_MIME_BENCH_DIR="$work" "$build/bench/MimeBench" --benchmark_format=csv 2> /dev/null)
field() { # name column: a column of our CSV row
  echo "$ours" | awk -F, -v n="\"$1\"" -v c="$2" '$1 == n || $1 ~ "^\"" substr(n, 2, length(n) - 2) "/" {print $c; exit}'
}
rate_mb() { echo "$1" | awk '{printf "%.0f", $1 / 1048576}'; }
b64_ours=$(rate_mb "$(field Base64Decode 6)")
qp_ours=$(rate_mb "$(field QuotedPrintableDecode 6)")
enc_ours=$(rate_mb "$(field Base64EncodeWithProgress 6)")
sjis_ours=$(field Utf8ToShiftJis 7 | awk '{printf "%.0f", $1}')
render_ours=$(field RenderMessages 7 | awk '{printf "%.0f", $1}')

b64_peer=$(echo "$(mb att.b64) $b64_s" | awk '{printf "%.0f", $1 / $2}')
qp_peer=$(echo "$(mb att.qp) $qp_s" | awk '{printf "%.0f", $1 / $2}')
enc_peer=$(echo "$(mb att.bin) $enc_s" | awk '{printf "%.0f", $1 / $2}')
iconv_peer=$(echo "$chars $iconv_s" | awk '{printf "%.0f", $1 / $2}')
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }

echo "base64 decode        $b64_ours MB/s      base64 -d          $b64_peer MB/s      ratio $(ratio "$b64_ours" "$b64_peer")"
echo "quoted-printable     $qp_ours MB/s      python3 quopri     $qp_peer MB/s      ratio $(ratio "$qp_ours" "$qp_peer")"
echo "base64 encode (bar)  $enc_ours MB/s      base64             $enc_peer MB/s      ratio $(ratio "$enc_ours" "$enc_peer")"
echo "UTF-8 to Shift_JIS   $sjis_ours chars/s  iconv -t CP932     $iconv_peer chars/s  ratio $(ratio "$sjis_ours" "$iconv_peer")"
echo "render messages      $render_ours msg/s    python3 email      $py_rate msg/s    ratio $(ratio "$render_ours" "$py_rate")"
