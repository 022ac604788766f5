#!/usr/bin/env python3
# Writes an Outlook Express 5/6 folder file from the published description of
# the layout (project-written: it shows that the readers do what the layout
# says; undbx reading the same file shows the layout is right).
#   make-dbx.py OUT [shift] [pad] [latin] [big=MB] [lines=N]
# Live messages 0-4 sit in a message tree of three nodes (a left child of the
# root and a right child of its first entry); message 5 is deleted (on the
# deleted-item chain, free-chain layout, 0x1FC blocks); message 1 is stored
# with every block marker and next offset 512 below where the block lies
# when "shift" is given. Message 6 lies in freed blocks that neither the
# tree nor the chain reaches. With "pad", 56 KiB of zeros follow the header,
# so that the blocks lie where a raw block scan looks for them. OUT.tsv lists every
# message: state, message address, subject, sender, text length; OUT.d/<n>.eml
# holds each text. With "latin" the texts are those of a Western system:
# subjects and senders with Portuguese letters, stored in Windows-1252 in
# the index and the messages (charset=windows-1252); OUT.tsv is UTF-8.
import os, struct, sys

out = sys.argv[1]
opts = sys.argv[2:]
big_mb = next((int(o[4:]) for o in opts if o.startswith('big=')), 0)
# filler lines per message of the big store (600 by default)
big_lines = next((int(o[6:]) for o in opts if o.startswith('lines=')), 600)
HEADER = 9404
LATIN = 'latin' in opts
CODEC = 'cp1252' if LATIN else 'utf-8'


def message(i, subject, sender, to, body):
    text = ('From: "%s" <%s@example.com>\r\nTo: %s <%s@example.org>\r\nSubject: %s\r\n'
            'Date: Mon, 4 Mar 2002 10:%02d:00 +0900\r\nMessage-ID: <m%d@example.com>\r\n'
            'MIME-Version: 1.0\r\nContent-Type: text/plain; charset=%s\r\n\r\n%s' %
            (sender, ascii_name(sender), to, ascii_name(to), subject, i, i,
             'windows-1252' if LATIN else 'us-ascii', body))
    return {'subject': subject, 'from': sender, 'to': to, 'text': text.encode(CODEC)}


def ascii_name(name):
    return ''.join(c for c in name.lower().replace(' ', '.') if c.isascii())


msgs = [
    message(0, 'Matrícula na Católica' if LATIN else 'First note', 'Ann Archer', 'Bob', 'Short body.\r\n'),
    message(1, 'Shifted blocks', 'Carl Dent', 'Dora', ''.join('line %03d of the shifted message\r\n' % n for n in range(40))),
    message(2, 'Inscrição aberta' if LATIN else 'Root entry', 'João Brandão' if LATIN else 'Eve Fox', 'Gus',
            'The root holds me.\r\n' * 30),
    message(3, 'Rematrícula até sexta' if LATIN else 'Right child', 'Hal Ito', 'Ida', 'In the child of an entry.\r\n'),
    message(4, 'Last live', 'Jon Kim', 'Lea', 'x' * 1100 + '\r\n'),
    message(5, 'Deleted one', 'Max Noe', 'Ola', 'I was deleted.\r\n' * 50),
    message(6, 'Freed only', 'Pia Quon', 'Rex', 'Only the block scan finds me.\r\n' * 30),
]
# message 4 carries an attachment (flag 0x4000 in its index record)
att = msgs[4]['text'].replace(b'Content-Type: text/plain; charset=us-ascii\r\n\r\n',
                              b'Content-Type: multipart/mixed; boundary="BOUND"\r\n\r\n--BOUND\r\n'
                              b'Content-Type: text/plain; charset=us-ascii\r\n\r\n')
att += (b'--BOUND\r\nContent-Type: application/octet-stream; name="note.bin"\r\n'
        b'Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename="note.bin"\r\n\r\n'
        b'AAECAwQFBgcICQoLDA0ODw==\r\n--BOUND--\r\n')
msgs[4]['text'] = att
msgs[4]['attachment'] = True
if big_mb:
    filler = ''.join('filler line %05d for the benchmark store\r\n' % n for n in range(big_lines))
    while len(msgs) * len(filler) < big_mb * 1024 * 1024:
        msgs.append(message(len(msgs) % 60, 'Bulk %d' % len(msgs), 'Bulk Sender', 'Bulk', filler))
    # the deleted and the freed one stay last
    msgs.append(msgs.pop(5))
    msgs.append(msgs.pop(5))
deleted = {len(msgs) - 2}
freed = {len(msgs) - 1}
shifted = {1} if 'shift' in opts else set()

data = bytearray(HEADER + (57344 if 'pad' in opts else 0))
FILETIME = 126596448000000000  # 2002-03-04 01:20:00 UTC


def align(n):
    while len(data) % n:
        data.append(0)


def put32(at, v):
    struct.pack_into('<I', data, at, v)


def write_blocks(text, free):
    """Blocks of at most 512 data bytes; the first block's address."""
    chunks = [text[i:i + 512] for i in range(0, len(text), 512)] or [b'']
    addrs = []
    for c in chunks:
        align(4)
        addrs.append(len(data))
        data.extend(bytes(16 + 512))
    for k, c in enumerate(chunks):
        a = addrs[k]
        nxt = addrs[k + 1] if k + 1 < len(addrs) else 0
        size = 0x1FC if free else 0x200
        length = len(c) + 16 if free else len(c)
        struct.pack_into('<IIII', data, a, a, size, length, nxt)
        data[a + 16:a + 16 + len(c)] = c
    return addrs[0]


def index_object(entries, free):
    """entries: list of (index, bytes or int for inline)."""
    ent = []
    area = bytearray()
    for n, v in entries:
        if isinstance(v, int):
            ent.append(n | 0x80 | (v << 8))
        else:
            ent.append(n | (len(area) << 8))
            area.extend(v)
    body = b''.join(struct.pack('<I', e) for e in ent) + bytes(area)
    align(4)
    a = len(data)
    if free:
        data.extend(struct.pack('<IIIII', a, len(body), 0, 0, 0))
    else:
        data.extend(struct.pack('<IIHBB', a, len(body), len(body) + 12, len(ent), 1))
    data.extend(body)
    return a


rows = []
info_addr = []
for i, m in enumerate(msgs):
    free = i in deleted or i in freed
    addr = write_blocks(m['text'], free)
    stored = addr
    if i in shifted:
        # markers and next offsets recorded 512 lower than where the blocks lie
        a = addr
        while a:
            marker, size, length, nxt = struct.unpack_from('<IIII', data, a)
            struct.pack_into('<II', data, a, a - 512, size)
            struct.pack_into('<I', data, a + 12, nxt - 512 if nxt else 0)
            a = nxt
    z = lambda s: s.encode(CODEC) + b'\0'
    entries = [(0, i + 1), (1, (0x80 if i % 2 else 0) | (0x4000 if m.get('attachment') else 0))]
    # index 4 both inline (24 bits) and in the data area
    entries.append((4, addr) if i % 2 == 0 and addr < (1 << 24) else (4, struct.pack('<I', addr)))
    entries += [(7, z('<m%d@example.com>' % i)), (8, z(m['subject'])),
                (13, z(m['from'])), (14, z(m['from'].lower().replace(' ', '.') + '@example.com')),
                (17, struct.pack('<I', len(m['text']))), (18, struct.pack('<Q', FILETIME + i * 600000000)),
                (19, z(m['to']))]
    if free:
        # the entry list of a freed object ends with its text structure (28)
        entries.append((28, struct.pack('<II', len(m['text']), 0)))
    info_addr.append(index_object(entries, free))
    rows.append(('deleted' if i in deleted else 'freed' if i in freed else 'live', addr, m['subject'], m['from'], len(m['text'])))

live = [k for k in range(len(msgs)) if k not in deleted and k not in freed]


def node(parent, values, child=0, child_count=0, entry_children=None):
    align(4)
    a = len(data)
    data.extend(bytes(636))
    put32(a, a)
    put32(a + 8, child)
    put32(a + 12, parent)
    data[a + 17] = len(values)
    put32(a + 20, child_count)
    for k, v in enumerate(values):
        c, cc = (entry_children or {}).get(k, (0, 0))
        struct.pack_into('<III', data, a + 24 + 12 * k, v, c, cc)
    return a


def fix_parent(n, parent):
    put32(n + 12, parent)


# Tree: root [live[2] (right child: [live[3]]), live[4..]]; left child [live[0], live[1]].
if len(live) >= 5:
    left = node(0, [info_addr[live[0]], info_addr[live[1]]])
    right = node(0, [info_addr[live[3]]])
    rest = [info_addr[k] for k in live[4:]]
    # nodes hold 51 entries: the bulk messages go into a balanced subtree
    # under the root's last entry
    fixups = []

    def build(items):
        if len(items) <= 50:
            return node(0, items), len(items)
        c = -(-(len(items) - 50) // 51)
        child, child_count = build(items[:c])
        pos, values, kids = c, [], {}
        while pos < len(items):
            values.append(items[pos])
            pos += 1
            sub = items[pos:pos + c]
            pos += len(sub)
            if sub:
                kids[len(values) - 1] = build(sub)
        n = node(0, values, child, child_count, entry_children=kids)
        fixups.append((child, n))
        for k in kids.values():
            fixups.append((k[0], n))
        return n, len(items)

    first = rest[:50]
    child_of_last = build(rest[50:]) if rest[50:] else (0, 0)
    root_entries = {0: (right, 1)}
    if first:
        root_entries[len(first)] = child_of_last
    values = [info_addr[live[2]]] + first
    root = node(0, values, left, 2, entry_children=root_entries)
    fix_parent(left, root)
    fix_parent(right, root)
    for child, parent in fixups:
        fix_parent(child, parent)
    if child_of_last[0]:
        fix_parent(child_of_last[0], root)
else:
    root = 0

# Deleted-item chain: items of 88 bytes, next at 16, indexed info at 84.
chain = 0
for k in sorted(deleted, reverse=True):
    align(4)
    a = len(data)
    data.extend(bytes(88))
    put32(a, a)
    put32(a + 16, chain)
    put32(a + 84, info_addr[k])
    chain = a

align(512)
data[0:4] = bytes([0xCF, 0xAD, 0x12, 0xFE])
data[4:20] = bytes([0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0, 0x4F, 0xA3, 0x09, 0xD4])
put32(124, len(data) if len(data) <= 0xFFFFFF else 0)
put32(196, len(live))
put32(228, root)
put32(772, chain)
with open(out, 'wb') as f:
    f.write(data)
with open(out + '.tsv', 'w', encoding='utf-8') as f:
    for r in rows:
        f.write('%s\t%d\t%s\t%s\t%d\n' % r)
if not big_mb:
    os.makedirs(out + '.d', exist_ok=True)
    for i, m in enumerate(msgs):
        with open(os.path.join(out + '.d', '%d.eml' % i), 'wb') as f:
            f.write(m['text'])
