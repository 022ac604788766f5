#!/usr/bin/env python3
# Writes an AIX JFS volume (big-endian) from the published on-disk layout
# (project-written: it shows that the reader does what the layout says, not
# that it reads real media), optionally inside an AIX disk as a logical
# volume whose physical partitions lie out of order.
#   make-jfs-image.py OUT blocks|fragments [aix]
# blocks: 4,096-byte blocks, addresses are block numbers; fragments:
# 1,024-byte fragments, addresses are fragment numbers with the top four
# bits 3. Files by inode: 16 exactly 8 blocks, 17 through the single
# indirect block, 18 through the double-indirect block, 19 a large file whose
# double-indirect entry 1 is empty and whose block after the last direct one
# repeats the direct addresses. Each file's content goes to OUT.d/<inode>.
# With FOREIGN_BIG_MB set, inode 20 is a file of that many MiB (for the
# read benchmark; its content is not written out).
import os, struct, sys

out, kind = sys.argv[1], sys.argv[2]
aix = len(sys.argv) > 3 and sys.argv[3] == 'aix'
frag = kind == 'fragments'
bs = 4096
fs = 1024 if frag else 4096
per = bs // fs
n = bs // 4
group = 8192  # allocation group size in fragments
ipg = 512
big_mb = int(os.environ.get('FOREIGN_BIG_MB', '0'))
size_bytes = (12 + big_mb + big_mb // 256 + 1) * 1024 * 1024
img = bytearray(size_bytes)
next_block = [32 + ipg * 128 // bs]

def alloc():
    b = next_block[0]
    next_block[0] += 1
    return b

def addr(block):
    # A block number, or the fragment number of the block's first fragment.
    return (3 << 28) | (block * per) if frag else block

def put_block(block, data):
    img[block * bs:block * bs + len(data)] = data

def content(num, size):
    word = b'inode %d|' % num
    return (word * (size // len(word) + 1))[:size]

def indirect(entries):
    b = alloc()
    put_block(b, struct.pack('>%dI' % len(entries), *entries))
    return b

def write_file(num, size, empty_entry_one=False):
    data = content(num, size)
    blocks = []
    for i in range(0, size, bs):
        b = alloc()
        put_block(b, data[i:i + bs])
        blocks.append(b)
    direct = [addr(b) for b in blocks[:8]] + [0] * (8 - min(8, len(blocks)))
    ind = 0
    if len(blocks) > 8 and len(blocks) <= n:
        ind = addr(indirect([addr(b) for b in blocks]))
    elif len(blocks) > n:
        singles = []
        for i in range(0, len(blocks), n):
            singles.append(addr(indirect([addr(b) for b in blocks[i:i + n]])))
        dbl = [0] * n
        for k, s in enumerate(singles):
            dbl[2 * k + 1] = s
        if empty_entry_one:
            # The first single block sits right after the last direct block.
            first = singles[0] & 0x0FFFFFFF if frag else singles[0]
            dbl[1] = 0
        ind = addr(indirect(dbl))
    off = 32 * bs + num * 128
    struct.pack_into('>II', img, off, 1, 0o100644)
    struct.pack_into('>H', img, off + 8, 1)
    struct.pack_into('>IIII', img, off + 12, 200, 20, size & 0xFFFFFFFF, len(blocks))
    struct.pack_into('>I', img, off + 28, 1700000000 + num)
    struct.pack_into('>I', img, off + 36, 1700000100 + num)
    struct.pack_into('>I', img, off + 44, 1700000200 + num)
    struct.pack_into('>I', img, off + 76, size >> 32)
    struct.pack_into('>8I', img, off + 80, *direct)
    struct.pack_into('>I', img, off + 116, ind)
    os.makedirs(out + '.d', exist_ok=True)
    if num != 20:
        open('%s.d/%d' % (out, num), 'wb').write(data)

def write_repeating(num, size):
    # Direct blocks 0..7, then the single indirect block right after them
    # (repeating the direct addresses), then the rest of the data.
    data = content(num, size)
    count = (size + bs - 1) // bs
    first = [alloc() for _ in range(8)]
    single = alloc()
    rest = [alloc() for _ in range(count - 8)]
    blocks = first + rest
    for i, b in enumerate(blocks):
        put_block(b, data[i * bs:(i + 1) * bs])
    put_block(single, struct.pack('>%dI' % n, *([addr(b) for b in blocks[:n]] + [0] * (n - min(n, len(blocks))))))
    singles = []
    for i in range(n, len(blocks), n):
        singles.append(addr(indirect([addr(b) for b in blocks[i:i + n]])))
    dbl = [0] * n
    for k, s in enumerate(singles):
        dbl[2 * (k + 1) + 1] = s
    ind = addr(indirect(dbl))
    off = 32 * bs + num * 128
    struct.pack_into('>II', img, off, 1, 0o100644)
    struct.pack_into('>H', img, off + 8, 1)
    struct.pack_into('>IIII', img, off + 12, 200, 20, size, count)
    struct.pack_into('>8I', img, off + 80, *[addr(b) for b in first])
    struct.pack_into('>I', img, off + 116, ind)
    open('%s.d/%d' % (out, num), 'wb').write(data)

write_file(16, 8 * bs)
write_file(17, 20 * bs - 333)
write_file(18, (n + 40) * bs - 5)
write_repeating(19, (n + 12) * bs)
if big_mb:
    write_file(20, big_mb * 1024 * 1024)
# Inode 2, the root folder, so that a folder exists to ask for.
struct.pack_into('>II', img, 32 * bs + 2 * 128, 1, 0o040755)
sb = 4096
img[sb:sb + 4] = bytes([0x65, 0x87, 0x21, 0x43])
struct.pack_into('>I', img, sb + 8, group)
struct.pack_into('>I', img, sb + 16, size_bytes // 512)
struct.pack_into('>H', img, sb + 20, bs)
img[sb + 24:sb + 30] = b'lvdata'
struct.pack_into('>III', img, sb + 48, 1, fs if frag else 0, ipg)
volume = bytes(img[:next_block[0] * bs])
if not aix:
    open(out, 'wb').write(bytes(img))
    sys.exit(0)
# The AIX disk: 1 MiB physical partitions from sector 4,352; logical volume
# 1 holds the JFS volume with its partitions out of order, logical volume 2
# one partition of zeros.
pp = 2048
lps = (len(img) + pp * 512 - 1) // (pp * 512)
order = list(range(lps))[::-1]
disk = bytearray((4352 + (lps + 2) * pp) * 512)
def put(s, o, fmt, *v):
    struct.pack_into(fmt, disk, s * 512 + o, *v)
disk[7 * 512:7 * 512 + 4] = b'_LVM'
put(7, 24, '>II', 2048, 128)
put(7, 44, '>HH', 1, 20)
put(128, 24, '>H', 2)
put(129, 14, '>H', lps)
put(129, 32 + 14, '>H', 1)
entries = [(0, 0)] * (lps + 2)
for lp, p in enumerate(order):
    entries[p] = (1, lp + 1)
    disk[(4352 + p * pp) * 512:(4352 + (p + 1) * pp) * 512] = img[lp * pp * 512:(lp + 1) * pp * 512]
entries[lps + 1] = (2, 1)
put(145, 16, '>H', len(entries))
for j, (lv, lp) in enumerate(entries):
    s, o = (145, (j + 1) * 32) if j < 15 else (146 + (j - 15) // 16, ((j - 15) % 16) * 32)
    put(s, o, '>H', lv)
    put(s, o + 6, '>H', lp)
open(out, 'wb').write(bytes(disk))
