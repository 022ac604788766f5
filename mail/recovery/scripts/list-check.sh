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
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 73 + 11) % 256 for i in range(5000)))' > "$tmp/noise.bin"
if "$mailprobe" list "$tmp/noise.bin" > "$tmp/noise.list" 2> "$tmp/noise.err"; then bad=1; fi
grep -q "ﾒｰﾙﾌｧｲﾙの形式ではありません" "$tmp/noise.err" || { echo "no refusal"; bad=1; }
[ -s "$tmp/noise.list" ] && { echo "noise listed"; bad=1; }
[ $bad = 0 ] && echo list-ok
