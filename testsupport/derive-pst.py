#!/usr/bin/env python3
"""Derived personal-folder store files, made from a real one by following its
published layout.

  derive-pst.py plain IN OUT
      every external data block decoded, the encryption byte set to 0, the
      block and header CRCs recomputed.
  derive-pst.py delete IN OUT NODE...
      the given nodes taken out of their live node B-tree leaf (which must
      not start with one of them); the old leaf written into a free page
      of the allocation map whose page-map bit is cleared. Prints the page.
"""
import struct
import sys
import zlib

DECODE = bytes.fromhex(
    '47f1b4e60b6a7248854e9eebe2f89453e0bba002e85a09abdbe3bac67cc310dd'
    '39059630f53760828cc9134a6b1df3fb8f2697ca911701c4322d6e3195ffd923'
    'd1005e79dc443b1a28c5615720903d83b943be67d2464276c06d5b7eb20f1629'
    '3ca903540dda5ddff6b7c762cd8d06d3695c86d614f7a56675acb1e94521700c'
    '879f74a4224c6fbf1f56aa2eb3783350b0a392bccf191ca763cb1e4d3e4b1b9b'
    '4fe7f0eead3ab55904ea40552551e57a893868527bfc27aed7bdfa07f4cc8e5f'
    'ef359c842b15d5773449b6120a7f7188fd9d18417d93d8582ccefe24afdeb836'
    'c8a180a69998a82f0e816573e4c2a28ad4e111d0088b2af2ed9a643fc16cf9ec')
assert len(DECODE) == 256 and len(set(DECODE)) == 256


def crc(data):
    return zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF


class Store:
    def __init__(self, data):
        self.d = bytearray(data)
        if self.d[:4] != b'!BDN':
            raise SystemExit('not a personal-folder store')
        self.unicode = self.d[10] == 23
        if self.unicode:
            self.nbt = struct.unpack_from('<Q', self.d, 224)[0]
            self.bbt = struct.unpack_from('<Q', self.d, 240)[0]
        else:
            self.nbt = struct.unpack_from('<I', self.d, 188)[0]
            self.bbt = struct.unpack_from('<I', self.d, 196)[0]

    def page_info(self, off):
        at = 488 if self.unicode else 496
        return self.d[off + at], self.d[off + at + 3]  # entry count, level

    def seal_page(self, off):
        if self.unicode:
            struct.pack_into('<I', self.d, off + 500, crc(bytes(self.d[off:off + 496])))
        else:
            struct.pack_into('<I', self.d, off + 508, crc(bytes(self.d[off:off + 500])))

    def branch_children(self, off):
        count, _ = self.page_info(off)
        for i in range(count):
            if self.unicode:
                yield struct.unpack_from('<QQQ', self.d, off + i * 24)[2]
            else:
                yield struct.unpack_from('<III', self.d, off + i * 12)[2]

    def leaves(self, root):
        pending = [root]
        while pending:
            off = pending.pop()
            count, level = self.page_info(off)
            if level == 0:
                yield off
            else:
                pending.extend(self.branch_children(off))

    def blocks(self):
        for leaf in self.leaves(self.bbt):
            count, _ = self.page_info(leaf)
            for i in range(count):
                if self.unicode:
                    bid, ib, cb = struct.unpack_from('<QQH', self.d, leaf + i * 24)
                else:
                    bid, ib, cb = struct.unpack_from('<IIH', self.d, leaf + i * 12)
                yield bid, ib, cb

    def node_width(self):
        return 32 if self.unicode else 16

    def node_ids(self, leaf):
        count, _ = self.page_info(leaf)
        fmt = '<Q' if self.unicode else '<I'
        return [struct.unpack_from(fmt, self.d, leaf + i * self.node_width())[0] for i in range(count)]

    def plain(self):
        for bid, ib, cb in self.blocks():
            if bid & 2:
                continue  # internal blocks are never encoded
            self.d[ib:ib + cb] = bytes(DECODE[b] for b in self.d[ib:ib + cb])
            trailer = ib + (cb + (16 if self.unicode else 12) + 63) // 64 * 64 - (16 if self.unicode else 12)
            crc_at = trailer + 4 if self.unicode else trailer + 8
            struct.pack_into('<I', self.d, crc_at, crc(bytes(self.d[ib:ib + cb])))
        if self.unicode:
            self.d[0x201] = 0
            struct.pack_into('<I', self.d, 4, crc(bytes(self.d[8:8 + 471])))
            struct.pack_into('<I', self.d, 524, crc(bytes(self.d[8:8 + 516])))
        else:
            self.d[0x1CD] = 0
            struct.pack_into('<I', self.d, 4, crc(bytes(self.d[8:8 + 471])))

    def free_page(self):
        amap = self.d[0x4400:0x4400 + 496]
        pages = [0x4400 + k * 512 for k in range(496)
                 if amap[k] == 0 and k >= 4 and 0x4400 + (k + 1) * 512 <= len(self.d)]
        if not pages:
            raise SystemExit('no free page')
        return pages[-1]

    def delete(self, nodes):
        by_leaf = {}
        for leaf in self.leaves(self.nbt):
            ids = self.node_ids(leaf)
            for n in nodes:
                if n in ids:
                    by_leaf.setdefault(leaf, []).append(n)
        if sorted(n for ns in by_leaf.values() for n in ns) != sorted(nodes):
            raise SystemExit('a node is in no leaf')
        written = []
        for leaf, gone in by_leaf.items():
            ids = self.node_ids(leaf)
            if ids[0] in gone:
                raise SystemExit('%#x starts its leaf' % ids[0])
            old = bytes(self.d[leaf:leaf + 512])
            w = self.node_width()
            kept = [old[i * w:(i + 1) * w] for i, n in enumerate(ids) if n not in gone]
            area = 488 if self.unicode else 496
            self.d[leaf:leaf + area] = b''.join(kept).ljust(area, b'\0')
            self.d[leaf + area] = len(kept)
            self.seal_page(leaf)
            page = self.free_page()
            self.d[page:page + 512] = old
            bit = (page - 0x4400) // 512
            pmap = 0x4600 if self.unicode else 0x4604
            self.d[pmap + bit // 8] &= ~(0x80 >> (bit % 8)) & 0xFF
            # The allocation map keeps the page marked in use from now on.
            self.d[0x4400 + bit] = 0xFF
            written.append(page)
        return written


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ('plain', 'delete'):
        raise SystemExit(__doc__)
    store = Store(open(sys.argv[2], 'rb').read())
    if sys.argv[1] == 'plain':
        store.plain()
    else:
        for page in store.delete([int(n, 0) for n in sys.argv[4:]]):
            print('%#x' % page)
    open(sys.argv[3], 'wb').write(bytes(store.d))


if __name__ == '__main__':
    main()
