#!/bin/bash
# "mailprobe attachments" over real stores: every file attachment that
# pffexport writes from the public personal-folder files equals one that
# mailprobe saves from the same file (embedded items are no files and are
# left out), and the attachments of a Netscape mailbox written with Python's
# mailbox module from messages of real encoders equal what munpack and
# Python's email decode, as does a 20 MB random attachment Python's email
# encoded, in a CR LF and in an LF mailbox. Prints "attachments-ok" when
# all holds.
set -e
mailprobe=$1
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0
for pst in sample1 sample2 dist-list; do
  f=/work/shared/fixtures/real/mail/$pst.pst
  [ -f "$here/../shared/fixtures/real/mail/$pst.pst" ] && f=$here/../shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] || continue
  mkdir -p "$tmp/$pst/ours"
  (cd "$tmp/$pst" && pffexport -q -t ref "$f" > /dev/null 2>&1) || { echo "$pst: pffexport failed"; bad=1; continue; }
  "$mailprobe" list "$f" 2> /dev/null | awk -F'\t' 'NF == 8 && $5 > 0 { print $1 }' > "$tmp/$pst/with"
  while read -r index; do
    mkdir -p "$tmp/$pst/ours/$index"
    "$mailprobe" attachments "$f" "$index" "$tmp/$pst/ours/$index" > /dev/null 2>&1 || true
  done < "$tmp/$pst/with"
  python3 "$here/mail/recovery/scripts/pff-attachments-match.py" "$tmp/$pst/ref.export" "$tmp/$pst/ours" || bad=1
done
# A Netscape mailbox ("From - " lines, CR LF) of the real encoders' messages.
python3 "$here/mail/recovery/scripts/make-attachment-messages.py" "$tmp/made"
python3 - "$tmp/made" "$tmp/box.mbox" <<'PY'
import sys
made, path = sys.argv[1:]
out = b''
for kind in ('python', 'mpack', 'uuencode', 'binhex'):
    raw = open('%s/%s.eml' % (made, kind), 'rb').read().replace(b'\r\n', b'\n')
    lines = [b'From - Mon Jan 05 09:03:07 2004', b'X-Mozilla-Status: 0001']
    lines += [b'>' + l if l.startswith(b'From ') else l for l in raw.rstrip(b'\n').split(b'\n')]
    out += b''.join(l + b'\r\n' for l in lines) + b'\r\n'
open(path, 'wb').write(out)
PY
"$mailprobe" list "$tmp/box.mbox" 2> /dev/null | awk -F'\t' 'NF == 8 { print $1 "\t" $5 }' > "$tmp/box.list"
[ "$(wc -l < "$tmp/box.list")" = 4 ] || { echo "mbox: $(cat "$tmp/box.list")"; bad=1; }
i=0
for kind in python mpack uuencode binhex; do
  mkdir -p "$tmp/box/$kind"
  "$mailprobe" attachments "$tmp/box.mbox" $i "$tmp/box/$kind" > /dev/null 2>&1 || { echo "mbox $kind: not saved"; bad=1; }
  for ref in "$tmp/made/ref-$kind"/*; do
    cmp -s "$ref" "$tmp/box/$kind/$(basename "$ref")" || { echo "mbox $kind: $(basename "$ref") differs"; bad=1; }
  done
  i=$((i + 1))
done
# A 20 MB attachment: the file equals what Python's email decodes.
python3 - "$tmp" <<'PY'
import email, email.message, email.policy, mailbox, os, sys
tmp = sys.argv[1]
msg = email.message.EmailMessage()
msg['From'] = 'a@example.jp'
msg['Subject'] = 'big'
msg.set_content('The file.\n')
msg.add_attachment(os.urandom(20 << 20), maintype='application', subtype='octet-stream', filename='big.bin')
raw = msg.as_bytes(policy=email.policy.SMTP)
parsed = email.message_from_bytes(raw, policy=email.policy.default)
open(os.path.join(tmp, 'big.ref'), 'wb').write(next(parsed.iter_attachments()).get_content())
lines = [b'From - Mon Jan 05 09:03:07 2004'] + raw.replace(b'\r\n', b'\n').rstrip(b'\n').split(b'\n')
open(os.path.join(tmp, 'big-crlf.mbox'), 'wb').write(b''.join(l + b'\r\n' for l in lines) + b'\r\n')
box = mailbox.mbox(os.path.join(tmp, 'big-lf.mbox'), create=True)
box.add(mailbox.mboxMessage(raw.replace(b'\r\n', b'\n')))
box.flush()
PY
for form in crlf lf; do
  mkdir -p "$tmp/big-$form"
  "$mailprobe" attachments "$tmp/big-$form.mbox" 0 "$tmp/big-$form" > /dev/null 2>&1 || { echo "big $form: not saved"; bad=1; }
  cmp -s "$tmp/big.ref" "$tmp/big-$form/big.bin" || { echo "big $form: big.bin differs"; bad=1; }
done
[ $bad = 0 ] && echo attachments-ok
