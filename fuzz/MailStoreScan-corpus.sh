#!/bin/bash
# Makes the corpus of the MailStoreScan fuzz target: the Netscape and Eudora
# mailboxes and the dot-terminated messages built from the test messages of
# Python's email package (mail/stores/make-*.py), cut to a few messages, an
# Outlook Express 4 mailbox laid out from its public description, and
# damaged copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/MailStoreScan"
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/../mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/../mail/stores/make-scan-expectations.py" "$tmp"
head -c 12000 "$tmp/netscape.mbox" > "$out/netscape.mbox"
head -c 12000 "$tmp/eudora.mbx" > "$out/eudora.mbx"
head -c 12000 "$tmp/messages.bmf" > "$out/messages.bmf"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
msgs = [b'From: a@example.com\r\nSubject: one\r\n\r\nfirst\r\n', b'From: b@example.com\r\nSubject: two\r\n\r\nsecond\r\n']
body = b''.join(b'\x00\x7f\x00\x7f' + struct.pack('<III', i, 0, len(m)) + m for i, m in enumerate(msgs))
head = b'JMF6' + struct.pack('<IIII', 0x10003, 2, 0, 84 + len(body))
open(out + '/oe4.mbx', 'wb').write(head.ljust(84, b'\0') + body)
open(out + '/oe4-garbage.mbx', 'wb').write(head.ljust(84, b'\0') + b'\x00\x7f\x00\x7f' + bytes(30) + body)
data = bytearray(open(out + '/netscape.mbox', 'rb').read())
for i in range(50, len(data), 211):
    data[i] ^= 0x20
open(out + '/netscape-flipped.mbox', 'wb').write(bytes(data))
data = bytearray(open(out + '/eudora.mbx', 'rb').read())
data[3000:5000] = bytes(2000)
open(out + '/eudora-zeroed.mbx', 'wb').write(bytes(data))
PY
echo "$(ls "$out" | wc -l) inputs in $out"
