#!/usr/bin/env python3
# make-attachment-messages.py OUT: messages with attachments made by real
# encoders, and what the reference decoders make of them:
#   OUT/python.eml    Python's email: base64 and quoted-printable parts;
#                     OUT/ref-python/NAME from get_payload(decode=True)
#   OUT/mpack.eml     mpack (base64); OUT/ref-mpack/ from munpack
#   OUT/uuencode.eml  a part holding uuencode's block; OUT/ref-uuencode/ from uudecode
#   OUT/binhex.eml    a part of macutils' binhex text; OUT/ref-binhex/ from hexbin
#   OUT/hostile.eml   attachments whose names try to leave the folder
import email.message
import email.policy
import os
import random
import subprocess
import sys

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
rng = random.Random(48)
def data(n):
    return bytes(rng.randrange(256) for _ in range(n))
def ref(kind):
    path = os.path.join(out, 'ref-' + kind)
    os.makedirs(path, exist_ok=True)
    return path
def save(name, message_bytes):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(message_bytes)

# Python's email.
m = email.message.EmailMessage()
m['From'] = 'Taro Yamada <taro@example.jp>'
m['To'] = 'hanako@example.jp'
m['Subject'] = 'report'
m['Date'] = 'Mon, 5 Jan 2004 09:03:07 +0900'
m.set_content('See the attached files.\n')
m.add_attachment(data(10000), maintype='application', subtype='octet-stream', filename='report.bin')
m.add_attachment('caf\u00e9 na\u00efve r\u00e9sum\u00e9\n' * 40, subtype='plain', charset='latin-1',
                 cte='quoted-printable', filename='notes.txt')
save('python.eml', m.as_bytes(policy=email.policy.SMTP))
for part in email.message_from_bytes(m.as_bytes(policy=email.policy.SMTP), policy=email.policy.default).iter_attachments():
    with open(os.path.join(ref('python'), part.get_filename()), 'wb') as f:
        f.write(part.get_payload(decode=True))

# mpack.
work = os.path.join(out, 'work')
os.makedirs(work, exist_ok=True)
with open(os.path.join(work, 'photo.jpg'), 'wb') as f:
    f.write(data(30000))
subprocess.run(['mpack', '-s', 'photo', '-o', os.path.join(out, 'mpack.eml'), 'photo.jpg'], cwd=work, check=True)
subprocess.run(['munpack', '-q', os.path.join(out, 'mpack.eml')], cwd=ref('mpack'), check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# As a mail program stores it: a sender and CR LF line ends.
with open(os.path.join(out, 'mpack.eml'), 'rb') as f:
    packed = f.read()
save('mpack.eml', b'From: jiro@example.jp\r\n' + packed.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n'))

# uuencode.
with open(os.path.join(work, 'table.xls'), 'wb') as f:
    f.write(data(7000))
uu = subprocess.run(['uuencode', 'table.xls', 'table.xls'], cwd=work, check=True, capture_output=True).stdout
save('uuencode.eml', b'From: jiro@example.jp\r\nTo: taro@example.jp\r\nSubject: table\r\n'
     b'Date: Mon, 5 Jan 2004 09:03:07 +0900\r\nMIME-Version: 1.0\r\n'
     b'Content-Type: multipart/mixed; boundary="UU"\r\n\r\n--UU\r\nContent-Type: text/plain\r\n\r\n'
     b'The table.\r\n--UU\r\nContent-Type: application/octet-stream; name="table.xls"\r\n'
     b'Content-Transfer-Encoding: x-uuencode\r\n'
     b'Content-Disposition: attachment; filename="table.xls"\r\n\r\n' + uu.replace(b'\n', b'\r\n') +
     b'\r\n--UU--\r\n')
subprocess.run(['uudecode', '-o', os.path.join(ref('uuencode'), 'table.xls')], input=uu, check=True)

# macutils' binhex, with the marker line BinHex writes.
with open(os.path.join(work, 'chart.pict'), 'wb') as f:
    f.write(data(5000) + b'\x90' * 300 + data(200))
hqx = subprocess.run(['binhex', '-d', 'chart.pict'], cwd=work, check=True, capture_output=True).stdout
hqx = b'(This file must be converted with BinHex 4.0)' + hqx[hqx.index(b'\n'):]
with open(os.path.join(work, 'chart.hqx'), 'wb') as f:
    f.write(hqx)
subprocess.run(['hexbin', '-d', '-n', 'chart', os.path.join(work, 'chart.hqx')], cwd=ref('binhex'), check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.rename(os.path.join(ref('binhex'), 'chart.data'), os.path.join(ref('binhex'), 'chart.pict'))
save('binhex.eml', b'From: jiro@example.jp\r\nTo: taro@example.jp\r\nSubject: chart\r\n'
     b'Date: Mon, 5 Jan 2004 09:03:07 +0900\r\nMIME-Version: 1.0\r\n'
     b'Content-Type: multipart/mixed; boundary="BH"\r\n\r\n--BH\r\nContent-Type: text/plain\r\n\r\nChart.\r\n'
     b'--BH\r\nContent-Type: application/mac-binhex40; name="chart.pict"\r\n'
     b'Content-Transfer-Encoding: x-binhex\r\n'
     b'Content-Disposition: attachment; filename="chart.pict"\r\n\r\n' + hqx.replace(b'\n', b'\r\n') +
     b'\r\n--BH--\r\n')

# Hostile names.
m = email.message.EmailMessage()
m['From'] = 'x@example.jp'
m['Subject'] = 'names'
m.set_content('names\n')
for n, name in enumerate(['..\\..\\x.txt', '/etc/x', 'a:b', 'CON', 'n' * 300 + '.txt', 'tab\there\x01.txt', '..']):
    m.add_attachment(b'hostile %d\n' % n, maintype='application', subtype='octet-stream', filename=name)
save('hostile.eml', m.as_bytes(policy=email.policy.SMTP))
