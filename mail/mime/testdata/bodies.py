#!/usr/bin/env python3
"""Base64 and quoted-printable parts as Python decodes them: for every such
part of the messages in test_email's data and of messages made here, N.raw
holds the encoded payload, N.dec get_payload(decode=True) and N.kind the
encoding (b or q)."""
import email
import email.policy
import glob
import os
import random
import sys
from email.message import EmailMessage

out = sys.argv[1]
messages = []
for path in sorted(glob.glob("/usr/lib/python3*/test/test_email/data/msg_*.txt")):
    with open(path, "rb") as f:
        messages.append(email.message_from_bytes(f.read()))

rng = random.Random(41)
for i in range(6):
    m = EmailMessage()
    m["Subject"] = "made %d" % i
    text = "".join(rng.choice(["日本語のテキスト", "abc def ", "=", "\t", " \n", "長い行" * 30, "x" * 80])
                   for _ in range(40))
    m.set_content(text, charset="shift_jis" if i % 2 else "utf-8", cte="quoted-printable")
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 5000)))
    m.add_attachment(data, maintype="application", subtype="octet-stream", filename="d%d.bin" % i)
    m.add_attachment(data, maintype="application", subtype="octet-stream", filename="q%d.bin" % i,
                     cte="quoted-printable")
    messages.append(email.message_from_bytes(m.as_bytes()))

n = 0
for m in messages:
    for part in m.walk():
        if part.is_multipart():
            continue
        cte = str(part.get("Content-Transfer-Encoding", "")).strip().lower()
        if cte not in ("base64", "quoted-printable"):
            continue
        raw = part.get_payload(decode=False)
        if not isinstance(raw, str):
            continue
        dec = part.get_payload(decode=True)
        base = os.path.join(out, str(n))
        with open(base + ".raw", "wb") as f:
            f.write(raw.encode("latin-1", errors="replace"))
        with open(base + ".dec", "wb") as f:
            f.write(dec)
        with open(base + ".kind", "w") as f:
            f.write("b" if cte == "base64" else "q")
        n += 1
print(n)
