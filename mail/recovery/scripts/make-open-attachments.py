#!/usr/bin/env python3
"""Writes DIR/open.mbox, a Netscape mailbox: one message whose attachments are a PDF document,
a program by its name, a script and an ELF program by their first bytes,
then a plain message; and each attachment's bytes as NAME.expected."""
import sys
from email import policy
from email.message import EmailMessage

folder = sys.argv[1]
parts = [
    ("report.pdf", "application", "pdf", b"%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"),
    ("setup.exe", "application", "octet-stream", b"MZ\x90\x00\x03\x00\x00\x00" + b"\x00" * 56),
    ("notes.txt", "text", "plain", b"#!/bin/sh\necho recovered mail runs nothing\n"),
    ("data.dat", "application", "octet-stream", b"\x7fELF\x02\x01\x01\x00" + b"\x00" * 56),
]
message = EmailMessage()
message["From"] = "Sender <sender@example.com>"
message["To"] = "someone@example.com"
message["Subject"] = "four attachments"
message["Date"] = "Mon, 05 Jan 2004 09:03:07 +0900"
message.set_content("See the attachments.\n")
for name, main, sub, data in parts:
    message.add_attachment(data, maintype=main, subtype=sub, filename=name)
messages = [message]
plain = EmailMessage()
plain["From"] = "Other <other@example.com>"
plain["To"] = "someone@example.com"
plain["Subject"] = "no attachments"
plain["Date"] = "Tue, 06 Jan 2004 10:00:00 +0900"
plain.set_content("Only text.\n")
messages.append(plain)
# A Netscape mailbox: a "From - " line and the status header before each
# message, CR LF line ends.
with open(folder + "/open.mbox", "wb") as out:
    for m in messages:
        out.write(b"From - Mon Jan  5 00:03:07 2004\r\nX-Mozilla-Status: 0001\r\n")
        out.write(m.as_bytes(policy=policy.SMTP))
for name, _, _, data in parts:
    with open(folder + "/" + name + ".expected", "wb") as out:
        out.write(data)
