#!/bin/bash
# Makes the corpus of the AlMailHeader fuzz target: AL-Mail message files
# written from the client's public description (a plain one, one with an
# attachment, quoted and bracketed senders, capital keys), a cut copy, long
# lines and lone CRs.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/AlMailHeader"
rm -rf "$out"
mkdir -p "$out"
printf 'X-ALMail-Status: 0\r\nFrom: "Taro" <taro@example.jp>\r\nSubject: hello\r\nDate: Sun, 27 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n' > "$out/plain.alm"
printf 'X-ALMail-Status: 1\r\nFrom: <a@b.jp>\r\nSUBJECT: =?ISO-2022-JP?B?GyRCJCIbKEI=?=\r\nContent-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\nContent-Disposition: attachment; filename="a.txt"\r\n\r\nx\r\n--b--\r\n' > "$out/attachment.alm"
head -c 40 "$out/plain.alm" > "$out/cut.alm"
{ printf 'X-ALMail-Status: 0\r\nSubject: '; head -c 3000 /dev/zero | tr '\0' 'q'; printf '\r\n'; head -c 1025 /dev/zero | tr '\0' 'l'; printf '\r\n'; } > "$out/long.alm"
printf 'From:""\r\r\r\nFrom:\n\nDate:\rSubject:\r\nattachment;' > "$out/odd.alm"
echo "$(ls "$out" | wc -l) inputs in $out"
