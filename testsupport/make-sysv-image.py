#!/usr/bin/env python3
# Writes a System V or HTFS volume image from the published on-disk layout
# (project-written: it shows that the reader does what the layout says, not
# that it reads real media).
#   make-sysv-image.py OUT classic|htfs TYPE
# TYPE is the superblock's type: 1 or 3 (512-byte blocks), 2 (1,024), 4 (2,048).
# Each file's content is also written to OUT.d/<inode number>.
# The volume holds the root folder (inode 2) with a.txt (one block),
# big.bin (past the single indirect range, so double indirect), a folder
# sub/ holding inner.txt, and inode 9; on HTFS a deleted entry "gone.txt"
# lies in the slack of the last live entry of the root.
import os, struct, sys

out, kind, fstype = sys.argv[1], sys.argv[2], int(sys.argv[3])
htfs = kind == 'htfs'
bs = {1: 512, 3: 512, 2: 1024, 4: 2048}[fstype]
isz = 128 if htfs else 64
ninodes = 32
inode_bytes = 2048 + ninodes * isz
isize = (inode_bytes + bs - 1) // bs
nblocks = 4096 if bs == 512 else 2048
img = bytearray(nblocks * bs)
next_block = [isize]

def alloc():
    b = next_block[0]
    next_block[0] += 1
    return b

def content(name, size):
    pattern = (name.encode() + b'|') * (size // (len(name) + 1) + 1)
    return pattern[:size]

def write_data(data):
    # Direct, then single, double indirect blocks; returns the 13 addresses.
    n = bs // 4
    blocks = []
    for i in range(0, len(data), bs):
        b = alloc()
        img[b * bs:b * bs + len(data[i:i + bs])] = data[i:i + bs]
        blocks.append(b)
    addr = [0] * 13
    for i, b in enumerate(blocks[:10]):
        addr[i] = b
    rest = blocks[10:]
    def indirect(entries):
        b = alloc()
        struct.pack_into('<%dI' % len(entries), img, b * bs, *entries)
        return b
    if rest:
        addr[10] = indirect(rest[:n])
        rest = rest[n:]
    if rest:
        singles = []
        while rest:
            singles.append(indirect(rest[:n]))
            rest = rest[n:]
        addr[11] = indirect(singles)
    return addr

def put_inode(num, mode, links, size, addr, t):
    off = 2048 + (num - 1) * isz
    if htfs:
        struct.pack_into('<HHIII', img, off, mode, links, 100, 10, size)
        struct.pack_into('<13I', img, off + 20, *addr)
        struct.pack_into('<III', img, off + 76, t, t + 1, t + 2)
    else:
        struct.pack_into('<HHHHI', img, off, mode, links, 100, 10, size)
        for i, a in enumerate(addr):
            struct.pack_into('<HB', img, off + 12 + 3 * i, a & 0xFFFF, a >> 16)
        struct.pack_into('<III', img, off + 52, t, t + 1, t + 2)

def dir_bytes(entries, hidden=None):
    if not htfs:
        data = b''.join(struct.pack('<H14s', ino, name.encode()) for ino, name in entries)
        return data
    data = bytearray()
    recs = []
    for i, (ino, name) in enumerate(entries):
        n = name.encode()
        size = (9 + len(n) + 3) // 4 * 4
        recs.append([ino, n, size])
    if hidden:
        # The last live record swallows the deleted entry after it.
        hn = hidden[1].encode()
        recs[-1][2] += 12 + (9 + len(hn) + 3) // 4 * 4
    for ino, n, size in recs:
        start = len(data)
        data += struct.pack('<IHHB', ino, 0, size, len(n)) + n
        data += bytes(start + size - len(data))
    if hidden:
        last = len(data) - recs[-1][2]
        own = (9 + len(recs[-1][1]) + 3) // 4 * 4
        hn = hidden[1].encode()
        at = last + own
        data[at:at + 9 + len(hn)] = struct.pack('<IHHB', hidden[0], 0, (9 + len(hn) + 3) // 4 * 4, len(hn)) + hn
    return bytes(data)

t = 1700000000
files = {}
a = content('a.txt', 300)
big_blocks = 10 + bs // 4 + 3
big = content('big.bin', big_blocks * bs - 100)
inner = content('inner.txt', 1500)
gone = content('gone.txt', 200)
for num, name, data in ((3, 'a.txt', a), (4, 'big.bin', big), (6, 'inner.txt', inner), (9, 'nine.txt', a), (7, 'gone.txt', gone)):
    put_inode(num, 0o100644, 0 if name == 'gone.txt' else 1, len(data), write_data(data), t + num)
    os.makedirs(out + '.d', exist_ok=True)
    open('%s.d/%d' % (out, num), 'wb').write(data)
sub = dir_bytes([(5, '.'), (2, '..'), (6, 'inner.txt')])
put_inode(5, 0o040755, 2, len(sub), write_data(sub), t + 5)
root_entries = [(2, '.'), (2, '..'), (3, 'a.txt'), (4, 'big.bin'), (5, 'sub'), (9, 'nine.txt')]
if not htfs:
    root_entries.append((0, 'gone.txt'))
root = dir_bytes(root_entries, (7, 'gone.txt') if htfs else None)
put_inode(2, 0o040755, 3, len(root), write_data(root), t + 2)
sb = 512
struct.pack_into('<II', img, sb, isize, nblocks)
img[sb + 438:sb + 444] = bytes(6) if htfs else b'root\0\0'
struct.pack_into('<I', img, sb + 472, ninodes)
struct.pack_into('<III', img, sb + 496, 1, 0, 0)
struct.pack_into('<II', img, sb + 504, 0xA060492A if htfs else 0xFD187E20, fstype)
open(out, 'wb').write(bytes(img))
