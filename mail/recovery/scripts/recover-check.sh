#!/bin/bash
# "mailprobe recover" over real stores. Mailboxes written with Python's
# mailbox module (Netscape and Eudora in CR LF; Python's own with "From
# MAILER-DAEMON" lines and a Thunderbird-style one, both LF only) and a
# dot-terminated store: every .eml file holds the stored message without
# the mailbox's "From " separator line (exactly what Python's mailbox
# get_bytes gives); saved again into the same folder, every message is
# skipped (the question answered No) and no file changes. The
# public personal-folder files: every rebuilt message parses in Python's
# email (policy=default) without defects, and the attachments munpack
# takes out of them equal pffexport's. Prints "recover-ok" when all holds.
set -e
mailprobe=$1
here=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/mail/stores/make-scan-expectations.py" "$tmp"
python3 - "$tmp" <<'PY'
import mailbox, os, sys
tmp = sys.argv[1]
box = mailbox.mbox(os.path.join(tmp, 'daemon.mbox'), create=True)
for name in sorted(n for n in os.listdir(tmp) if n.endswith('.eml')):
    box.add(mailbox.mboxMessage(open(os.path.join(tmp, name), 'rb').read().replace(b'\r\n', b'\n')))
box.flush()
box.close()
lines = open(os.path.join(tmp, 'daemon.mbox'), 'rb').read().split(b'\n')
out = []
for line in lines:
    if line.startswith(b'From MAILER-DAEMON '):
        out += [b'From - ' + line[19:], b'X-Mozilla-Status: 0001']
    else:
        out.append(line)
open(os.path.join(tmp, 'thunderbird.mbox'), 'wb').write(b'\n'.join(out))
PY
bad=0
# recover_all STORE OUT REC: every message of STORE into OUT in one run
# (messages of one name get numbered names); REC gets one line each.
recover_all() {
  local n
  n=$("$mailprobe" list "$1" 2> /dev/null | awk -F'\t' 'NF == 8' | wc -l)
  mkdir -p "$2"
  "$mailprobe" recover "$1" "$2" $(seq 0 $((n - 1))) > "$3" 2> /dev/null || { echo "$1: run failed"; bad=1; }
  [ "$(grep -c $'\tok\t' "$3")" = "$n" ] || { echo "$1: $(grep -c $'\tok\t' "$3") of $n messages written"; bad=1; }
  [ "$(find "$2" -type f | wc -l)" = "$n" ] || { echo "$1: $(find "$2" -type f | wc -l) files for $n messages"; bad=1; }
}
for box in netscape.mbox eudora.mbx daemon.mbox thunderbird.mbox; do
  recover_all "$tmp/$box" "$tmp/out-$box" "$tmp/$box.rec"
  python3 - "$tmp/$box" "$tmp/$box.rec" <<'PY' || bad=1
import mailbox, sys
path, listing = sys.argv[1:]
box = mailbox.mbox(path)
stored = [box.get_bytes(k) for k in box.keys()]
rows = [l.rstrip('\n').split('\t') for l in open(listing, encoding='utf-8')]
ok = len(rows) == len(stored)
for index, kind, name in rows:
    data = open(name, 'rb').read() if kind == 'ok' else None
    if kind != 'ok' or data != stored[int(index)]:
        print(path, index, kind, 'differs')
        ok = False
sys.exit(0 if ok else 1)
PY
done
# Again into the same folder: every name is taken, the answer is No, every
# message is skipped and the files stay as they were.
(cd "$tmp/out-netscape.mbox" && md5sum *) > "$tmp/netscape.sums"
n=$(wc -l < "$tmp/netscape.mbox.rec")
"$mailprobe" recover "$tmp/netscape.mbox" "$tmp/out-netscape.mbox" $(seq 0 $((n - 1))) > "$tmp/again.rec" 2> /dev/null || true
[ "$(grep -c $'\tskipped\t' "$tmp/again.rec")" = "$n" ] || { echo "netscape again: $(grep -vc $'\tskipped\t' "$tmp/again.rec") not skipped"; bad=1; }
(cd "$tmp/out-netscape.mbox" && md5sum *) | cmp -s - "$tmp/netscape.sums" || { echo "netscape again: files changed"; bad=1; }
# The dot-terminated store: one file per message, its bytes as stored.
recover_all "$tmp/messages.bmf" "$tmp/out-bmf" "$tmp/bmf.rec"
grep -qv $'\tok\t' "$tmp/bmf.rec" && { echo "bmf: $(grep -v $'\tok\t' "$tmp/bmf.rec")"; bad=1; }
"$mailprobe" list "$tmp/messages.bmf" 2> /dev/null | awk -F'\t' 'NF == 8 { print $1 "\t" $3 "\t" $4 }' > "$tmp/bmf.list"
python3 - "$tmp/messages.bmf" "$tmp/bmf.list" "$tmp/bmf.rec" <<'PY' || bad=1
import sys
store, listing, rec = sys.argv[1:]
data = open(store, 'rb').read()
where = {l.split('\t')[0]: l.rstrip('\n').split('\t')[1:] for l in open(listing, encoding='utf-8')}
ok = True
for line in open(rec, encoding='utf-8'):
    index, kind, name = line.rstrip('\n').split('\t')
    size, offset = map(int, where[index])
    if open(name, 'rb').read() != data[offset:offset + size]:
        print('bmf', index, 'differs')
        ok = False
sys.exit(0 if ok else 1)
PY
# Personal-folder files: rebuilt messages.
for pst in sample1 sample2 dist-list; do
  f=/work/shared/fixtures/real/mail/$pst.pst
  [ -f "$here/../shared/fixtures/real/mail/$pst.pst" ] && f=$here/../shared/fixtures/real/mail/$pst.pst
  [ -f "$f" ] || continue
  mkdir -p "$tmp/$pst/unpacked"
  recover_all "$f" "$tmp/$pst/eml" "$tmp/$pst.rec"
  [ "$(grep -c $'\tok\t' "$tmp/$pst.rec")" -gt 0 ] || { echo "$pst: nothing written"; bad=1; }
  (cd "$tmp/$pst" && pffexport -q -t ref "$f" > /dev/null 2>&1) || true
  i=0
  while IFS=$'\t' read -r index kind name; do
    [ "$kind" = ok ] || continue
    i=$((i + 1))
    mkdir -p "$tmp/$pst/check$i" "$tmp/$pst/unpacked/$i"
    python3 "$here/mail/mime/scripts/check-eml.py" "$name" "$tmp/$pst/check$i"
    grep -qx 'defects ' "$tmp/$pst/check$i/summary.txt" || { echo "$pst $index: $(head -1 "$tmp/$pst/check$i/summary.txt")"; bad=1; }
    (cd "$tmp/$pst/unpacked/$i" && munpack -q "$name" > /dev/null 2>&1) || true
  done < "$tmp/$pst.rec"
  python3 "$here/mail/recovery/scripts/pff-attachments-match.py" "$tmp/$pst/ref.export" "$tmp/$pst/unpacked" || bad=1
done
[ $bad = 0 ] && echo recover-ok
