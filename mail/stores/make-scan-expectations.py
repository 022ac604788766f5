#!/usr/bin/env python3
"""What a scan of the mailboxes of make-mailboxes.py must store, and a file of
dot-terminated messages.

Usage: make-scan-expectations.py DIR

DIR holds what make-mail-messages.py (NAME.eml, expect.tsv) and
make-mailboxes.py (netscape.mbox, eudora.mbx, layout.tsv) wrote there. This
adds DIR/messages.bmf: the same messages (those without a line holding a
single "."), each followed by CR LF "." CR LF, some with
"X-Becky-Attachment-File:" lines. For each of the three files,
DIR/FILE.expect.tsv lists per message, in file order: offset, size, deleted
(the X-Mozilla-Status value read as hexadecimal, bit 0x0008), then from, to,
subject, date and attachment names as expect.tsv gives them (hex), except
that an Eudora message without a Date field is dated by its separator line,
and only its MIME parts name attachments (Eudora keeps other attachments as
files of its own).
"""
import email
import os
import sys
import time

DIR = sys.argv[1]

fields = {}
for line in open(os.path.join(DIR, "expect.tsv"), encoding="ascii"):
    f = line.rstrip("\n").split("\t")
    if len(f) == 6:
        fields[f[0]] = f[1:]

layout = [line.rstrip("\n").split("\t") for line in open(os.path.join(DIR, "layout.tsv"), encoding="ascii")]


def announces_attachment(text):
    up = text.upper()
    return any(k in up for k in (b"-DISPOSITION: ATTACHMENT;", b"CONTENT-TYPE: IMAGE/",
                                 b"CONTENT-TYPE: MESSAGE/", b"CONTENT-TYPE: APPLICATION/"))


def write_expect(file_name, rows):
    with open(os.path.join(DIR, file_name + ".expect.tsv"), "w") as f:
        f.write("\n".join("\t".join(str(v) for v in r) for r in rows) + "\n")


for file_name in ("netscape.mbox", "eudora.mbx"):
    data = open(os.path.join(DIR, file_name), "rb").read()
    rows = []
    for f, name, offset, length, status, _subject in (r for r in layout if r[0] == file_name):
        if name not in fields:
            continue
        frm, to, subject, date, names = fields[name]
        offset, length = int(offset), int(length)
        deleted = 1 if status and int(status, 16) & 0x0008 else 0
        if file_name == "eudora.mbx":
            line = data[offset:data.index(b"\r\n", offset)].decode("ascii")
            if not date:
                parsed = time.strptime(line[len("From ???@??? "):].strip(), "%a %b %d %H:%M:%S %Y")
                date = time.strftime("%Y-%m-%d %H:%M:%S", parsed)
            message = email.message_from_bytes(data[offset + len(line) + 2:offset + length])
            if message.get_content_maintype() != "multipart":
                names = ""
        rows.append([offset, length, deleted, frm, to, subject, date, names])
    write_expect(file_name, rows)

out = b""
rows = []
for i, name in enumerate(sorted(fields)):
    frm, to, subject, date, names = fields[name]
    body = open(os.path.join(DIR, name + ".eml"), "rb").read().rstrip(b"\r\n")
    if b"\r\n.\r\n" in b"\r\n" + body + b"\r\n":
        continue
    becky = []
    if not announces_attachment(body) and i % 3 == 0:
        becky = ["c:\\mail\\%s-%d.txt" % (name, k) for k in range(1 + i % 3)]
    head, _, rest = body.partition(b"\r\n\r\n")
    extra = b"".join(b"X-Becky-Attachment-File: " + n.encode() + b"\r\n" for n in becky)
    text = head + b"\r\n" + extra + b"\r\n" + rest
    rows.append([len(out), len(text), 0, frm, to, subject, date,
                 names if names else "|".join(n.encode().hex() for n in becky)])
    out += text + b"\r\n.\r\n"
open(os.path.join(DIR, "messages.bmf"), "wb").write(out)
write_expect("messages.bmf", rows)
