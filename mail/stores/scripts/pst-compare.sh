#!/bin/bash
# The real personal-folder stores and their copies without encoding (made by
# testsupport/derive-pst.py), read as host files and from a FAT image made
# with mkfs.fat and mcopy by "mailprobe pst", compared with what pffexport
# -m items and readpst -r export: folder paths, items per folder, subjects,
# senders, attachment names and bytes. Prints "pst-compare-ok".
set -e
mailprobe=$1
fsprobe=$2
src=$(cd "$(dirname "$0")/../../.." && pwd)
real=$src/../../shared/fixtures/real/mail
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in sample1 sample2 dist-list; do
  cp "$real/$f.pst" "$tmp/$f.pst"
  python3 "$src/testsupport/derive-pst.py" plain "$real/$f.pst" "$tmp/$f-plain.pst"
done
img=$tmp/pst.img
mkfs.fat -C -F 16 "$img" 16384 >/dev/null
n=0
for f in sample1 sample2 dist-list sample1-plain sample2-plain dist-list-plain; do
  n=$((n + 1))
  mcopy -i "$img" "$tmp/$f.pst" "::STORE$n.PST"
done
"$fsprobe" ls "$img" > "$tmp/ls.txt"
n=0
for f in sample1 sample2 dist-list sample1-plain sample2-plain dist-list-plain; do
  n=$((n + 1))
  "$mailprobe" pst "$tmp/$f.pst" > "$tmp/$f.probe"
  id=$(awk -F'\t' -v name="STORE$n.PST" '$5 == name || $5 ~ ("/" name "$") { print $1; exit }' "$tmp/ls.txt")
  [ -n "$id" ] || { echo "STORE$n.PST is not in the image"; exit 1; }
  "$mailprobe" pst "$img" "$id" > "$tmp/$f.image-probe"
  cmp -s "$tmp/$f.probe" "$tmp/$f.image-probe" || { echo "$f: the image copy reads differently"; exit 1; }
  pffexport -q -m items -t "$tmp/$f" "$tmp/$f.pst" >/dev/null 2>&1 || true
  mkdir -p "$tmp/$f.readpst"
  readpst -q -r -o "$tmp/$f.readpst" "$tmp/$f.pst" >/dev/null 2>&1 || true
  # Every usable attachment of every item, as mailprobe writes it.
  mkdir -p "$tmp/$f.att"
  awk -F'\t' '$1 == "node" && $9 != "" { print $3 "\t" $9 }' "$tmp/$f.probe" | while IFS=$'\t' read -r node list; do
    IFS='|' read -ra parts <<< "$list"
    for part in "${parts[@]}"; do
      index=${part%%:*}
      "$mailprobe" pst "$tmp/$f.pst" --attachment "$node" "$index" "$tmp/$f.att/$node-$index" >/dev/null
    done
  done
done
python3 - "$tmp" <<'PY'
import email, email.header, mailbox, os, re, sys
tmp = sys.argv[1]
bad = 0
def fail(msg):
    global bad
    bad += 1
    print(msg)
ITEM = re.compile(r'^(Message|Appointment|Contact|DistributionList|Task|Note|Meeting|Activity|Document)\d{5}$')
for f in ('sample1', 'sample2', 'dist-list', 'sample1-plain', 'sample2-plain', 'dist-list-plain'):
    nodes, children = {}, {}
    lines = open(f'{tmp}/{f}.probe', encoding='utf-8').read().splitlines()
    head = lines[0].split('\t')
    if head[0] != 'format' or head[1] not in ('14', '23'):
        fail(f'{f}: no header line')
    order = []
    for line in lines[1:]:
        cols = line.split('\t')
        if cols[0] != 'node':
            break
        _, depth, nid, parent, code, cls, name, sender, atts = cols
        nid, parent = int(nid, 16), int(parent, 16)
        nodes[nid] = dict(parent=parent, cls=cls, name=name, sender=sender, atts=atts)
        order.append(nid)
    def path(nid):
        names = []
        p = nodes[nid]['parent']
        while p in nodes and p != 0x122:
            names.append(nodes[p]['name'])
            p = nodes[p]['parent']
        return '/'.join(reversed(names)) if p == 0x122 else None
    ours = {}
    for nid in order:
        n = nodes[nid]
        # Normal messages; the program counts no IPM.Microsoft item as mail.
        if nid & 0x1F != 4 or n['cls'].startswith('IPM.Microsoft'):
            continue
        where = path(nid)
        if where is None:
            continue
        files = {}
        for part in filter(None, n['atts'].split('|')):
            index, short, size, long = part.split(':', 3)
            data = open(f'{tmp}/{f}.att/{nid:#x}-{index}', 'rb').read()
            if len(data) != int(size):
                fail(f'{f}: {nid:#x} attachment {index}: {len(data)} bytes written, {size} listed')
            files[long or short] = data
        ours.setdefault(where, []).append((n['name'], n['sender'], files))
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
                    if k in ('Subject', 'Sender name') and k not in fields:
                        fields[k] = v.strip()
            files = {}
            adir = os.path.join(item, 'Attachments')
            if os.path.isdir(adir):
                for a in os.listdir(adir):
                    full = os.path.join(adir, a)
                    if os.path.isfile(full):
                        files[re.sub(r'^\d+_', '', a)] = open(full, 'rb').read()
            theirs.setdefault(os.path.relpath(d, root), []).append(
                (fields.get('Subject', ''), fields.get('Sender name', ''), files))
    for where in sorted(set(ours) | set(theirs)):
        a = sorted(ours.get(where, []), key=lambda t: (t[0], t[1]))
        b = sorted(theirs.get(where, []), key=lambda t: (t[0], t[1]))
        if [(s, n, sorted(x)) for s, n, x in a] != [(s, n, sorted(x)) for s, n, x in b]:
            fail(f'{f}: {where}: ours {[(s, n, sorted(x)) for s, n, x in a]} pffexport {[(s, n, sorted(x)) for s, n, x in b]}')
            continue
        for (s, n, x), (_, _, y) in zip(a, b):
            for name in x:
                if x[name] != y[name]:
                    fail(f'{f}: {where}: {s}: attachment {name} differs from pffexport')
    # readpst writes the e-mail messages of each folder to one mbox.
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
        fail(f'{f}: no items read')
    print(f'{f}: {sum(len(v) for v in ours.values())} items in {len(ours)} folders match')
print('pst-compare-ok' if not bad else f'{bad} differences')
PY
