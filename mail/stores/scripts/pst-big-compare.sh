#!/bin/bash
# The stores "mailprobe make-pst FORMAT OUT MESSAGES" builds (ANSI and
# Unicode, B-trees of three levels, the node B-tree's root the last page of
# the file), read by "mailprobe pst", by pffexport -m items and by readpst
# -r -j 0 (its parallel jobs drop messages from the folders' mbox files),
# against the list the builder printed: every message in its folder,
# with its subject and sender, attachment names (and sizes as pffexport
# writes them). Prints "pst-big-compare-ok".
set -e
mailprobe=$1
messages=${2:-1500}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for format in 14 23; do
  store=$tmp/big$format.pst
  "$mailprobe" make-pst $format "$store" "$messages" > "$tmp/made$format"
  "$mailprobe" pst "$store" > "$tmp/probe$format"
  pffexport -q -m items -t "$tmp/pff$format" "$store" > /dev/null 2>&1
  mkdir -p "$tmp/readpst$format"
  readpst -q -j 0 -r -o "$tmp/readpst$format" "$store" > /dev/null 2>&1
done
python3 - "$tmp" "$messages" <<'PY'
import email.header, email.utils, mailbox, os, re, sys
tmp, messages = sys.argv[1], int(sys.argv[2])
bad = 0
def fail(msg):
    global bad
    bad += 1
    print(msg)
for fmt in ('14', '23'):
    # The levels of both B-trees: the root page's level byte.
    image = open(f'{tmp}/big{fmt}.pst', 'rb').read()
    wide = fmt == '23'
    for what, at in (('node', 0xE0 if wide else 0xBC), ('block', 0xF0 if wide else 0xC4)):
        root = int.from_bytes(image[at:at + (8 if wide else 4)], 'little')
        level = image[root + (491 if wide else 499)]
        if level < 2:
            fail(f'{fmt}: the {what} B-tree has {level + 1} levels')
    made = []
    for line in open(f'{tmp}/made{fmt}', encoding='utf-8').read().splitlines():
        path, subject, sender, names = line.split('\t')
        made.append((path, subject, email.utils.parseaddr(sender)[0], tuple(sorted(filter(None, names.split('|'))))))
    made.sort()
    if len(made) != messages:
        fail(f'{fmt}: the builder listed {len(made)} messages')
    # Ours: node lines, folder paths below the top of the personal folders.
    nodes = {}
    lines = open(f'{tmp}/probe{fmt}', encoding='utf-8').read().splitlines()
    for line in lines[1:]:
        cols = line.split('\t')
        if cols[0] != 'node':
            break
        _, depth, nid, parent, code, cls, name, sender, atts = cols
        nodes[int(nid, 16)] = dict(parent=int(parent, 16), name=name, sender=sender, atts=atts)
    def path(nid):
        names = []
        p = nodes[nid]['parent']
        while p in nodes and p != 0x8022:
            names.append(nodes[p]['name'])
            p = nodes[p]['parent']
        return '/'.join(reversed(names))
    ours, sizes = [], {}
    for nid, n in nodes.items():
        if nid & 0x1F != 4:
            continue
        files = {}
        for part in filter(None, n['atts'].split('|')):
            index, short, size, long = part.split(':', 3)
            files[long or short] = int(size)
        ours.append((path(nid), n['name'], n['sender'], tuple(sorted(files))))
        sizes[(path(nid), n['name'])] = files
    ours.sort()
    if ours != made:
        fail(f'{fmt}: ours differ from the builder: {len(ours)} messages, first apart '
             f'{next((a, b) for a, b in zip(ours + [None] * len(made), made) if a != b)}')
    # pffexport: one directory an item, headers and attachments inside.
    root = f'{tmp}/pff{fmt}.export/Top of Personal Folders'
    theirs = []
    for d, subdirs, _ in os.walk(root):
        for s in subdirs:
            if not re.match(r'^Message\d{5}$', s):
                continue
            fields = {}
            for l in open(os.path.join(d, s, 'OutlookHeaders.txt'), encoding='utf-8', errors='replace'):
                k, _, v = l.partition(':')
                if k in ('Subject', 'Sender name') and k not in fields:
                    fields[k] = v.strip()
            files = {}
            adir = os.path.join(d, s, 'Attachments')
            if os.path.isdir(adir):
                for a in os.listdir(adir):
                    files[re.sub(r'^\d+_', '', a)] = os.path.getsize(os.path.join(adir, a))
            where = os.path.relpath(d, root)
            theirs.append((where, fields.get('Subject', ''), fields.get('Sender name', ''), tuple(sorted(files))))
            if sizes.get((where, fields.get('Subject', ''))) != files:
                fail(f'{fmt}: {where}: {fields.get("Subject")}: attachments {files} by pffexport, '
                     f'{sizes.get((where, fields.get("Subject", "")))} ours')
    if sorted(theirs) != made:
        fail(f'{fmt}: pffexport differs: {len(theirs)} messages')
    # readpst: one mbox a folder, below the store's own name.
    mails = []
    rp = f'{tmp}/readpst{fmt}'
    for d, _, names in os.walk(rp):
        if 'mbox' not in names:
            continue
        where = '/'.join(os.path.relpath(d, rp).split('/')[1:])
        for m in mailbox.mbox(os.path.join(d, 'mbox')):
            mails.append((where, str(email.header.make_header(email.header.decode_header(m['Subject'] or ''))),
                          email.utils.parseaddr(m['From'] or '')[0]))
    if sorted(mails) != sorted((p, s, n) for p, s, n, _ in made):
        fail(f'{fmt}: readpst differs: {len(mails)} messages')
    print(f'{fmt}: {len(ours)} messages in {len(set(p for p, *_ in ours))} folders match')
print('pst-big-compare-ok' if not bad else f'{bad} differences')
PY
