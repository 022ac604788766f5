#!/bin/bash
# Messages of the stores "mailprobe make-pst" writes (ANSI and Unicode),
# every one saved by "mailprobe recover" in one run and read back by Python's
# email package: no defect on any part or header, From and To addresses as
# the store holds them, the text, HTML and compressed RTF bodies, the date
# of a message never submitted, the attachments under
# their long names with their bytes, both messages of one name written, and
# the hidden configuration item not listed. Prints "pst-eml-ok".
set -e
mailprobe=$1
# Dates are written in local time: the zone is fixed.
export TZ=UTC
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0
for format in 14 23; do
  store=$tmp/store$format.pst
  "$mailprobe" make-pst $format "$store" > /dev/null
  "$mailprobe" list "$store" 2> /dev/null | awk -F'\t' 'NF == 8' > "$tmp/list$format"
  n=$(wc -l < "$tmp/list$format")
  mkdir -p "$tmp/out$format"
  "$mailprobe" recover "$store" "$tmp/out$format" $(seq 0 $((n - 1))) > "$tmp/rec$format" 2> /dev/null ||
    { echo "$format: run failed"; bad=1; }
  # One message asked for: one file.
  mkdir -p "$tmp/one$format"
  "$mailprobe" recover "$store" "$tmp/one$format" 2 > /dev/null 2>&1 || { echo "$format: single run failed"; bad=1; }
  [ "$(ls "$tmp/one$format" | wc -l)" = 1 ] || { echo "$format: $(ls "$tmp/one$format" | wc -l) files for one message"; bad=1; }
  i=0
  while IFS=$'\t' read -r index kind name; do
    i=$((i + 1))
    [ "$kind" = ok ] || { echo "$format $index: $kind $name"; bad=1; continue; }
    mkdir -p "$tmp/check$format-$i"
    python3 "$here/mail/mime/scripts/check-eml.py" "$name" "$tmp/check$format-$i"
  done < "$tmp/rec$format"
  python3 - "$format" "$tmp" <<'PY' || bad=1
import glob, os, sys
fmt, tmp = sys.argv[1], sys.argv[2]
unicode = fmt == '23'
subject = 'Matrícula ç é ã' if unicode else 'Enrollment'
body = 'Olá, a matrícula está confirmada. Até já!' if unicode else 'The enrollment is confirmed.'
long_name = 'relatório final.txt' if unicode else 'final report.txt'
expected = {
    subject: dict(frm='ana@example.com.br', to='bruno@example.com,carla@example.org', body=body,
                  attachments={long_name: b'first file\n', 'second part.bin': bytes(range(6))}),
    'html only': dict(frm='html@example.com', to='', body='Hello HTML world', html='<html><body><p>Hello <b>HTML</b> world</p>'
                      '<img src="cid:part1"></body></html>', attachments={}),
    'same one': dict(frm='', to='', body='one of two', attachments={}),
    'rtf only': dict(frm='', to='', body='Olá, RTF body\nSecond line €', attachments={},
                     date='Wed, 14 Jan 2009 10:00:00 +0000'),
}
seen = []
ok = True
def fail(*what):
    global ok
    ok = False
    print(fmt, *what)
for summary in sorted(glob.glob(os.path.join(tmp, 'check%s-*' % fmt, 'summary.txt'))):
    folder = os.path.dirname(summary)
    lines = open(summary, encoding='utf-8').read().splitlines()
    fields = {}
    attachments = {}
    for line in lines:
        key, _, value = line.partition(' ')
        if key == 'attachment':
            number, _, name = value.partition(' ')
            attachments[name] = open(os.path.join(folder, 'attachment-' + number), 'rb').read()
        else:
            fields[key] = value
    got = fields.get('subject', '')
    seen.append(got)
    want = expected.get(got)
    if want is None:
        fail('unexpected message', got)
        continue
    for key in ('defects', 'header-defects'):
        if fields.get(key):
            fail(got, key, fields[key])
    if fields.get('from-addresses') != want['frm']:
        fail(got, 'from', fields.get('from-addresses'))
    if fields.get('to-addresses') != want['to']:
        fail(got, 'to', fields.get('to-addresses'))
    if 'body' in want and open(os.path.join(folder, 'body.txt'), encoding='utf-8').read().rstrip('\r\n') != want['body']:
        fail(got, 'body differs')
    if 'html' in want and (fields.get('html') != 'yes' or
                           open(os.path.join(folder, 'html.txt'), encoding='utf-8').read().rstrip('\r\n') != want['html']):
        fail(got, 'html differs')
    if 'date' in want and fields.get('date') != want['date']:
        fail(got, 'date', fields.get('date'))
    if attachments != want['attachments']:
        fail(got, 'attachments', sorted(attachments))
if sorted(seen) != sorted([subject, 'html only', 'rtf only', 'same one', 'same one']):
    fail('messages', seen)
sys.exit(0 if ok else 1)
PY
done
[ $bad = 0 ] && echo pst-eml-ok
