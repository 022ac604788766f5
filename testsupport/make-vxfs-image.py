#!/usr/bin/env python3
# Writes a VxFS volume from the published on-disk layout (project-written: it
# shows that the reader does what the layout says, not that it reads real
# media).
#   make-vxfs-image.py OUT 5|6 little|big
# Layout version 5 (32-bit fields) or 6 (64-bit), either byte order, 1,024-byte
# blocks. The primary fileset holds the root folder (inode 2) with
# direct.bin (organisation type 1, its last direct extent longer than the
# file), small.txt (type 2, immediate data), typed.bin (type 3: a data
# extent, a hole of 8 blocks, an indirect typed extent holding two more),
# indirect.bin (type 1 through the single indirect extent) and the folder
# sub/ holding inner.txt. Each file's content goes to OUT.d/<inode>.
# With FOREIGN_BIG_MB set, big.bin (inode 10) is a file of that many MiB in
# one extent (for the read benchmark; its content is not written out).
import os, struct, sys

out, version, order = sys.argv[1], int(sys.argv[2]), sys.argv[3]
E = '>' if order == 'big' else '<'
v6 = version == 6
bs = 1024
big_mb = int(os.environ.get('FOREIGN_BIG_MB', '0'))
nblocks = 4096 + big_mb * 1024
img = bytearray(nblocks * bs)
next_block = [64]
os.makedirs(out + '.d', exist_ok=True)

def alloc(count=1):
    b = next_block[0]
    next_block[0] += count
    return b

def pack(off, fmt, *v):
    struct.pack_into(E + fmt, img, off, *v)

def content(num, size):
    word = b'vxfs inode %d|' % num
    return (word * (size // len(word) + 1))[:size]

def put_data(block, data):
    img[block * bs:block * bs + len(data)] = data

def inode_bytes(mode, size, org, area, blocks, links=1):
    d = bytearray(256)
    struct.pack_into(E + 'IIII', d, 0, mode, links, 100, 10)
    struct.pack_into(E + 'Q', d, 16, size)
    struct.pack_into(E + 'I', d, 24, 1700000001)
    struct.pack_into(E + 'I', d, 32, 1700000002)
    struct.pack_into(E + 'I', d, 40, 1700000003)
    d[49] = org
    struct.pack_into(E + 'I', d, 88 if v6 else 64, blocks)
    o = 104 if v6 else 80
    d[o:o + 96] = area
    return bytes(d)

def ext_area(direct, indsize=0, ind=(0, 0)):
    a = bytearray(96)
    struct.pack_into(E + 'IIII', a, 0, 0, indsize, ind[0], ind[1])
    for i, (b, l) in enumerate(direct):
        struct.pack_into(E + 'II', a, 16 + 8 * i, b, l)
    return bytes(a)

def typed_area(descs):
    a = bytearray(96)
    for i, (t, off, b, l) in enumerate(descs):
        struct.pack_into(E + 'QII', a, 16 * i, (t << 56) | off, b, l)
    return bytes(a)

primary = {}

def file_direct(num, size, slack=0):
    data = content(num, size)
    count = (size + bs - 1) // bs
    first = alloc(3)
    rest = alloc(count - 3 + slack)
    put_data(first, data[:3 * bs])
    put_data(rest, data[3 * bs:])
    primary[num] = inode_bytes(0o100644, size, 1, ext_area([(first, 3), (rest, count - 3 + slack)]), count + slack)
    open('%s.d/%d' % (out, num), 'wb').write(data)

def file_indirect(num, size):
    data = content(num, size)
    count = (size + bs - 1) // bs
    s = 2  # blocks per indirect entry
    first = alloc(2)
    put_data(first, data[:2 * bs])
    entries = []
    for i in range(2, count, s):
        b = alloc(s)
        put_data(b, data[i * bs:(i + s) * bs])
        entries.append(b)
    ind = alloc(s)
    struct.pack_into(E + '%dI' % len(entries), img, ind * bs, *entries)
    primary[num] = inode_bytes(0o100644, size, 1, ext_area([(first, 2)], s, (ind, 0)), count)
    open('%s.d/%d' % (out, num), 'wb').write(data)

def file_typed(num):
    # Blocks 0-3 data, 4-11 a hole, 12-15 and 16-18 through an indirect extent.
    size = 19 * bs - 10
    data = bytearray(content(num, size))
    data[4 * bs:12 * bs] = bytes(8 * bs)
    a = alloc(4); put_data(a, data[:4 * bs])
    b = alloc(4); put_data(b, data[12 * bs:16 * bs])
    c = alloc(3); put_data(c, data[16 * bs:])
    ind = alloc(1)
    inner = bytearray(bs)
    struct.pack_into(E + 'QII', inner, 0, (2 << 56) | 0, b, 4)
    struct.pack_into(E + 'QII', inner, 16, (2 << 56) | 4, c, 3)
    put_data(ind, inner)
    primary[num] = inode_bytes(0o100644, size, 3, typed_area([(2, 0, a, 4), (1, 12, ind, 1)]), 11)
    open('%s.d/%d' % (out, num), 'wb').write(bytes(data))

def dir_block(entries):
    blk = bytearray(bs)
    h = 2
    struct.pack_into(E + 'HH', blk, 0, 0, h)
    at = 2 * h + 4
    for i, (ino, name) in enumerate(entries):
        n = name.encode()
        size = (10 + len(n) + 3) // 4 * 4
        if i == len(entries) - 1:
            size = bs - at
        struct.pack_into(E + 'IHHH', blk, at, ino, size, len(n), 0)
        blk[at + 10:at + 10 + len(n)] = n
        at += size
    return bytes(blk)

def folder(num, entries, links):
    b = alloc()
    put_data(b, dir_block(entries))
    primary[num] = inode_bytes(0o040755, bs, 1, ext_area([(b, 1)]), 1, links)

file_direct(4, 5 * bs - 100, slack=3)
small = content(5, 80)
primary[5] = inode_bytes(0o100644, len(small), 2, small + bytes(96 - len(small)), 0)
open('%s.d/5' % out, 'wb').write(small)
file_typed(6)
file_indirect(7, 9 * bs - 7)
file_direct(9, 4 * bs)
if big_mb:
    count = big_mb * 1024
    first = alloc(count)
    word = b'vxfs big|' * 114
    for i in range(0, count):
        img[(first + i) * bs:(first + i + 1) * bs] = word[:bs]
    primary[10] = inode_bytes(0o100644, count * bs, 1, ext_area([(first, count)]), count)
folder(8, [(8, '.'), (2, '..'), (9, 'inner.txt')], 2)
folder(2, [(2, '.'), (2, '..'), (4, 'direct.bin'), (5, 'small.txt'), (6, 'typed.bin'), (7, 'indirect.bin'),
           (8, 'sub')] + ([(10, 'big.bin')] if big_mb else []), 3)

# The primary inode list: 32 inodes in blocks of its own (type 1).
plist = alloc(8)
for num, raw in primary.items():
    img[plist * bs + num * 256:plist * bs + num * 256 + 256] = raw
# The initial inode list at block 32: 0 unused, 1 the fileset-header inode,
# 2 the structural list (the initial list itself), 3 the primary list.
ilist = 32
hdr = alloc()
img[ilist * bs + 1 * 256:ilist * bs + 2 * 256] = inode_bytes(0o100644, 2 * bs, 1, ext_area([(hdr, 2)]), 2)
alloc(1)
img[ilist * bs + 2 * 256:ilist * bs + 3 * 256] = inode_bytes(0x20000000, 8 * 256, 1, ext_area([(ilist, 2)]), 2)
img[ilist * bs + 3 * 256:ilist * bs + 4 * 256] = inode_bytes(0x20000000, 32 * 256, 1, ext_area([(plist, 8)]), 8)
# Fileset headers: block 0 structural (list inode 2), block 1 primary (3).
for i, num in enumerate((2, 3)):
    off = hdr * bs + i * bs
    if v6:
        pack(off + 72, 'Q', num)
    else:
        pack(off + 48, 'I', num)
# The object location table at block 8.
olt = 8 * bs
pack(olt, 'II', 0xA504FCF5, 16)
if v6:
    pack(olt + 16, 'IIQ', 2, 16, 1)
    pack(olt + 32, 'IIQ', 4, 16, ilist)
else:
    pack(olt + 16, 'IIII', 2, 16, 1, 0)
    pack(olt + 32, 'IIII', 4, 16, ilist, 0)
sb = 1024
pack(sb, 'II', 0xA501FCF5, version)
if v6:
    pack(sb + 8, 'I', bs)
    pack(sb + 24, 'Q', 8)
    pack(sb + 48, 'Q', nblocks)
else:
    pack(sb + 32, 'II', bs, nblocks)
    pack(sb + 368, 'I', 8)
    pack(sb + 376, 'I', 1)
open(out, 'wb').write(bytes(img))
