#!/usr/bin/env python3
"""Assembles messages into mailboxes with Python's mailbox module.

Usage: make-mailboxes.py MESSAGEDIR OUTDIR

MESSAGEDIR holds NAME.eml files (as make-mail-messages.py writes them). The
messages, in name order, go into an mbox through mailbox.mbox; its "From "
lines are then rewritten into the two separator forms and its line ends into
CR LF:
  OUTDIR/netscape.mbox  "From - DATE" lines, an X-Mozilla-Status header behind
                        each (0000, 0001, 0008, 0009, 0010, 0011, 0018 in turn)
  OUTDIR/eudora.mbx     "From ???@??? DATE" lines
OUTDIR/layout.tsv: one line per message: file, name, offset, length, status
(empty for Eudora) and the subject as Python's mailbox reader gives it (hex
of its raw bytes). Reading each file back with mailbox.mbox must give the
same messages.
"""
import email.utils
import mailbox
import os
import sys
import time

SRC, OUT = sys.argv[1], sys.argv[2]
os.makedirs(OUT, exist_ok=True)
STATUS = ["0000", "0001", "0008", "0009", "0010", "0011", "0018"]

names = sorted(n[:-4] for n in os.listdir(SRC) if n.endswith(".eml"))
plain = os.path.join(OUT, "plain.mbox")
if os.path.exists(plain):
    os.remove(plain)
box = mailbox.mbox(plain, create=True)
for name in names:
    raw = open(os.path.join(SRC, name + ".eml"), "rb").read().replace(b"\r\n", b"\n")
    box.add(mailbox.mboxMessage(raw))
box.flush()
box.close()

# Every "From " line of the mbox starts a message: bodies are escaped.
lines = open(plain, "rb").read().split(b"\n")
if lines and lines[-1] == b"":
    lines.pop()
messages = []
for line in lines:
    if line.startswith(b"From "):
        messages.append([])
    messages[-1].append(line)
assert len(messages) == len(names)


def separator_date(message_lines):
    for line in message_lines[1:]:
        if not line:
            break
        if line.lower().startswith(b"date:"):
            parsed = email.utils.parsedate_tz(line[5:].decode("ascii", "replace"))
            if parsed:
                return time.asctime(time.gmtime(email.utils.mktime_tz(parsed))).encode()
    return b"Mon Jan  1 00:00:00 2001"


layout = []
for kind, file_name in (("netscape", "netscape.mbox"), ("eudora", "eudora.mbx")):
    out = bytearray()
    for i, (name, message_lines) in enumerate(zip(names, messages)):
        date = separator_date(message_lines)
        body = message_lines[1:]
        status = ""
        if kind == "netscape":
            status = STATUS[i % len(STATUS)]
            head = [b"From - " + date, b"X-Mozilla-Status: " + status.encode()]
        else:
            head = [b"From ???@??? " + date]
        text = b"".join(line + b"\r\n" for line in head + body)
        layout.append([file_name, name, len(out), len(text), status])
        out += text
    with open(os.path.join(OUT, file_name), "wb") as f:
        f.write(out)
    back = mailbox.mbox(os.path.join(OUT, file_name), create=False)
    read = [m for m in back]
    assert len(read) == len(names), (file_name, len(read))
    rows = [r for r in layout if r[0] == file_name]
    for row, message in zip(rows, read):
        subject = message.get("Subject", "")
        row.append(str(subject).encode("utf-8", "surrogateescape").hex())
    back.close()
os.remove(plain)

with open(os.path.join(OUT, "layout.tsv"), "w") as f:
    for row in layout:
        f.write("\t".join(str(v) for v in row) + "\n")
