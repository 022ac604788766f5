#!/bin/bash
# "mailprobe list FILE" over mailboxes written with Python's mailbox module:
# the message lines and the tree counts must equal what Python's mailbox
# reader finds (an X-Mozilla-Status with 0x0008 is a deleted message; an
# Eudora mailbox has no deleted flag). A dot-terminated store shows only the
# all-messages item; a file that is no mail store is refused. Prints
# "list-ok" when all holds.
set -e
mailprobe=$1
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/mail/stores/make-scan-expectations.py" "$tmp"
bad=0
for box in netscape.mbox eudora.mbx; do
  "$mailprobe" list "$tmp/$box" > "$tmp/$box.list" 2>/dev/null
  python3 - "$tmp/$box" "$tmp/$box.list" <<'PY' || bad=1
import mailbox, sys
path, listing = sys.argv[1], sys.argv[2]
flags = []
for m in mailbox.mbox(path):
    status = m.get('X-Mozilla-Status')
    flags.append('deleted' if status and int(status, 16) & 0x0008 else 'live')
lines = open(listing, encoding='utf-8').read().split('\n')
rows = [l.split('\t') for l in lines if l.count('\t') == 7]
tree = [l for l in lines if l and l.count('\t') == 0]
got = [r[1] for r in rows]
live, deleted = flags.count('live'), flags.count('deleted')
want = ['すべてのﾒｯｾｰｼﾞ (%d)' % (live + deleted), '  通常のﾒｯｾｰｼﾞ (%d)' % live,
        '  削除ﾒｯｾｰｼﾞ (%d)' % deleted]
ok = got == flags and tree[:3] == want and [r[0] for r in rows] == [str(i) for i in range(len(rows))]
if not ok:
    print(path, 'differs:', got, flags, tree, want)
sys.exit(0 if ok else 1)
PY
done
# A DBX folder file of make-dbx.py: its listing names the live, deleted and
# freed messages (freed ones are found as deleted).
python3 "$here/testsupport/make-dbx.py" "$tmp/folder.dbx" pad
"$mailprobe" list "$tmp/folder.dbx" > "$tmp/dbx.list" 2>/dev/null
live=$(grep -c '^live' "$tmp/folder.dbx.tsv" || true)
deleted=$(grep -cE '^(deleted|freed)' "$tmp/folder.dbx.tsv" || true)
want=$(printf 'すべてのﾒｯｾｰｼﾞ (%d)\n  通常のﾒｯｾｰｼﾞ (%d)\n  削除ﾒｯｾｰｼﾞ (%d)' $((live + deleted)) $live $deleted)
got=$(grep -v $'\t' "$tmp/dbx.list" | head -3)
[ "$got" = "$want" ] || { echo "dbx tree: $got"; bad=1; }
# The real personal-folder stores: the all-messages count is the number of
# messages listed; every folder item nests under the live or deleted item.
for pst in sample1 sample2 dist-list; do
  f=$here/../shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] || f=/work/shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] || continue
  "$mailprobe" list "$f" > "$tmp/pst.list" 2>/dev/null
  n=$(grep -c $'\t' "$tmp/pst.list" || true)
  first=$(grep -v $'\t' "$tmp/pst.list" | head -1)
  [ "$first" = "すべてのﾒｯｾｰｼﾞ ($n)" ] || { echo "$pst tree: $first"; bad=1; }
  grep -v $'\t' "$tmp/pst.list" | tail -n +2 | grep -qv '^  ' && { echo "$pst: folder outside the tree"; bad=1; }
done
"$mailprobe" list "$tmp/messages.bmf" > "$tmp/bmf.list" 2>/dev/null
n=$(grep -c $'\t' "$tmp/bmf.list" || true)
tree=$(grep -v $'\t' "$tmp/bmf.list")
[ "$tree" = "すべてのﾒｯｾｰｼﾞ ($n)" ] || { echo "dot-terminated tree: $tree"; bad=1; }
# Attachment counts against Python's email: leaf parts given as attachments
# or of a non-text type, in the mbox and in each single message file (one
# live message). Forwarded (message/*) and signed messages are left out: the
# screen names a forwarded message as an attachment of its own and does not
# count a signature. The tree's attachment item counts them all.
# (A message file whose first bytes name no header the detection knows is
# refused as no mail store, and left out.)
for eml in "$tmp"/*.eml; do
  "$mailprobe" list "$eml" > "$eml.list" 2>/dev/null || true
done
python3 - "$tmp" <<'PY' || bad=1
import email, email.policy, glob, mailbox, sys
tmp = sys.argv[1]
bad = 0
def counted(m):
    up = m.as_bytes().upper()
    if not any(k in up for k in (b"-DISPOSITION: ATTACHMENT;", b"CONTENT-TYPE: IMAGE/",
                                 b"CONTENT-TYPE: MESSAGE/", b"CONTENT-TYPE: APPLICATION/")):
        return 0
    return sum(1 for p in m.walk() if not p.is_multipart() and
               (p.get_content_disposition() == 'attachment' or
                p.get_content_maintype() in ('image', 'application', 'audio', 'video')))
def ordinary(m):
    return m.get_content_maintype() != 'message' and m.get_content_type() != 'multipart/signed'
def listing(path):
    lines = open(path, encoding='utf-8').read().split('\n')
    rows = [l.split('\t') for l in lines if l.count('\t') == 7]
    tree = [l.strip() for l in lines if l and '\t' not in l]
    return rows, tree
rows, tree = listing(f'{tmp}/netscape.mbox.list')
for row, m in zip(rows, mailbox.mbox(f'{tmp}/netscape.mbox')):
    if ordinary(m) and int(row[4]) != counted(m):
        bad += 1
        print('netscape.mbox message', row[0], 'attachments', row[4], 'python', counted(m))
if f'添付ﾌｧｲﾙ ({sum(int(r[4]) for r in rows)})' not in tree:
    bad += 1
    print('netscape.mbox tree', tree)
files = 0
for path in sorted(glob.glob(f'{tmp}/*.eml')):
    m = email.message_from_binary_file(open(path, 'rb'))
    rows, tree = listing(path + '.list')
    if not tree:
        continue
    live = 1 if m.get('From') else 0
    want = ['すべてのﾒｯｾｰｼﾞ (%d)' % live, '通常のﾒｯｾｰｼﾞ (%d)' % live, '削除ﾒｯｾｰｼﾞ (0)']
    if tree[:3] != want or len(rows) != live:
        bad += 1
        print(path, 'tree', tree[:3], want)
    if live and ordinary(m):
        files += 1
        n = counted(m)
        if int(rows[0][4]) != n or tree[3] != '添付ﾌｧｲﾙ (%d)' % n:
            bad += 1
            print(path, 'attachments', rows[0][4], tree[3:4], 'python', n)
if files < 10:
    bad += 1
    print('only', files, 'message files compared')
sys.exit(1 if bad else 0)
PY
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 73 + 11) % 256 for i in range(5000)))' > "$tmp/noise.bin"
if "$mailprobe" list "$tmp/noise.bin" > "$tmp/noise.list" 2> "$tmp/noise.err"; then bad=1; fi
grep -q "ﾒｰﾙﾌｧｲﾙの形式ではありません" "$tmp/noise.err" || { echo "no refusal"; bad=1; }
[ -s "$tmp/noise.list" ] && { echo "noise listed"; bad=1; }
[ $bad = 0 ] && echo list-ok
