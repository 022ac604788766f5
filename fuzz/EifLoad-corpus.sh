#!/bin/bash
# Makes the corpus of the EifLoad fuzz target with an EIF writer of its own:
# results of the mail file "Outlook.pst" (271,360 bytes) with every record
# kind, an empty scan, and files cut or lying in their counts.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/EifLoad"
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, struct, sys
out = sys.argv[1]
HEADER = b'Velmorant Email Information File v1.1\x1a\x00'
def rec(tag, data):
    return struct.pack('<II', tag, len(data)) + data
def identity(name=b'Outlook.pst', size=271360):
    return rec(225, struct.pack('<I', len(name)) + name + struct.pack('<Q', size))
def message(i, deleted=False, attachments=()):
    r = bytearray(38096)
    for off, text in ((0, b'sender %d' % i), (512, b'subject %d' % i), (768, b'2004/01/05')):
        r[off:off + len(text)] = text
    struct.pack_into('<IIII', r, 832, 100 + i, i, 1 if deleted else 0, len(attachments))
    for n, name in enumerate(attachments):
        base = 848 + n * 1164
        r[base:base + len(name)] = name
        struct.pack_into('<III', r, base + 1152, 10, 20, 1)
    return bytes(r)
def folders(items):
    data = struct.pack('<I', len(items))
    for name, idx in items:
        data += struct.pack('<I', len(idx)) + b''.join(struct.pack('<I', i) for i in idx)
        data += struct.pack('<I', len(name)) + name
    return data
def attachments(items):
    data = struct.pack('<I', len(items))
    for src, name, idx in items:
        data += rec(233, src) + rec(233, name) + struct.pack('<I', idx)
    return data
def save(name, data):
    open(os.path.join(out, name), 'wb').write(data)
full = (HEADER + identity() + rec(227, bytes(range(24)) * 2) + rec(228, bytes(24)) + rec(229, bytes(range(24, 48)))
        + rec(226, message(0, attachments=[b'a.txt']) + message(1) + message(2, True))
        + rec(230, folders([(b'Top\\Inbox', [0, 1]), (b'Top\\Empty', [])]))
        + rec(231, folders([(b'Deleted', [2])]))
        + rec(232, attachments([(b'sender 0', b'a.txt', 0)])))
save('full', full)
save('empty-scan', HEADER + identity())
save('cut-in-messages', full[:39 + 23 + 8 + 48 + 8 + 24 + 8 + 24 + 8 + 5000])
save('lying-folder-count', HEADER + identity() + rec(230, struct.pack('<I', 0x40000000)))
save('lying-nested-length', HEADER + identity() + rec(232, struct.pack('<III', 1, 233, 0xFFFFFFF0) + b'x' * 16))
save('folder-index-past', HEADER + identity() + rec(226, message(0)) + rec(230, folders([(b'F', [5])])))
save('no-identity', HEADER + rec(226, message(0)))
save('other-name', HEADER + identity(b'other.pst'))
PY
