#!/bin/bash
# Makes the corpus of the MailMessageParse fuzz target: the messages written
# by mail/stores/make-mail-messages.py (Python's email package), each once
# as a plain message and once as an Eudora one.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/MailMessageParse
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/stores/make-mail-messages.py" "$tmp"
for f in "$tmp"/*.eml; do
  n=$(basename "$f" .eml)
  { printf '\000'; cat "$f"; } > "$out/$n"
done
for n in jis attach utf8; do
  { printf '\002From ???@??? Tue Mar 12 17:45:09 2024\r\n'; cat "$tmp/$n.eml"; } > "$out/eudora-$n"
done
echo "$(ls "$out" | wc -l) inputs in $out"
