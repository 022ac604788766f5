#!/usr/bin/env python3
"""Writes test messages and what Python's email package reads from them.

Usage: make-mail-messages.py OUTDIR

OUTDIR/NAME.eml holds each message (CR LF line ends, as the mail files have); OUTDIR/expect.tsv one line per message:
name, from, to, subject (each hex of its cp932 bytes, the display name or the
bare address, cut at 255 bytes), date ("YYYY-MM-DD hh:mm:ss" or empty) and
the attachment names (hex, joined by "|").
"""
import email
import email.policy
import email.utils
import os
import sys
from email.header import Header, decode_header, make_header
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
DATA = "/usr/lib/python3.11/test/test_email/data"


def made_messages():
    m = MIMEText("本日は晴天なり。\n", "plain", "iso-2022-jp")
    m["From"] = Header("山田 太郎", "iso-2022-jp").encode() + " <taro@example.jp>"
    m["To"] = "hanako@example.jp"
    m["Subject"] = Header("会議の議事録", "iso-2022-jp")
    m["Date"] = "Mon, 1 Oct 2001 09:05:00 +0900"
    yield "jis", m

    m = EmailMessage()
    m["From"] = "Andre <andre@example.org>"
    m["To"] = "Bob <bob@example.org>"
    m["Subject"] = "Weekly report"
    m["Date"] = "Tue, 12 Mar 2024 17:45:09 +0000"
    m.set_content("Plain text.\n")
    m.add_attachment(b"\x89PNG\r\n\x1a\n" + bytes(64), maintype="image", subtype="png", filename="chart.png")
    m.add_attachment(b"PK\x03\x04" + bytes(40), maintype="application", subtype="zip", filename="data.zip")
    yield "attach", m

    m = MIMEText("Hallo\n", "plain", "iso-8859-1")
    m["From"] = "<only@example.com>"
    m["To"] = "Team <team@example.com>"
    m["Subject"] = Header("25\u00b0C \u00b1 2 \u00d7 3 \u00a74", "iso-8859-1")
    m["Date"] = "Fri, 5 Oct 2001 23:59:59 -0500"
    yield "latin1", m

    m = EmailMessage()
    m["From"] = "=?utf-8?b?" + __import__("base64").b64encode("佐藤 花子".encode()).decode() + "?= <hanako@example.jp>"
    m["To"] = "x@example.jp"
    m["Subject"] = "=?utf-8?b?" + __import__("base64").b64encode("添付ファイル送付".encode()).decode() + "?="
    m["Date"] = "Sun, 31 Dec 2023 00:00:01 +0900"
    m.set_content("本文\n", charset="utf-8")
    m.add_attachment("表の内容\n".encode("utf-8"), maintype="application", subtype="octet-stream",
                     filename="report.txt")
    yield "utf8", m

    m = email.message_from_bytes(b"From: Long " + b"x" * 300 + b" <long@example.com>\nSubject: " + b"S" * 300 +
                                 b"\nDate: Wed, 7 Feb 2018 08:09:10 +0100\n\nlong\n")
    yield "long", m


def test_email_messages():
    for name in sorted(os.listdir(DATA)):
        if not name.startswith("msg_"):
            continue
        raw = open(os.path.join(DATA, name), "rb").read()
        yield name[:-4], raw


def cut(data):
    """The record's 255-byte cut."""
    if isinstance(data, str):
        data = data.encode("cp932")
    return data[:255]


JAPANESE = ("iso-2022-jp", "utf-8", "shift_jis", "euc-jp")


def decoded(value):
    """cp932 bytes: Japanese charsets converted, others kept as they are."""
    out = b""
    for data, charset in decode_header(value):
        if isinstance(data, str):
            data = data.encode("ascii")
        if charset and charset.lower() in JAPANESE:
            data = data.decode(charset).encode("cp932")
        out += data
    return out


def address(value):
    """The display name before an address in angle brackets, else the value."""
    real, addr = email.utils.parseaddr(value)
    if "<" not in value:
        return decoded(value.strip())
    return decoded(real) if real else addr.encode("ascii")


def date_text(value):
    parsed = email.utils.parsedate_tz(value)
    if not parsed:
        return ""
    y, mo, d, h, mi, s = parsed[:6]
    return "%04d-%02d-%02d %02d:%02d:%02d" % (y, mo, d, h, mi, s)


def plain_headers(raw):
    """The From/To/Subject/Date header lines hold one line each, once."""
    head = raw.split(b"\n\n", 1)[0].split(b"\n")
    seen = {}
    for i, line in enumerate(head):
        key = line.split(b":", 1)[0].lower()
        if key in (b"from", b"to", b"subject", b"date"):
            seen[key] = seen.get(key, 0) + 1
            if i + 1 < len(head) and head[i + 1][:1] in (b" ", b"\t"):
                return False
    return seen.get(b"from") == 1 and all(seen.get(k, 0) <= 1 for k in seen)


def announces_attachment(raw):
    up = raw.upper()
    return any(k in up for k in (b"-DISPOSITION: ATTACHMENT;", b"CONTENT-TYPE: IMAGE/",
                                 b"CONTENT-TYPE: MESSAGE/", b"CONTENT-TYPE: APPLICATION/"))


rows = []
items = [(n, m.as_bytes(policy=m.policy.clone(max_line_length=0))) for n, m in made_messages()] + list(test_email_messages())
for name, raw in items:
    made = not name.startswith("msg_")
    raw = raw.replace(b"\r\n", b"\n")
    if not made and not plain_headers(raw):
        continue
    msg = email.message_from_bytes(raw)
    try:
        frm = cut(address(msg["From"] or ""))
        to = cut(address(msg["To"])) if msg["To"] else b""
        subject = cut(decoded(msg["Subject"])) if msg["Subject"] else b""
    except (UnicodeError, LookupError, email.errors.HeaderParseError):
        continue
    if not frm or b"\t" in frm + to + subject:
        continue
    names = []
    if made and announces_attachment(raw):
        names = [cut(p.get_filename()).hex() for p in msg.walk() if p.get_filename()]
    with open(os.path.join(OUT, name + ".eml"), "wb") as f:
        f.write(raw.replace(b"\n", b"\r\n"))
    rows.append("\t".join([name, frm.hex(), to.hex(), subject.hex(), date_text(msg["Date"] or ""),
                           "|".join(names)]))

with open(os.path.join(OUT, "expect.tsv"), "w") as f:
    f.write("\n".join(rows) + "\n")
