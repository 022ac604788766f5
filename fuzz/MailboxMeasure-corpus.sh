#!/bin/bash
# Makes the corpus of the MailboxMeasure fuzz target: Eudora and Thunderbird
# mailboxes by Python's mailbox library, an Outlook Express 4 mailbox and a
# DBX header laid out from their public descriptions, dot-terminated and
# AL-Mail messages, and cut and spoiled copies.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/MailboxMeasure"
mkdir -p "$out"
make="$here/../testsupport/scripts/make_mailbox.py"
# The mailbox library adds to an existing file.
rm -f "$out/eudora.mbx" "$out/thunderbird.mbx"
python3 "$make" "$out/eudora.mbx" '???@??? Mon Jan 01 10:00:00 2024' 3
python3 "$make" "$out/thunderbird.mbx" '- Mon Jan 01 10:00:00 2024' 3
head -c 700 "$out/eudora.mbx" > "$out/eudora-cut.mbx"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
msgs = [b'Subject: one\r\n\r\nfirst\r\n', b'Subject: two\r\n\r\nsecond\r\n']
body = b''.join(b'\x00\x7f\x00\x7f' + struct.pack('<III', i, len(m) + 16, len(m)) + m for i, m in enumerate(msgs))
head = b'JMF6' + struct.pack('<IIII', 0x10003, 2, 0, 84 + len(body))
open(out + '/oe4.mbx', 'wb').write(head.ljust(84, b'\0') + body)
open(out + '/oe4-far-end.mbx', 'wb').write((b'JMF6' + struct.pack('<IIII', 0x10003, 9, 0, 0xfffffff0)).ljust(84, b'\0') + body)
dbx = bytearray(b'\xcf\xad\x12\xfe'.ljust(12000, b'\0'))
dbx[124:128] = struct.pack('<I', 12000)
dbx[9665:9670] = b'Inbox'
open(out + '/store.dbx', 'wb').write(bytes(dbx))
open(out + '/message.bmf', 'wb').write(b'Subject: a\r\n\r\nbody\r\n.\r\n')
open(out + '/message.alm', 'wb').write(b'X-ALMail-Status: 0\r\nSubject: a\r\n\r\nbody\r\n')
open(out + '/long-line.mbx', 'wb').write(b'From - Mon\r\n' + b'x' * 9000 + b'\r\n')
PY
# The test messages of Python's email package in both mailbox forms.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/../mail/stores/make-mail-messages.py" "$tmp/messages"
python3 "$here/../mail/stores/make-mailboxes.py" "$tmp/messages" "$tmp/boxes"
head -c 20000 "$tmp/boxes/netscape.mbox" > "$out/netscape-messages.mbox"
head -c 20000 "$tmp/boxes/eudora.mbx" > "$out/eudora-messages.mbx"
