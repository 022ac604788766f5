#!/usr/bin/env python3
"""Prints the subject of every message of an mbox file as Python's mailbox
reader finds them, one per line, decoded as the mail record keeps it:
encoded words of Japanese charsets in cp932, other charsets as their bytes.

Usage: mbox-subjects.py FILE
"""
import mailbox
import sys
from email.header import decode_header

JAPANESE = ("iso-2022-jp", "utf-8", "shift_jis", "euc-jp")

for message in mailbox.mbox(sys.argv[1], create=False):
    value = message.get("Subject", "")
    out = b""
    try:
        for data, charset in decode_header(str(value)):
            if isinstance(data, str):
                data = data.encode("cp932", "replace")
            elif charset and charset.lower() in JAPANESE:
                data = data.decode(charset, "replace").encode("cp932", "replace")
            out += data
    except Exception:
        out = str(value).encode("cp932", "replace")
    sys.stdout.buffer.write(out.replace(b"\n", b" ") + b"\n")
