#!/bin/bash
# "mailprobe show FILE all [--full]" over stores written by Python and the
# real personal-folder stores: for each message the raw text is the stored
# bytes of the message (the place Python's writers give), the preview's texts
# are at most 46,080 bytes (the raw one the start of the viewer's), a DBX message is its stored
# text, and a personal-folder message's texts are the plain-text and HTML
# bodies pffexport writes. Prints "show-ok" when all holds.
set -e
mailprobe=$1
here=$(cd "$(dirname "$0")/../../.." && pwd)
real=$here/../shared/fixtures/real/mail
[ -d "$real" ] || real=/work/shared/fixtures/real/mail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/mail/stores/make-mail-messages.py" "$tmp" >/dev/null
python3 "$here/mail/stores/make-mailboxes.py" "$tmp" "$tmp"
python3 "$here/mail/stores/make-scan-expectations.py" "$tmp"
python3 "$here/testsupport/make-dbx.py" "$tmp/folder.dbx" pad
for f in netscape.mbox eudora.mbx messages.bmf folder.dbx; do
  "$mailprobe" show "$tmp/$f" all --full > "$tmp/$f.full" 2>/dev/null
  "$mailprobe" show "$tmp/$f" all > "$tmp/$f.preview" 2>/dev/null
done
pst=""
for f in sample1 sample2; do
  [ -f "$real/$f.pst" ] || continue
  cp "$real/$f.pst" "$tmp/$f.pst"
  "$mailprobe" show "$tmp/$f.pst" all --full > "$tmp/$f.pst.full" 2>/dev/null
  pffexport -q -f all -m items -t "$tmp/$f" "$tmp/$f.pst" >/dev/null 2>&1 || true
  pst="$pst $f"
done
python3 - "$tmp" $pst <<'PY'
import glob, os, sys
tmp, psts = sys.argv[1], sys.argv[2:]
bad = 0
def fail(msg):
    global bad
    bad += 1
    print(msg)

def shown(path):
    data = open(path, 'rb').read()
    out, at = [], 0
    def line():
        nonlocal at
        end = data.index(b'\n', at)
        text = data[at:end]
        at = end + 1
        return text.decode('utf-8', 'replace')
    def block(label):
        nonlocal at
        head = line()
        assert head.startswith(label + ' '), head
        n = int(head.split(' ')[1])
        text = data[at:at + n]
        at += n + 1
        return text
    while at < len(data):
        first = line()
        if first.endswith(' refused'):
            out.append(None)
            continue
        m = {'row': int(first.split('\t')[1])}
        for key in ('from', 'to', 'cc', 'date', 'subject', 'size'):
            m[key] = line().split('\t', 1)[1]
        m['display'] = block('display')
        m['raw'] = block('raw')
        count = int(line().split(' ')[1])
        m['attachments'] = [line().split('\t') for _ in range(count)]
        out.append(m)
    return out

LIMIT = 46080
for name in ('netscape.mbox', 'eudora.mbx', 'messages.bmf'):
    data = open(f'{tmp}/{name}', 'rb').read()
    want = [l.split('\t') for l in open(f'{tmp}/{name}.expect.tsv').read().splitlines() if l]
    full, preview = shown(f'{tmp}/{name}.full'), shown(f'{tmp}/{name}.preview')
    if len(full) != len(want) or len(preview) != len(want):
        fail(f'{name}: {len(full)} and {len(preview)} shown, {len(want)} stored')
        continue
    for i, (w, f, p) in enumerate(zip(want, full, preview)):
        offset, size = int(w[0]), int(w[1])
        if f is None or p is None:
            fail(f'{name} row {i} refused')
            continue
        if f['raw'] != data[offset:offset + size]:
            fail(f'{name} row {i}: raw text is not the stored bytes')
        if int(f['size']) != size:
            fail(f'{name} row {i}: size {f["size"]} != {size}')
        # The preview renders without every attachment: only its length is held.
        if p['raw'] != f['raw'][:LIMIT] or len(p['display']) > LIMIT:
            fail(f'{name} row {i}: preview texts are not the start of the whole')
        if len(f['raw']) > LIMIT and len(p['raw']) != LIMIT:
            fail(f'{name} row {i}: preview not cut at {LIMIT}')

# DBX: every shown message is one of the stored texts.
texts = {open(e, 'rb').read() for e in glob.glob(f'{tmp}/folder.dbx.d/*.eml')}
for i, f in enumerate(shown(f'{tmp}/folder.dbx.full')):
    if f is None:
        fail(f'dbx row {i} refused')
    elif f['raw'].replace(b'\r\n', b'\n') not in {t.replace(b'\r\n', b'\n') for t in texts}:
        fail(f'dbx row {i}: raw text is no stored message')
    elif not f['display'].strip():
        fail(f'dbx row {i}: nothing rendered')

# Personal folders: the plain-text body and the HTML body of pffexport.
def norm(text):
    return text.replace('\r\n', '\n').strip()
for name in psts:
    bodies = []
    for d in sorted(glob.glob(f'{tmp}/{name}.export/**/Message.txt', recursive=True)):
        html = os.path.join(os.path.dirname(d), 'Message.html')
        bodies.append((norm(open(d, encoding='utf-8', errors='replace').read()),
                       norm(open(html, encoding='utf-8', errors='replace').read()) if os.path.exists(html) else ''))
    got = [f for f in shown(f'{tmp}/{name}.pst.full') if f]
    pairs = [(norm(f['display'].decode('cp932', 'replace')), norm(f['raw'].decode('cp932', 'replace'))) for f in got]
    if not bodies or sorted(pairs) != sorted(bodies):
        fail(f'{name}: texts differ from pffexport')
        for p, b in zip(sorted(pairs), sorted(bodies)):
            if p != b:
                print(' shown', p[0][:80], '|', p[1][:80])
                print(' pff  ', b[0][:80], '|', b[1][:80])
sys.exit(1 if bad else 0)
PY
echo show-ok
