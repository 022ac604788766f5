#!/usr/bin/python3
# Writes HWP 2.x/3.x documents for the reader's tests. No packaged program
# writes this format, so the documents are built here from the public
# description of the binary layout (signature, document information,
# summary, information block, fonts, styles, paragraphs with their shapes,
# lines and control characters, extended blocks), compressed with zlib's raw
# deflate where asked. For each NAME.hwp, NAME.expect holds what a walk
# should find: result, end offset, summary offset, extended block 1 and 2
# offsets and lengths, and the title's characters (UTF-8, blanks dropped).
# Usage: make-hwp-documents.py OUTDIR [--big MEGABYTES]
import os, struct, sys, zlib

SIGNATURES = {1: b'HWP Document File V2.00 \x1a\x01\x02\x03\x04\x05',
              2: b'HWP Document File V2.10 \x1a\x01\x02\x03\x04\x05',
              3: b'HWP Document File V3.00 \x1a\x01\x02\x03\x04\x05'}
CONTROL_WORDS = {7: 42, 8: 48, 9: 4, 10: 4, 11: 4, 14: 4, 15: 4, 16: 4, 17: 4, 18: 4, 19: 4, 20: 4, 21: 4,
                 23: 5, 24: 3, 25: 3, 26: 123, 30: 2, 31: 2}
LONG_FORM = (1, 2, 3, 4, 5, 6, 12, 27, 29)


def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def s16(v): return struct.pack('<h', v)
def u32(v): return struct.pack('<I', v)


def char_shape(bad=False):
    b = bytearray(31)
    b[23], b[24], b[25] = (9 if bad else 3), 1, 100
    return bytes(b)


def para_shape():
    b = bytearray(187)
    b[11], b[181], b[182] = 2, 1, 0
    return bytes(b)


def words(code, version):
    if code == 22:
        return 22 if version >= 2 else 3
    if code == 28:
        return 32 if version >= 2 else 11
    return CONTROL_WORDS[code]


class Para:
    """One paragraph: a list of items, each a text string or a control."""

    def __init__(self, version, items, last=13, shapes=False, same_shape=False, lines=1):
        self.version, self.items, self.last = version, items, last
        self.shapes, self.same_shape, self.lines = shapes, same_shape, lines

    def encode(self):
        codes, positions, special, after = b'', 0, 0, []
        for item in self.items:
            if isinstance(item, str):
                for ch in item:
                    data = ch.encode('johab')
                    code = data[0] if len(data) == 1 else (data[0] << 8) | data[1]
                    codes += u16(code)
                    positions += 1
                continue
            special = 1
            kind = item[0]
            if kind == 'long':
                code, data = item[1], item[2]
                codes += u16(code) + u32(len(data)) + u16(code) + data
                positions += 4
            else:
                code = item[1]
                n = words(code, self.version)
                codes += u16(code) + b'\0\0' * (n - 2) + (u16(code) if n >= 2 else b'')
                positions += n
                codes += item[2] if len(item) > 2 else b''
        if self.last is not None:
            codes += u16(self.last)
            positions += 1
        out = u8(1 if self.same_shape else 0) + u16(positions) + u16(self.lines) + u8(1 if self.shapes else 0)
        out += u8(0) + u32(special) + u8(0) + char_shape()
        if not self.same_shape:
            out += para_shape()
        out += b'\0' * (14 * self.lines)
        if self.shapes:
            out += b''.join(u8(0) + char_shape() if i == 0 else u8(1) for i in range(positions))
        return out + codes


def end_of_list():
    return u8(0) + u16(0) + u16(0) + u8(0) + u8(0) + u32(0) + u8(0) + char_shape()


def paragraph_list(version, texts):
    return b''.join(Para(version, [t]).encode() for t in texts) + end_of_list()


def box(version, cells):
    body = bytearray(84)
    body[80:82] = u16(cells)
    body = bytes(body) + b'\0' * (27 * cells)
    body += b''.join(paragraph_list(version, ['cell %d' % i]) for i in range(cells))
    body += paragraph_list(version, ['caption'])
    return ('fixed', 10, body)


def picture(version):
    if version == 1:
        head = b'\0' * 124
    elif version == 2:
        head = b'\0' * 156
    else:
        sub = u32(8) + u16(0) + u16(0) + b'\0' * 4 + u32(3) + b'abc' + u32(2) + b'de'
        extra = u32(5) + b'12345' + sub
        h = bytearray(348)
        h[0:4] = u32(len(extra))
        h[74] = 3
        head = bytes(h) + extra
    return ('fixed', 11, head + paragraph_list(version, ['picture caption']))


def body(version, paragraphs, font_count=1, styles=1, ext1=None, extra=b''):
    out = b''
    for g in range(5 if version == 1 else 7):
        count = font_count if g == 0 else 1
        out += s16(count) + b'F' * 40 * max(count, 0)
    out += u16(styles) + (b'S' * 20 + char_shape() + para_shape()) * styles
    out += b''.join(p.encode() for p in paragraphs) + end_of_list()
    if version == 3:
        for i, data in (ext1 if ext1 is not None else [(1, b'block one')]):
            out += u32(i) + u32(len(data)) + data
        out += u32(0)
    return out + extra


def document(version, compressed, title, paragraphs, info_records=((1, b'info'),), ext2=None,
             after=b'', **kw):
    summary = bytearray(1008)
    codes = []
    for ch in title:
        data = ch.encode('johab')
        codes.append(data[0] if len(data) == 1 else (data[0] << 8) | data[1])
    for i, c in enumerate(codes[:56]):
        summary[2 * i:2 * i + 2] = u16(c)
    info_block = b'' if version == 1 else b''.join(u16(i) + u16(len(d)) + d for i, d in info_records)
    info = bytearray(128)
    info[124] = 1 if compressed else 0
    info[126:128] = u16(len(info_block))
    head = SIGNATURES[version] + bytes(info) + bytes(summary) + info_block
    b = body(version, paragraphs, **kw)
    if compressed:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        b = c.compress(b) + c.flush()
    out = head + b
    ext = {1: (0, 0), 2: (0, 0)}
    if version == 3 and ext2 is not False:
        out += u32(0x1234) + u32(0x5678)
        for kind, data in (ext2 if ext2 is not None else [(1, b'E1' * 10), (2, b'second block'), (0, b'')]):
            out += u32(0x80000000 | kind) + u32(len(data))
            if kind in ext:
                ext[kind] = (len(out), len(data))
            out += data
    end = len(out)
    return out + after, end, ext


def paragraphs(version):
    ps = [Para(version, ['plain text line']),
          Para(version, ['한글 문단 ', ('fixed', 9), 'tab'], shapes=True),
          Para(version, ['box ', box(version, 2), ' after'], same_shape=True),
          Para(version, [('long', 5, b'field data'), 'field']),
          Para(version, [('fixed', 22), ('fixed', 28), ('fixed', 26), 'sized']),
          Para(version, [('fixed', 15, b'\0' * 8 + paragraph_list(version, ['note']))]),
          Para(version, [('fixed', 16, b'\0' * 10 + paragraph_list(version, ['header']))]),
          Para(version, [('fixed', 17, b'\0' * 14 + paragraph_list(version, ['footnote']))]),
          Para(version, [('fixed', 14, b'\0' * 84), 'line'], lines=3)]
    ps.append(Para(version, ['pic ', picture(version)]))
    return ps


TITLE = '한글 문서 시험 3'


def put(path, data):
    # Written beside and moved into place: tests that make the documents at
    # the same time never read a half-written file.
    part = '%s.%d.part' % (path, os.getpid())
    with open(part, 'wb') as f:
        f.write(data)
    os.replace(part, path)


def write(out, name, data, result, end, ext, title=TITLE):
    put(os.path.join(out, name + '.hwp'), data)
    shown = ''.join(ch for ch in title if ch not in ' \t\r\n%*,-./:<>?^|')
    put(os.path.join(out, name + '.expect'),
        ('%d %d %d %d %d %d %d\n%s\n' % (result, end, 158, ext[1][0], ext[1][1], ext[2][0], ext[2][1],
                                         shown)).encode('utf-8'))


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) > 3 and sys.argv[2] == '--big':
        # A compressed document of about the given size of body text.
        import random
        random.seed(38)
        target = int(sys.argv[3]) << 20
        words = ['word%d' % i for i in range(4000)] + ['한글', '문서', '시험', '자료']
        ps, size = [], 0
        while size < target:
            text = ' '.join(random.choice(words) for _ in range(random.randint(20, 120)))
            p = Para(3, [text, ('fixed', 9), '끝'])
            ps.append(p)
            size += len(p.encode())
        data, end, ext = document(3, True, 'big', ps)
        put(os.path.join(out, 'big.hwp'), data)
        return
    for version in (1, 2, 3):
        for compressed in (False, True):
            data, end, ext = document(version, compressed, TITLE, paragraphs(version))
            write(out, 'v%d-%s' % (version, 'deflate' if compressed else 'raw'), data, 0, end, ext)
    # Other data after the last trailing block.
    data, end, ext = document(3, False, TITLE, paragraphs(3), after=b'trailing garbage' * 4)
    write(out, 'v3-trailing', data, 0, end, ext)
    # No extended block list 2 at all: the walk ends after the body.
    data, end, ext = document(3, False, TITLE, paragraphs(3), ext2=False)
    write(out, 'v3-no-trailer', data, 0, end, ext)
    # A font count of 1,024.
    data, end, ext = document(3, False, TITLE, paragraphs(3), font_count=1024)
    write(out, 'fonts-1024', data, 2, 0, {1: (0, 0), 2: (0, 0)})
    data, end, ext = document(3, True, TITLE, paragraphs(3), font_count=-1)
    write(out, 'fonts-negative', data, 2, 0, {1: (0, 0), 2: (0, 0)})
    # A last code other than 13.
    ps = paragraphs(3) + [Para(3, ['no end'], last=ord('x'))]
    data, end, ext = document(3, False, TITLE, ps)
    write(out, 'last-code', data, 1, 0, {1: (0, 0), 2: (0, 0)})
    # A character shape whose checks fail.
    bad = Para(3, ['bad'], shapes=True)
    bad_bytes = bad.encode()
    class Raw:
        def encode(self):
            i = bad_bytes.index(char_shape(), 12 + 31 + 187 + 14)
            return bad_bytes[:i] + char_shape(True) + bad_bytes[i + 31:]
    data, end, ext = document(3, False, TITLE, [Para(3, ['ok']), Raw()])
    write(out, 'bad-shape', data, 1, 0, {1: (0, 0), 2: (0, 0)})
    # More than four decoded bytes after extended block list 1.
    data, end, ext = document(3, True, TITLE, paragraphs(3), extra=b'12345')
    write(out, 'left-undecoded', data, 1, 0, {1: (0, 0), 2: (0, 0)})
    data, end, ext = document(3, True, TITLE, paragraphs(3), extra=b'1234')
    write(out, 'four-undecoded', data, 0, end, ext)
    # An extended block 1 id above 6.
    data, end, ext = document(3, False, TITLE, paragraphs(3), ext1=[(7, b'x')])
    write(out, 'ext1-id', data, 2, 0, {1: (0, 0), 2: (0, 0)})
    # Paragraph lists nested past the limit: boxes in boxes.
    inner = Para(3, ['deep'])
    for _ in range(70):
        cell_list = inner.encode() + end_of_list()
        body84 = bytearray(84)
        body84[80:82] = u16(1)
        inner = Para(3, [('fixed', 10, bytes(body84) + b'\0' * 27 + cell_list + end_of_list())])
    data, end, ext = document(3, False, TITLE, [inner])
    write(out, 'nested-70', data, 1, 0, {1: (0, 0), 2: (0, 0)})
    # Sized to end inside the 8th cluster of 512 bytes.
    small = [Para(3, ['first']), Para(3, ['second ', ('fixed', 9), 'tab'])]
    data, end, ext = document(3, False, TITLE, small)
    pad = 7 * 512 + 300 - len(data)
    data, end, ext = document(3, False, TITLE, small, ext2=[(1, b'E1' * 10), (2, b'p' * (pad + 12)), (0, b'')])
    assert 7 * 512 < len(data) <= 8 * 512
    write(out, 'cluster8', data, 0, end, ext)


main()
