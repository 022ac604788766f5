#!/usr/bin/env python3
"""Assembles the messages of make-mail-messages.py into mailbox files.

Usage: make-mailboxes.py OUTDIR   (OUTDIR already holds NAME.eml and expect.tsv)

Python's mailbox module writes an mbox of the messages (it escapes body lines
that begin with "From "); its separator lines are then rewritten into the
Netscape form ("From - " with an X-Mozilla-Status header), the Eudora form
("From ???@??? " with a date) and a file of dot-terminated messages. Line ends
are CR LF. For each file OUTDIR/KIND.expect.tsv lists, per message: offset,
size, deleted (0/1), then the five fields of expect.tsv (from, to, subject,
date, attachment names); the date of Eudora messages is the separator's and
their attachment names are left empty.
"""
import mailbox
import os
import sys

OUT = sys.argv[1]
STATUSES = ["0000", "0001", "0008", "0009", "0010", "0011", "0018"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]

rows = []
for line in open(os.path.join(OUT, "expect.tsv"), encoding="ascii"):
    fields = line.rstrip("\n").split("\t")
    if len(fields) == 6:
        rows.append(fields)

# The mbox as Python writes it, read back whole: every message's text behind
# its separator line, in order.
path = os.path.join(OUT, "python.mbox")
if os.path.exists(path):
    os.remove(path)
box = mailbox.mbox(path)
for name, *_ in rows:
    raw = open(os.path.join(OUT, name + ".eml"), "rb").read().replace(b"\r\n", b"\n")
    box.add(mailbox.mboxMessage(raw))
box.flush()
box.close()
data = open(path, "rb").read()
texts = []
for chunk in data.split(b"\nFrom ")[0:]:
    texts.append(chunk.split(b"\n", 1)[1] if b"\n" in chunk else b"")
assert len(texts) == len(rows), (len(texts), len(rows))


def crlf(text):
    text = text.rstrip(b"\n") + b"\n\n"
    return text.replace(b"\n", b"\r\n")


def announces_attachment(text):
    up = text.upper()
    return any(k in up for k in (b"-DISPOSITION: ATTACHMENT;", b"CONTENT-TYPE: IMAGE/",
                                 b"CONTENT-TYPE: MESSAGE/", b"CONTENT-TYPE: APPLICATION/"))


def write(kind, pieces, trailer=b""):
    """pieces: (bytes, deleted, fields), each followed by trailer; writes the
    file and its expectations (the sizes without the trailer)."""
    out = b""
    lines = []
    for text, deleted, fields in pieces:
        lines.append("\t".join([str(len(out)), str(len(text)), str(deleted)] + fields))
        out += text + trailer
    open(os.path.join(OUT, kind), "wb").write(out)
    with open(os.path.join(OUT, kind + ".expect.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


netscape, eudora, dots = [], [], []
for i, ((name, frm, to, subject, date, names), text) in enumerate(zip(rows, texts)):
    status = STATUSES[i % len(STATUSES)]
    deleted = 1 if int(status, 16) & 0x0008 else 0
    body = crlf(text)
    netscape.append((b"From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: " + status.encode() + b"\r\n" + body,
                     deleted, [frm, to, subject, date, names]))
    y, mo, d, h, mi, s = 1998 + i % 20, i % 12, 1 + i % 28, i % 24, (7 * i) % 60, (13 * i) % 60
    separator = "From ???@??? %s %s %02d %02d:%02d:%02d %d" % (DAYS[i % 7], MONTHS[mo], d, h, mi, s, y)
    eudora_date = "%04d-%02d-%02d %02d:%02d:%02d" % (y, mo + 1, d, h, mi, s)
    # Eudora keeps attachments as files of its own, named in its own lines;
    # the MIME parts of these messages are no attachments there.
    eudora.append((separator.encode() + b"\r\n" + body, 0, [frm, to, subject, eudora_date, ""]))
    if b"\r\n.\r\n" in b"\r\n" + body:
        continue
    becky = []
    if not announces_attachment(body) and i % 3 == 0:
        becky = ["c:\\mail\\%s-%d.txt" % (name, k) for k in range(1 + i % 3)]
    head, sep, rest = body.partition(b"\r\n\r\n")
    extra = b"".join(b"X-Becky-Attachment-File: " + n.encode() + b"\r\n" for n in becky)
    dot_text = head + b"\r\n" + extra + b"\r\n" + rest
    dot_names = names if names else "|".join(n.encode().hex() for n in becky)
    dots.append((dot_text.rstrip(b"\r\n"), 0, [frm, to, subject, date, dot_names]))

write("netscape.mbox", netscape)
write("eudora.mbx", eudora)
# Each dot-terminated message is followed by CR LF "." CR LF.
write("messages.bmf", dots, b"\r\n.\r\n")
