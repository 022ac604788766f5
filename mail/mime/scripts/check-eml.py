#!/usr/bin/env python3
# check-eml.py EML OUTDIR: reads the message with the email package
# (policy=default) and writes OUTDIR/summary.txt, one "key value" line each:
# defects (of every part), header-defects, subject, from, date, from-addresses
# and to-addresses (the address specs, comma-separated), body (the plain text
# part, written to OUTDIR/body.txt in UTF-8), html (the HTML part, to
# OUTDIR/html.txt), then "attachment N NAME" per attachment, whose decoded
# bytes go to OUTDIR/attachment-N.
import email
import email.policy
import os
import sys

path, out = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    msg = email.message_from_bytes(f.read(), policy=email.policy.default)
lines = []
defects = [type(d).__name__ for part in msg.walk() for d in part.defects]
lines.append('defects ' + ','.join(defects))
header_defects = []
for name in ('subject', 'from', 'to', 'date', 'received', 'x-mailer'):
    value = msg[name]
    if value is not None:
        header_defects += ['%s:%s' % (name, type(d).__name__) for d in value.defects]
lines.append('header-defects ' + ','.join(header_defects))
lines.append('subject ' + str(msg['subject'] or ''))
lines.append('from ' + str(msg['from'] or ''))
lines.append('date ' + str(msg['date'] or ''))
for name in ('from', 'to'):
    value = msg[name]
    specs = [a.addr_spec for a in value.addresses] if value is not None else []
    lines.append('%s-addresses %s' % (name, ','.join(specs)))
body = msg.get_body(preferencelist=('plain',)) if msg.is_multipart() else None
lines.append('body ' + ('yes' if body is not None else 'no'))
if body is not None:
    with open(os.path.join(out, 'body.txt'), 'w', encoding='utf-8', newline='') as f:
        f.write(body.get_content())
html = msg.get_body(preferencelist=('html',)) if msg.is_multipart() else None
lines.append('html ' + ('yes' if html is not None else 'no'))
if html is not None:
    with open(os.path.join(out, 'html.txt'), 'w', encoding='utf-8', newline='') as f:
        f.write(html.get_content())
for i, part in enumerate(msg.iter_attachments() if msg.is_multipart() else []):
    data = part.get_payload(decode=True) or b''
    with open(os.path.join(out, 'attachment-%d' % i), 'wb') as f:
        f.write(data)
    lines.append('attachment %d %s' % (i, part.get_filename()))
with open(os.path.join(out, 'summary.txt'), 'w', encoding='utf-8') as f:
    f.write('\n'.join(lines) + '\n')
