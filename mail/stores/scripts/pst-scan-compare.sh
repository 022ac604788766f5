#!/bin/bash
# "mailprobe scan" over the real personal-folder stores compared with what
# pffexport -m items and readpst -r export: live messages per folder path
# (subjects, senders, submit dates as the long date), no IPM.Microsoft item;
# and over copies with messages taken out of the node tree (made by
# testsupport/derive-pst.py): exactly those come back, once, as deleted.
# Prints "pst-scan-compare-ok".
set -e
mailprobe=$1
src=$(cd "$(dirname "$0")/../../.." && pwd)
real=$src/../../shared/fixtures/real/mail
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in sample1 sample2 dist-list; do
  cp "$real/$f.pst" "$tmp/$f.pst"
  "$mailprobe" scan "$tmp/$f.pst" > "$tmp/$f.scan"
  pffexport -q -m items -t "$tmp/$f" "$tmp/$f.pst" >/dev/null 2>&1 || true
  mkdir -p "$tmp/$f.readpst"
  readpst -q -r -o "$tmp/$f.readpst" "$tmp/$f.pst" >/dev/null 2>&1 || true
done
python3 "$src/testsupport/derive-pst.py" delete "$real/sample1.pst" "$tmp/sample1-deleted.pst" 0x200024 >/dev/null
python3 "$src/testsupport/derive-pst.py" delete "$real/dist-list.pst" "$tmp/dist-list-deleted.pst" \
  0x200024 0x2000c4 >/dev/null
for f in sample1-deleted dist-list-deleted; do
  "$mailprobe" scan "$tmp/$f.pst" > "$tmp/$f.scan"
done
python3 - "$tmp" <<'PY'
import datetime, email, email.header, email.utils, mailbox, os, re, sys
tmp = sys.argv[1]
bad = 0
def fail(msg):
    global bad
    bad += 1
    print(msg)
def rows(f):
    out = []
    for line in open(f'{tmp}/{f}.scan', encoding='utf-8').read().splitlines():
        c = line.split('\t')
        if c[0].isdigit():
            out.append(dict(kind=c[1], folder=c[2], date=c[3], sender=c[4], subject=c[6]))
    return out
def long_date(text):
    # "Jan 14, 2009 10:00:00.000000000 UTC"
    m = re.match(r'(\w{3}) (\d\d), (\d{4})', text)
    if not m:
        return ''
    month = datetime.datetime.strptime(m.group(1), '%b').month
    return f'{int(m.group(3))}年{month}月{int(m.group(2))}日'
ITEM = re.compile(r'^(Message|Appointment|Contact|DistributionList|Task|Note|Meeting|Activity|Document)\d{5}$')
for f in ('sample1', 'sample2', 'dist-list'):
    ours = {}
    scanned = rows(f)
    for r in scanned:
        if r['kind'] == 'live':
            ours.setdefault(r['folder'].replace('\\', '/'), []).append((r['subject'], r['sender'], r['date']))
    theirs = {}
    root = f'{tmp}/{f}.export'
    for d, subdirs, _ in os.walk(root):
        for s in subdirs:
            if not ITEM.match(s) or '/Attachments' in d[len(root):]:
                continue
            item = os.path.join(d, s)
            listed = os.listdir(item)
            txt = 'OutlookHeaders.txt' if 'OutlookHeaders.txt' in listed else next(
                (x for x in listed if x.endswith('.txt') and x[:-4] in s), None)
            fields = {}
            if txt:
                for l in open(os.path.join(item, txt), encoding='utf-8', errors='replace'):
                    k, _, v = l.partition(':')
                    if k in ('Subject', 'Sender name', 'Client submit time', 'Message class') and k not in fields:
                        fields[k] = v.strip()
            if fields.get('Message class', '').startswith('IPM.Microsoft'):
                continue
            # The path below the top of the personal folders.
            rel = os.path.relpath(d, root).split('/')[1:]
            theirs.setdefault('/'.join(rel), []).append(
                (fields.get('Subject', ''), fields.get('Sender name', ''), long_date(fields.get('Client submit time', ''))))
    for where in sorted(set(ours) | set(theirs)):
        a, b = sorted(ours.get(where, [])), sorted(theirs.get(where, []))
        if a != b:
            fail(f'{f}: {where!r}: ours {a} pffexport {b}')
    for d, _, names in os.walk(f'{tmp}/{f}.readpst'):
        if 'mbox' not in names:
            continue
        folder = os.path.basename(d)
        mails = [(str(email.header.make_header(email.header.decode_header(m['Subject'] or ''))),
                  email.utils.parseaddr(m['From'] or '')[0]) for m in mailbox.mbox(os.path.join(d, 'mbox'))]
        mine = [(s, n) for where, items in ours.items() if where.split('/')[-1] == folder for s, n, _ in items]
        if sorted(mails) != sorted(mine):
            fail(f'{f}: readpst {folder}: {sorted(mails)} ours {sorted(mine)}')
    if not ours:
        fail(f'{f}: no messages stored')
    deleted = [r for r in scanned if r['kind'] == 'deleted']
    print(f'{f}: {sum(len(v) for v in ours.values())} live messages in {len(ours)} folders match; {len(deleted)} deleted')
    # The taken-out messages: gone from the live folders, back once as deleted.
    derived = {'sample1': 'sample1-deleted', 'dist-list': 'dist-list-deleted'}.get(f)
    if derived:
        after = rows(derived)
        live_before = sorted((r['folder'], r['subject']) for r in scanned if r['kind'] == 'live')
        live_after = sorted((r['folder'], r['subject']) for r in after if r['kind'] == 'live')
        gone = sorted(set(live_before) - set(live_after))
        back = sorted(('', r['subject']) for r in after if r['kind'] == 'deleted')
        folders = sorted(r['folder'] for r in after if r['kind'] == 'deleted')
        print(f'{derived}: taken out {gone}; deleted {back} in {folders}')
        if sorted(s for _, s in gone) != sorted(s for _, s in back) or not back:
            fail(f'{derived}: taken out {gone}, found deleted {back}')
        if len(live_after) + len(back) != len(live_before):
            fail(f'{derived}: {len(live_after)} live and {len(back)} deleted of {len(live_before)}')
print('pst-scan-compare-ok' if not bad else f'{bad} differences')
PY
