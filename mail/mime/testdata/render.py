# Messages for the renderer and what Python's email package makes of them.
# Usage: render.py OUTDIR [MAILDIR]. Writes NAME.eml (CR LF line ends) into OUTDIR and
# prints one line per message:
#   NAME <TAB> store <TAB> html <TAB> texts <TAB> slots
# texts: comma-separated hex of each text part Python decodes (CP932, after
# norm()); slots: comma-separated NAMEHEX:PAYLOADHEX (name decoded, CP932;
# payload as get_payload(decode=True)); "-" for none. Messages of CPython's
# test_email data are listed only where the renderer's rules and Python's
# parse describe the same parts; the others are listed with "?" as texts
# (rendered for robustness only). With MAILDIR (the shared real mail
# samples) and readpst at hand, the messages readpst exports from the
# sample stores are listed too.
import email
import email.base64mime
import email.encoders
import email.header
import email.policy
import glob
import mailbox
import os
import shutil
import random
import re
import subprocess
import sys
from email.mime.application import MIMEApplication
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.message import EmailMessage

OUT = sys.argv[1]
CRLF = email.policy.default.clone(linesep="\r\n")
JAPANESE = {"utf-8", "iso-2022-jp", "euc-jp", "shift_jis", "us-ascii", None}


def norm(data):
    lines = [l.rstrip(b" \t") for l in data.replace(b"\r", b"").split(b"\n")]
    return b"\n".join(l for l in lines if l)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def decoded_name(name):
    parts = email.header.decode_header(name)
    return str(email.header.make_header(parts))


def text_of(part, html):
    """The part's text as the renderer should show it, CP932, or None."""
    data = part.get_payload(decode=True)
    charset = part.get_content_charset()
    if charset not in JAPANESE:
        if any(b >= 0x80 for b in data):
            return None
        out = data
    else:
        try:
            out = data.decode(charset or "ascii").encode("cp932")
        except (UnicodeError, LookupError):
            return None
    out = out.replace(b"<br>", b"")
    if html:
        return None
    return norm(out)


def line(name, store, html, texts, slots):
    t = ",".join(x.hex() for x in texts) if texts else "-"
    s = ",".join(n.encode("cp932").hex() + ":" + (p.hex() if p is not None else "*") for n, p in slots) if slots else "-"
    print(f"{name}\t{store}\t{html}\t{t}\t{s}")
    sys.stdout.flush()


def write(name, data):
    with open(os.path.join(OUT, name + ".eml"), "wb") as f:
        f.write(data)


def made(name, msg, store=0, html=0, data=None):
    if data is None:
        policy = CRLF if isinstance(msg, EmailMessage) else email.policy.compat32.clone(linesep="\r\n")
        data = msg.as_bytes(policy=policy)
    data = crlf(data)
    write(name, data)
    parsed = email.message_from_bytes(data, policy=email.policy.default)
    texts, slots = [], []
    for part in parsed.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment" or part.get_content_maintype() not in ("text",):
            slots.append((decoded_name(part.get_filename()), part.get_payload(decode=True)))
        else:
            t = text_of(part, html and part.get_content_subtype() == "html")
            if t is not None:
                texts.append(t)
    line(name, store, html, texts, slots)


rnd = random.Random(41)
pdf = bytes(rnd.randrange(256) for _ in range(3000))
png = bytes(rnd.randrange(256) for _ in range(700))
jp = "日本語のメールです。\n二行目、カタカナとひらがな。\n"

# Single parts in every transfer encoding and charset.
for cte in ("7bit", "8bit", "base64", "quoted-printable"):
    for charset in ("utf-8", "iso-2022-jp", "shift_jis", "euc-jp"):
        if charset == "iso-2022-jp" and cte == "8bit":
            continue
        if charset in ("shift_jis", "euc-jp") and cte == "7bit":
            continue
        if charset == "utf-8" and cte == "7bit":
            continue
        m = MIMEText(jp, "plain", charset)
        del m["Content-Transfer-Encoding"]
        body = jp.encode(charset)
        m.set_payload(body)
        m.set_param("charset", charset)
        if cte == "base64":
            email.encoders.encode_base64(m)
        elif cte == "quoted-printable":
            email.encoders.encode_quopri(m)
        else:
            m["Content-Transfer-Encoding"] = cte
        m["Subject"] = email.header.Header("件名", "iso-2022-jp")
        m["From"] = "a@example.com"
        made(f"single-{charset}-{cte}", m)

plain = EmailMessage()
plain["Subject"] = "plain"
plain.set_content("Data: 5\nbox-shadow: none\nx\nAgenda: content-free\n")
made("single-ascii", plain)

html_only = EmailMessage()
html_only["Subject"] = "html"
html_only.set_content("<html><body><p>Hello <b>there</b></p></body></html>\n", subtype="html")
made("html-only", html_only)

mixed = EmailMessage()
mixed["Subject"] = "report"
mixed.set_content("Please find the report attached.\nRegards\n")
mixed.add_attachment(pdf, maintype="application", subtype="pdf", filename="report.pdf")
mixed.add_attachment(png, maintype="image", subtype="png", filename="chart.png")
mixed.add_attachment("a,b\n1,2\n", subtype="csv", filename="table.csv")
made("mixed-attachments", mixed)

alt = EmailMessage()
alt["Subject"] = "alternative"
alt.set_content("plain alternative text\n")
alt.add_alternative("<html><body><p>html alternative</p></body></html>\n", subtype="html")
made("alternative", alt)

nested = EmailMessage()
nested["Subject"] = "nested"
nested.set_content("nested plain part\n")
nested.add_alternative("<html><body>nested html part</body></html>\n", subtype="html")
nested.add_attachment(pdf[:500], maintype="application", subtype="octet-stream", filename="data.bin")
made("nested-alternative", nested)

inner = EmailMessage()
inner["Subject"] = "original message"
inner["From"] = "b@example.com"
inner.set_content("the forwarded text\n")
fwd = EmailMessage()
fwd["Subject"] = "Fwd: original"
fwd.set_content("see the forwarded message\n")
fwd.add_attachment(inner)
data = crlf(fwd.as_bytes(policy=CRLF))
write("forward", data)
# The forward is one slot named after the forwarded subject (its range is
# the forwarded body; Python gives a message, not bytes).
line("forward", 0, 0, [norm(b"see the forwarded message\n")], [("original message.dat", None)])

# An ISO-2022-JP header and attachment name as Japanese mail programs write them.
jm = MIMEMultipart()
jm["Subject"] = email.header.Header("報告書", "iso-2022-jp")
jm.attach(MIMEText("本文です。\n", "plain", "iso-2022-jp"))
att = MIMEApplication(pdf[:1000], "octet-stream")
word = email.header.Header("報告書.pdf", "iso-2022-jp").encode()
att.add_header("Content-Disposition", "attachment", filename=word)
att.set_param("name", word)
jm.attach(att)
made("japanese-names", jm)

# uuencoded attachment after the text (sharutils).
with open(os.path.join(OUT, "notes.txt"), "wb") as f:
    f.write(pdf[:777])
uu = subprocess.run(["uuencode", os.path.join(OUT, "notes.txt"), "notes.txt"], capture_output=True, check=True).stdout
data = crlf(b"From: c@example.com\nSubject: uu\n\nthe file follows\n\n" + uu)
write("uuencoded", data)
line("uuencoded", 0, 0, [norm(b"the file follows\n")], [("notes.txt", pdf[:777])])

# mpack's MIME attachment.
with open(os.path.join(OUT, "picture.bin"), "wb") as f:
    f.write(png)
subprocess.run(["mpack", "-s", "picture", "-o", os.path.join(OUT, "mpack.raw"), os.path.join(OUT, "picture.bin")],
               check=True, capture_output=True)
with open(os.path.join(OUT, "mpack.raw"), "rb") as f:
    data = crlf(f.read())
write("mpack", data)
# munpack, the second decoder, must give the original bytes too.
unpacked = os.path.join(OUT, "munpack")
os.mkdir(unpacked)
subprocess.run(["munpack", "-q", "-C", unpacked, os.path.join(OUT, "mpack.eml")], check=True, capture_output=True)
with open(os.path.join(unpacked, "picture.bin"), "rb") as f:
    assert f.read() == png, "munpack does not give the original bytes"
line("mpack", 0, 0, [], [("picture.bin", png)])

# Eudora stores attachments outside the mailbox.
data = crlf(b"From: d@example.com\nSubject: eudora\n\nsee the file\n"
            b"Attachment Converted: \"c:\\eudora\\attach\\x.pdf\"\n")
write("eudora", data)
# The slot names the file outside the mailbox; it holds no bytes.
line("eudora", 2, 0, [norm(b"see the file\n")], [('"c:\\eudora\\attach\\x.pdf"', None)])

# AL-Mail: text, then the attachment's header lines and data without MIME parts.
data = crlf(b"From: e@example.com\nSubject: almail\n\nbody of the message\n"
            b"Content-Disposition: attachment; filename=\"z.bin\"\n"
            b"Content-Transfer-Encoding: base64\n\n" + email.base64mime.body_encode(png).encode())
write("almail", data)
line("almail", 6, 0, [norm(b"body of the message\n")], [("z.bin", png)])

# Messages that readpst exports from the real sample stores.
if len(sys.argv) > 2 and shutil.which("readpst"):
    for store in sorted(glob.glob(os.path.join(sys.argv[2], "*.pst"))):
        base = os.path.splitext(os.path.basename(store))[0]
        folder = os.path.join(OUT, "readpst-" + base)
        os.mkdir(folder)
        subprocess.run(["readpst", "-q", "-o", folder, store], check=True, capture_output=True)
        for k, box in enumerate(sorted(glob.glob(folder + "/**/*.mbox", recursive=True))):
            mb = mailbox.mbox(box)
            for key in mb.keys():
                made(f"readpst-{base}-{k}-{key}", None, data=mb.get_bytes(key))

# CPython's test messages where both readings describe the same parts.
for path in sorted(glob.glob("/usr/lib/python3*/test/test_email/data/msg_*.txt"))[:200]:
    name = "test_email-" + os.path.basename(path)[:-4]
    with open(path, "rb") as f:
        data = crlf(f.read())
    write(name, data)
    header, sep, body = data.partition(b"\r\n\r\n")
    msg = email.message_from_bytes(data, policy=email.policy.compat32)
    ctype = msg.get_content_type() if msg["Content-Type"] else None
    lower = header.lower()
    cte_at = lower.find(b"\ncontent-transfer-encoding:")
    ct_at = lower.find(b"content-type:")
    # A text that does not open with a header field is not a message here.
    texts, slots, ok = [], [], bool(sep) and re.match(rb"[!-9;-~]+:", data) is not None
    if (ctype in ("text/plain", "text/html") or ct_at < 0) and ok:
        ok = cte_at < 0 or ct_at < cte_at
        ok = ok and b"content-disposition: attachment;" not in data.lower() and b"\r\nbegin" not in data
        t = text_of(msg, False) if ok else None
        ok = ok and t is not None
        texts = [t] if ok else []
    elif ctype == "multipart/mixed" and ok and msg.get_boundary():
        b = msg.get_boundary().encode()
        raw = data.split(b"--" + b)
        ok = len(raw) >= 3 and header.count(b"boundary=") == 1
        for chunk, part in zip(raw[1:], msg.get_payload() if ok else []):
            low = chunk.lower()
            attach = any(k in low for k in (b"-disposition: attachment;", b"content-type: image/",
                                            b"content-type: message/", b"content-type: application/"))
            if attach:
                if part.is_multipart() or not part.get_filename() or b"filename*" in low or b"name*" in low:
                    ok = False
                    break
                slots.append((decoded_name(part.get_filename()), part.get_payload(decode=True)))
            elif part.get_content_type() == "text/plain" and not part.is_multipart():
                ph, _, _ = chunk.partition(b"\r\n\r\n")
                pl = ph.lower()
                if pl.find(b"content-type:") < 0 or 0 <= pl.find(b"content-transfer-encoding:") < pl.find(b"content-type:"):
                    ok = False
                    break
                t = text_of(part, False)
                if t is None:
                    ok = False
                    break
                texts.append(t)
            else:
                ok = False
                break
    else:
        ok = False
    if ok and (texts or slots):
        line(name, 0, 0, texts, slots)
    else:
        print(f"{name}\t0\t0\t?\t-")
