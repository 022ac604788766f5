#!/bin/bash
# Makes the corpus of the MimeDecode fuzz target: encoded words written by
# Python's email.header, the base64 and quoted-printable parts of the
# messages that email writes, and Japanese texts in the four encodings, each
# under several operation bytes.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/MimeDecode
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/mime/testdata/bodies.py" "$tmp" >/dev/null
python3 - "$out" "$tmp" "$here/../mail/mime/testdata/words.py" <<'PY'
import glob, os, subprocess, sys
out, tmp, words = sys.argv[1:4]
n = 0
def put(op, data):
    global n
    with open(os.path.join(out, "%03d" % n), "wb") as f:
        f.write(bytes([op]) + data[:4096])
    n += 1
for line in subprocess.run(["python3", words], stdout=subprocess.PIPE, check=True).stdout.decode().splitlines()[::4]:
    put(0, bytes.fromhex(line.split("\t")[0]))
    put(0x30, bytes.fromhex(line.split("\t")[0]))
for raw in sorted(glob.glob(tmp + "/*.raw"))[:12]:
    data = open(raw, "rb").read()
    kind = open(raw[:-4] + ".kind").read()
    put(1 if kind == "b" else 2, data)
    put(0x51 if kind == "b" else 0x52, data)
    put(8, data)
    put(10, data)
jp = "日本語のテキスト、ｶﾀｶﾅ、①②、纊褜。ABC\r\n"
for op, enc in ((4, "iso2022_jp"), (5, "euc_jp"), (6, "utf-8"), (3, "shift_jis"), (3, "euc_jp"), (7, "utf-8"), (9, "utf-8")):
    try:
        put(op, jp.encode(enc, errors="replace"))
    except LookupError:
        pass
PY
echo "$(ls "$out" | wc -l) inputs in $out"
