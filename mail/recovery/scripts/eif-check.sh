#!/bin/bash
# "mailprobe eif-save" then "mailprobe eif-load" over real stores (mailboxes
# written with Python's mailbox module, a DBX folder of make-dbx.py, a
# dot-terminated store and the public personal-folder files): the loaded
# results equal the scanned ones (message records byte for byte, entry
# lists, folders, attachments, tree), and the file read by a reader of its
# own holds the header, the mail file's name and size first and records that
# end with the file. Then the refusals of another name, another size and a
# file that is no results file. Prints "eif-ok" when all holds.
set -e
mailprobe=$1
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/mail/stores/make-scan-expectations.py" "$tmp"
python3 "$here/testsupport/make-dbx.py" "$tmp/folder.dbx" pad
bad=0
stores="$tmp/netscape.mbox $tmp/eudora.mbx $tmp/messages.bmf $tmp/folder.dbx"
for pst in sample1 sample2 dist-list; do
  f=/work/shared/fixtures/real/mail/$pst.pst
  [ -f "$here/../shared/fixtures/real/mail/$pst.pst" ] && f=$here/../shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] && stores="$stores $f"
done
for store in $stores; do
  name=$(basename "$store")
  "$mailprobe" eif-save "$store" "$tmp/$name.eif" > "$tmp/$name.save" 2>/dev/null || { echo "$name: not saved"; bad=1; continue; }
  "$mailprobe" eif-load "$store" "$tmp/$name.eif" > "$tmp/$name.load" 2>/dev/null || { echo "$name: not loaded"; bad=1; continue; }
  cmp -s "$tmp/$name.save" "$tmp/$name.load" || { echo "$name: loaded results differ"; diff "$tmp/$name.save" "$tmp/$name.load" | head -5; bad=1; }
  grep -q '^record' "$tmp/$name.save" || { echo "$name: nothing found"; bad=1; }
  python3 - "$tmp/$name.eif" "$store" "$tmp/$name.save" <<'PY' || bad=1
import os, struct, sys
eif, store, listing = sys.argv[1:]
data = open(eif, 'rb').read()
assert data[:39] == b'Velmorant Email Information File v1.1\x1a\x00', 'header'
at, tags, counts = 39, [], {}
while at + 8 <= len(data):
    tag, length = struct.unpack_from('<II', data, at)
    body = data[at + 8:at + 8 + length]
    assert len(body) == length, 'record past the end'
    tags.append(tag)
    if tag == 225:
        n, = struct.unpack_from('<I', body)
        assert body[4:4 + n] == os.path.basename(store).encode(), 'name'
        assert struct.unpack_from('<Q', body, 4 + n)[0] == os.path.getsize(store), 'size'
    if tag == 226:
        assert length % 38096 == 0
        counts['messages'] = length // 38096
    at += 8 + length
assert at == len(data), 'trailing bytes'
assert tags[0] == 225 and tags == sorted(tags, key=[225, 227, 228, 229, 226, 230, 231, 232].index), tags
rows = sum(1 for l in open(listing, encoding='utf-8') if l.startswith('record\t'))
assert counts.get('messages', 0) == rows, (counts, rows)
PY
done
# Refusals: the same name with another size, another name, no results file.
cp "$tmp/netscape.mbox" "$tmp/other.mbox"
cp "$tmp/netscape.mbox" "$tmp/grown.mbox"
printf '\n' >> "$tmp/grown.mbox"
cp "$tmp/netscape.mbox.eif" "$tmp/grown.eif"
mkdir "$tmp/grown"
cp "$tmp/grown.mbox" "$tmp/grown/netscape.mbox"
check_refusal() { # store eif text
  if "$mailprobe" eif-load "$1" "$2" > "$tmp/refused.out" 2> "$tmp/refused.err"; then echo "$1: loaded"; bad=1; fi
  grep -q "$3" "$tmp/refused.err" || { echo "$1: no refusal $3"; cat "$tmp/refused.err"; bad=1; }
}
check_refusal "$tmp/other.mbox" "$tmp/netscape.mbox.eif" "異なるﾌｧｲﾙ名"
check_refusal "$tmp/grown/netscape.mbox" "$tmp/netscape.mbox.eif" "異なるﾌｧｲﾙｻｲｽﾞ"
check_refusal "$tmp/netscape.mbox" "$tmp/netscape.mbox" "ではありません"
[ $bad = 0 ] && echo eif-ok
