#!/usr/bin/env python3
"""Writes browser cache index files ("INDEX.DAT") for the tests, from the
public description of the format (header, cache directory table, allocation
bitmap, hash tables and 128-byte-block records). The files are written here,
not taken from any browser.

usage: make-indexdat.py OUT VARIANT [RECORDS]
  v52       version 5.2, 4 directories: URL records (one with directory 0xFF),
            LEAK and REDR records, free blocks between records and one URL
            record no hash table refers to
  v47       the same in version 4.7
  dirs0     version 5.2 without cache directories
  dirs255   version 5.2 with 255 cache directories
  cut       v52 cut in the middle of its last record
  stale     version 5.2: a stale record no hash table refers to whose
            block count reaches over the live record after it, and a LEAK
            record whose location offset is damaged
  many      version 5.2 with RECORDS one-block URL records (benchmarks)
  viewer    version 5.2, 4 directories: locations of every kind the history
            viewer hides or shows, cached file names the viewer must refuse
            (a third argument D1,D2,D3,D4 names the directories)
"""
import struct
import sys

BLOCK = 128
RECORDS_AT = 0x4000
HASH_BLOCKS = 32


def filetime(seconds):
    # seconds since 1970 as 100-ns intervals since 1601
    return (seconds + 11644473600) * 10000000


def fattime(year, month, day, hour, minute, second):
    date = ((year - 1980) << 9) | (month << 5) | day
    time = (hour << 11) | (minute << 5) | (second // 2)
    return date | (time << 16)


def pad_blocks(data):
    n = (len(data) + BLOCK - 1) // BLOCK
    return data + b'\0' * (n * BLOCK - len(data)), n


def url_record(version, location, filename, directory, modified, accessed, signature=b'URL '):
    """A URL (or LEAK) record: the fixed part, then the location and file name texts."""
    fixed = 0x68
    body = bytearray(fixed)
    texts = location.encode('latin-1') + b'\0'
    name_at = 0
    if filename is not None:
        name_at = fixed + len(texts)
        texts += filename.encode('latin-1') + b'\0'
    struct.pack_into('<QQ', body, 8, modified, accessed)
    if version == '5.2':
        struct.pack_into('<I', body, 24, fattime(2016, 3, 11, 20, 10, 0))
        struct.pack_into('<I', body, 32, 1234)
        struct.pack_into('<I', body, 0x30, 0x60)
        struct.pack_into('<I', body, 0x34, fixed)
        body[0x38] = directory
        struct.pack_into('<I', body, 0x3C, name_at)
        struct.pack_into('<I', body, 0x40, 0x00200001)
        struct.pack_into('<I', body, 0x50, fattime(2015, 8, 25, 11, 5, 22))
        struct.pack_into('<I', body, 0x54, 1)
    else:
        struct.pack_into('<Q', body, 24, filetime(1457727000))
        struct.pack_into('<I', body, 32, 1234)
        struct.pack_into('<I', body, 0x38, fixed)
        struct.pack_into('<I', body, 0x3C, directory)
        struct.pack_into('<I', body, 0x40, name_at)
        struct.pack_into('<I', body, 0x44, 0x00200001)
    data, blocks = pad_blocks(bytes(body) + texts)
    data = bytearray(data)
    data[0:4] = signature
    struct.pack_into('<I', data, 4, blocks)
    return bytes(data)


def redirect_record(location):
    body = bytearray(16)
    struct.pack_into('<I', body, 8, 0)
    struct.pack_into('<I', body, 12, 0x1234ABCD)
    data, blocks = pad_blocks(bytes(body) + location.encode('latin-1') + b'\0')
    data = bytearray(data)
    data[0:4] = b'REDR'
    struct.pack_into('<I', data, 4, blocks)
    return bytes(data)


def build(version, directories, records, unreferenced=()):
    """records: (data, referenced) in order; None stands for one free block."""
    per_table = (HASH_BLOCKS * BLOCK - 16) // 8
    referenced_count = sum(1 for i, r in enumerate(records) if r is not None and i not in unreferenced)
    tables = max(1, (referenced_count + per_table - 1) // per_table)
    area = bytearray(b'\0' * (tables * HASH_BLOCKS * BLOCK))  # the hash tables, filled below
    offsets = []
    for i, record in enumerate(records):
        if record is None:
            area += b'\xEF\xBE\xAD\xDE' * (BLOCK // 4)
            continue
        offsets.append((RECORDS_AT + len(area), i not in unreferenced))
        area += record
    blocks = len(area) // BLOCK
    # hash tables, chained: header, then 8-byte entries (hash, record
    # offset); 3 marks a free entry
    referenced = [o for o, used in offsets if used]
    for t in range(tables):
        table = bytearray(HASH_BLOCKS * BLOCK)
        table[0:4] = b'HASH'
        following = RECORDS_AT + (t + 1) * HASH_BLOCKS * BLOCK if t + 1 < tables else 0
        struct.pack_into('<III', table, 4, HASH_BLOCKS, following, t)
        for slot in range(per_table):
            struct.pack_into('<II', table, 16 + 8 * slot, 3, 3)
        mine = referenced[t * per_table:(t + 1) * per_table]
        for k, offset in enumerate(mine):
            slot = k * 7 % per_table if len(mine) < per_table else k
            struct.pack_into('<II', table, 16 + 8 * slot, 0x1000 * (k + 1) + 0x80, offset)
        at = t * HASH_BLOCKS * BLOCK
        area[at:at + len(table)] = table
    hash_blocks = tables * HASH_BLOCKS
    header = bytearray(RECORDS_AT)
    header[0:28] = ('Client UrlCache MMF Ver %s' % version).encode() + b'\0'
    size = RECORDS_AT + len(area)
    struct.pack_into('<IIII', header, 28, size, RECORDS_AT, blocks, blocks)
    struct.pack_into('<Q', header, 48, 0x03200000)
    struct.pack_into('<I', header, 72, len(directories))
    for d, name in enumerate(directories):
        struct.pack_into('<I8s', header, 76 + 12 * d, d + 1, name.encode())
    # allocation bitmap: every block of the area is in use but the free ones
    bitmap_at = 0x250
    used = [True] * blocks
    at = hash_blocks
    for record in records:
        if record is None:
            used[at] = False
            at += 1
        else:
            at += len(record) // BLOCK
    for b, u in enumerate(used[:8 * (RECORDS_AT - bitmap_at)]):
        if u:
            header[bitmap_at + b // 8] |= 1 << (b % 8)
    return bytes(header) + bytes(area)


def standard(version, directories):
    t = 1440500718
    dirs = len(directories)
    records = [
        url_record(version, 'http://www.example.com/index.html', 'index[1].html', 0 if dirs else 0xFF,
                   filetime(t - 86400), filetime(t)),
        url_record(version, 'Visited: user@http://www.example.co.jp/page?x=1', None, 0xFF,
                   filetime(t + 60), filetime(t + 61)),
        None,
        url_record(version, 'http://static.example.org/pic.gif', 'pic[1].gif', (dirs - 1) if dirs else 0xFF,
                   filetime(t + 120), filetime(t + 121)),
        url_record(version, 'http://www.example.net/leaked.css', 'leaked[1].css', 0, filetime(t + 180),
                   filetime(t + 181), signature=b'LEAK'),
        None,
        None,
        redirect_record('http://go.example.com/fwlink/?LinkId=1'),
        url_record(version, 'Cookie:user@example.com/', 'user@example[1].txt', 0 if dirs else 0xFF,
                   filetime(t + 240), filetime(t + 241)),
        # no hash table refers to this one
        url_record(version, 'http://old.example.com/gone.html', 'gone[1].html', 0 if dirs else 0xFF,
                   filetime(t + 300), filetime(t + 301)),
    ]
    return build(version, directories, records, unreferenced={9})


def stale(directories):
    t = 1440500718
    old = bytearray(url_record('5.2', 'http://stale.example.com/old.html', 'old[1].html', 1, filetime(t),
                               filetime(t + 1)))
    struct.pack_into('<I', old, 4, len(old) // BLOCK + 3)
    damaged = bytearray(url_record('5.2', 'http://www.example.net/kept.png', 'kept[1].png', 2, filetime(t + 10),
                                   filetime(t + 11), signature=b'LEAK'))
    struct.pack_into('<I', damaged, 0x34, 0xFFFF)
    records = [
        url_record('5.2', 'http://www.example.com/first.html', 'first[1].html', 0, filetime(t + 20),
                   filetime(t + 21)),
        bytes(old),
        url_record('5.2', 'http://www.example.com/live.html', 'live[1].html', 2, filetime(t + 30),
                   filetime(t + 31)),
        url_record('5.2', 'http://www.example.com/inside.html', None, 3, filetime(t + 40), filetime(t + 41)),
        None,
        bytes(damaged),
        url_record('5.2', 'http://www.example.net/leaked.css', 'leaked[1].css', 0, filetime(t + 50),
                   filetime(t + 51), signature=b'LEAK'),
    ]
    return build('5.2', directories, records, unreferenced={1})


def viewer(directories):
    t = 1440500718
    rows = [
        ('http://www.example.com/index.html', 'index[1].html', 0),
        ('http://www.example.com/Page.HTM', 'Page[1].htm', 1),
        ('http://static.example.org/pic.gif', 'pic[1].gif', 2),
        ('http://static.example.org/photo.JPG', 'photo[1].jpg', 2),
        ('http://www.example.com/style.css', 'style[1].css', 0),
        ('http://www.example.com/app.js', 'app[1].js', 0),
        ('http://www.example.com/run.jsp', None, 0xFF),
        ('https://secure.example.com/login.html', 'login[1].html', 3),
        ('Visited: user@:Host: www.example.com', None, 0xFF),
        ('Visited: user@file:///C:/notes.txt', None, 0xFF),
        ('Visited: user@about:blank', None, 0xFF),
        ('Visited: user@javascript:void(0)', None, 0xFF),
        ('Cookie:user@example.com/', 'user@example[1].txt', 1),
        ('http://www.example.com/readme', 'readme[1]', 3),
        ('http://www.example.net/Doc.Html', '..\\Doc[1].html', 3),
        ('http://www.example.net/a.html', 'a:b[1].html', 0),
    ]
    records = [url_record('5.2', url, name, d, filetime(t + 60 * i), filetime(t + 60 * i + 1))
               for i, (url, name, d) in enumerate(rows)]
    records.append(url_record('5.2', 'http://www.example.net/leaked.html', 'leaked[1].html', 0,
                              filetime(t - 60), filetime(t - 59), signature=b'LEAK'))
    records.append(redirect_record('http://go.example.com/fwlink/?LinkId=1'))
    return build('5.2', directories, records)


def main():
    out, variant = sys.argv[1], sys.argv[2]
    four = ['ENG3X4ZR', '5ZBG4UOD', '5F9C7HL9', 'F4MAMNDH']
    if variant == 'v52':
        data = standard('5.2', four)
    elif variant == 'v47':
        data = standard('4.7', four)
    elif variant == 'dirs0':
        data = standard('5.2', [])
    elif variant == 'dirs255':
        data = standard('5.2', ['D%07d' % i for i in range(255)])
    elif variant == 'cut':
        whole = standard('5.2', four)
        data = whole[:len(whole) - 200]
    elif variant == 'stale':
        data = stale(four)
    elif variant == 'viewer':
        data = viewer(sys.argv[3].split(',') if len(sys.argv) > 3 else four)
    elif variant == 'many':
        n = int(sys.argv[3])
        t = 1440500718
        # one block each: the allocation bitmap covers 126,336 blocks
        records = [url_record('5.2', 'http://h%d.e.com/%d' % (i % 997, i), None, i % 4, filetime(t + i),
                              filetime(t + i + 1))
                   for i in range(n)]
        data = build('5.2', four, records)
    else:
        sys.exit('unknown variant ' + variant)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
