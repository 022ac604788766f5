#!/usr/bin/env python3
"""Writes address books laid out as the address-book reader expects them
(project-written from the layout the reader follows, no real program's
files): a Windows Address Book, the big-endian layout with the header
00 0F 42 49, and a text export.

Usage: make-address-books.py OUTDIR

  OUTDIR/book.wab        table from 2,224 of (record offset, 0) entries; each
                         record a run of UTF-16 strings, each ended by three
                         zero bytes, then the end mark 01 00 00 00 01 00 00 00
  OUTDIR/book.na2        table from 2,850 of big-endian (record offset, 0)
                         entries; records "cn=...,...\\0mail=...\\0", end mark
                         C0 02 00 00
  OUTDIR/address.txt     CR LF lines "name: address"
  OUTDIR/NAME.expect.tsv the rows the reader lists: name, e-mail address,
                         telephone B, telephone A (UTF-8)
"""
import os
import struct
import sys

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
WAB_SIGNATURE = bytes([0x9C, 0xCB, 0xCB, 0x8D, 0x13, 0x75, 0xD2])
WAB_END = bytes([1, 0, 0, 0, 1, 0, 0, 0])


def wab_string(text):
    """UTF-16 text ended by exactly three zero bytes."""
    data = text.encode('utf-16-le').rstrip(b'\0')
    return data + b'\0\0\0'


def wab_record(slots):
    """slots: {index: text}; the other slots up to the highest hold "x"."""
    top = max(slots)
    return b''.join(wab_string(slots.get(i, 'x')) for i in range(top + 1)) + WAB_END


def write_table(path, signature, start, records, pack, entries=None):
    """records: the record bytes, laid out behind the table; entries: the
    table's offsets (by default one per record); a 0 ends the table."""
    count = len(entries) if entries else len(records)
    at = start + 8 * (count + 2)
    offsets = []
    blob = bytearray()
    for record in records:
        offsets.append(at + len(blob))
        blob += record + b'\0' * 16
    if entries is None:
        entries = offsets
    else:
        entries = [offsets[e] if isinstance(e, int) and e >= 0 else -e for e in entries]
    data = bytearray(signature.ljust(start, b'\0'))
    for e in list(entries) + [0]:
        data += pack(e) + b'\0\0\0\0'
    data = data.ljust(at, b'\0') + blob
    open(path, 'wb').write(bytes(data))


# Windows Address Book: address at slot 3 and its name at slot 7; telephone
# A in slot 8, B in slot 10.
wab_rows = []
records = [
    wab_record({3: 'taro@example.jp', 7: 'Taro Yamada', 8: '03-1234-5678', 10: '090-1111-2222'}),
    # digits with a space: slot 8 becomes telephone A without it, slot 9 is ignored
    wab_record({3: 'hanako@example.jp', 7: 'Hanako', 8: '03 9876', 9: '04 5555'}),
    # a name in Japanese, shown in code page 932
    wab_record({3: 'ichiro@example.jp', 7: '山田一郎'}),
    # the address among the last four strings: it is the name too
    wab_record({0: 'x', 5: 'last@example.com'}),
    # its next offset lies below it: measured over 1,024 bytes, which end
    # before its address
    wab_record({3: 'y' * 300, 5: 'z' * 300, 7: 'far@example.com'}),
    wab_record({3: 'short@example.com', 7: 'Short'}),
    # the last entry of the table: never parsed
    wab_record({3: 'never@example.com', 7: 'Never'}),
]
wab_rows = [
    ('TaroYamada', 'taro@example.jp', '090-1111-2222', '03-1234-5678'),
    ('Hanako', 'hanako@example.jp', '', '039876'),
    ('山田一郎', 'ichiro@example.jp', '', ''),
    ('last@example.com', 'last@example.com', '', ''),
    ('Short', 'short@example.com', '', ''),
]
# After the far record's entry, one pointing into the zeros in front of the
# table (below it): that entry finds nothing.
write_table(OUT + '/book.wab', WAB_SIGNATURE, 2224, records, lambda v: struct.pack('<I', v),
            entries=[0, 1, 2, 3, 4, -1000, 5, 6])
with open(OUT + '/book.wab.expect.tsv', 'w', encoding='utf-8') as f:
    for row in wab_rows:
        f.write('\t'.join(row) + '\n')

# The big-endian layout.
na2_rows = []
na2 = []
for cn, mail in (('Jiro Suzuki', 'jiro@example.net'), ('Saburo', 'saburo@example.net')):
    na2.append(b'\x01\x02\x03\x04\x05\x06cn=' + cn.encode() + b',ou=people\0mail=' + mail.encode() + b'\0' +
               b'\xC0\x02\0\0')
    na2_rows.append((cn, mail, '', ''))
# "cn=" without "mail=": refused
na2.append(b'\x01\x02\x03\x04\x05\x06cn=Nobody,ou=people\0\xC0\x02\0\0')
write_table(OUT + '/book.na2', b'\x00\x0F\x42\x49', 2850, na2, lambda v: struct.pack('>I', v))
with open(OUT + '/book.na2.expect.tsv', 'w', encoding='utf-8') as f:
    for row in na2_rows:
        f.write('\t'.join(row) + '\n')

# The text layout.
lines = ['Taro: taro@example.jp', 'Friends GROUP: everyone', 'separator line: none',
         'nocolon@example.com', 'Comma, Name: "quoted"@example.com', 'Last: last@example.jp']
text_rows = [('Taro', 'taro@example.jp', '', ''), ('', 'ocolon@example.com', '', ''),
             ('Comma, Name', '"quoted"@example.com', '', ''), ('Last', 'last@example.jp', '', '')]
open(OUT + '/address.txt', 'wb').write(''.join(l + '\r\n' for l in lines).encode('cp932'))
with open(OUT + '/address.txt.expect.tsv', 'w', encoding='utf-8') as f:
    for row in text_rows:
        f.write('\t'.join(row) + '\n')
