#!/usr/bin/python3
# Test helper of the workbook repair.
#   repair-readback.py damage KIND IN OUT   writes a damaged copy of IN
#     (zero512, globals, lastsheet, fatsector, half)
#   repair-readback.py check ORIG DEST STEM COMPLETE REBUILT
#     reads ORIG with xlrd and checks the repair outputs in DEST: the rebuilt
#     workbook (REBUILT > 0) holds REBUILT sheets at the right offsets; for
#     each of the first COMPLETE sheets, _SheetNN.xls, _sheetNN_celldata.xls
#     and _FMT_SheetN.xls (those that are there) hold the values of sheet
#     NN; prints the problems, or "ok".
#   repair-readback.py numbers N SEED      bits and 17-digit text of N doubles
import os, random, struct, sys
import olefile, xlrd


def number_text(v):
    if v != v or v in (float('inf'), float('-inf')):
        return None
    e = '%.16e' % v
    neg = e.startswith('-')
    if neg:
        e = e[1:]
    mant, ex = e.split('e')
    ex = int(ex)
    digits = mant.replace('.', '')
    sign = '-' if neg else ''
    if v != 0 and (abs(v) < 0.1 or abs(v) >= 1e50):
        frac = digits[1:].rstrip('0')
        return '%s%s.%se%s%03d' % (sign, digits[0], frac, '-' if ex < 0 else '+', abs(ex))
    if v == 0:
        return sign + '0.'
    if ex >= 0:
        whole = digits[:ex + 1].ljust(ex + 1, '0')
        frac = digits[ex + 1:]
    else:
        whole = '0'
        frac = '0' * (-ex - 1) + digits
    return '%s%s.%s' % (sign, whole, frac.rstrip('0'))


def stream_name(ole):
    return 'Workbook' if ole.exists('Workbook') else 'Book'


def stream_sectors(path):
    """File offsets of the workbook stream's bytes, one per 512-byte sector."""
    ole = olefile.OleFileIO(path)
    name = stream_name(ole)
    entry = ole.direntries[ole._find(name)]
    sect, out = entry.isectStart, []
    while sect < 0xFFFFFFFA and len(out) < 100000:
        out.append((sect + 1) * ole.sectorsize)
        sect = ole.fat[sect]
    return ole, name, out


def records(data):
    at = 0
    while at + 4 <= len(data):
        rid, n = struct.unpack_from('<HH', data, at)
        yield rid, at, n
        at += 4 + n


def damage(kind, src, dst):
    raw = bytearray(open(src, 'rb').read())
    if kind == 'zero512':
        raw[0:512] = bytes(512)
    elif kind == 'half':
        raw = raw[:len(raw) // 2]
    elif kind == 'fatsector':
        first_fat = struct.unpack_from('<I', raw, 76)[0]
        at = (first_fat + 1) * 512
        raw[at:at + 512] = bytes(512)
    else:
        ole, name, sectors = stream_sectors(src)
        data = ole.openstream(name).read()
        if kind == 'globals':
            start, end = 200, 264
        else:  # lastsheet: 0xFF from the middle of the last sheet on
            bofs = [at for rid, at, n in records(data) if rid == 0x0809]
            last = [at + 4 for rid, at, n in records(data) if rid == 0x000A][-1]
            start, end = (bofs[-1] + last) // 2, last
        if len(data) < 4096:
            # A small stream lies in the mini stream: found by its bytes.
            base = raw.find(data[:64])
            for p in range(start, end):
                raw[base + p] = 0xFF
        else:
            for p in range(start, end):
                raw[sectors[p // 512] + p % 512] = 0xFF
    open(dst, 'wb').write(bytes(raw))


def cell_text(cell, datemode):
    if cell.ctype == xlrd.XL_CELL_NUMBER or cell.ctype == xlrd.XL_CELL_DATE:
        return number_text(cell.value)
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value.encode('cp932', 'replace')
    return None


def grid(path):
    rows = open(path, 'rb').read().split(b'\r\n')
    return [r.split(b'\t') for r in rows]


def open_book(path):
    try:
        return xlrd.open_workbook(path)
    except UnicodeDecodeError:
        # gnumeric's BIFF5 sheet references trip xlrd's default decoding.
        return xlrd.open_workbook(path, encoding_override='cp1252')


def check(orig, dest, stem, complete, rebuilt_sheets):
    problems = []
    book = open_book(orig)
    originals = book.sheets()
    rebuilt = os.path.join(dest, stem + '.xls')
    def check_offsets(path, count):
        b = open_book(path)
        ole = olefile.OleFileIO(path)
        data = ole.openstream(stream_name(ole)).read()
        if b.nsheets != count:
            problems.append('%s: %d sheets, not %d' % (path, b.nsheets, count))
        for pos in [p - b.base for p in b._sh_abs_posn]:
            if data[pos:pos + 2] != b'\x09\x08' or struct.unpack_from('<H', data, pos + 6)[0] != 0x10:
                problems.append('%s: no worksheet BOF at %d' % (path, pos))
        return b
    if rebuilt_sheets > 0:
        if not os.path.exists(rebuilt):
            problems.append('no rebuilt workbook')
        else:
            b = check_offsets(rebuilt, rebuilt_sheets)
            for i in range(min(rebuilt_sheets, b.nsheets)):
                if [r for r in b.sheet_by_index(i).get_rows()].__len__() != originals[i].nrows:
                    problems.append('rebuilt sheet %d rows differ' % i)
    for i, sheet in enumerate(originals[:complete]):
        n = i + 1
        cd = os.path.join(dest, '%s_sheet%02d_celldata.xls' % (stem, n))
        one = os.path.join(dest, '%s_Sheet%02d.xls' % (stem, n))
        fmt = os.path.join(dest, '%s_FMT_Sheet%d.xls' % (stem, i))
        if os.path.exists(fmt):
            g = grid(fmt)
            for r in range(sheet.nrows):
                for c in range(sheet.ncols):
                    want = cell_text(sheet.cell(r, c), book.datemode)
                    got = g[r][c] if r < len(g) and c < len(g[r]) else None
                    if want is None or (got or b'').startswith(b'=') or (
                            book.biff_version < 80 and isinstance(want, bytes) and b'?' in want):
                        continue
                    if got != (want if isinstance(want, bytes) else want.encode()):
                        problems.append('%s (%d,%d): %r, not %r' % (fmt, r, c, got, want))
        if not os.path.exists(cd):
            continue
        g = grid(cd)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                want = cell_text(sheet.cell(r, c), book.datemode)
                if want is None or (book.biff_version < 80 and b'?' in want if isinstance(want, bytes) else False):
                    # BIFF5 holds 8-bit text only; what a writer stored
                    # otherwise is not compared.
                    continue
                got = g[r][c] if r < len(g) and c < len(g[r]) else None
                if got != (want if isinstance(want, bytes) else want.encode()):
                    problems.append('%s (%d,%d): %r, not %r' % (cd, r, c, got, want))
        if os.path.exists(one):
            b = check_offsets(one, 1)
            s = b.sheet_by_index(0)
            for r in range(sheet.nrows):
                for c in range(sheet.ncols):
                    a = sheet.cell(r, c)
                    if a.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_TEXT, xlrd.XL_CELL_DATE):
                        if r >= s.nrows or c >= s.ncols or s.cell(r, c).value != a.value:
                            problems.append('%s (%d,%d) differs' % (one, r, c))
        else:
            problems.append('no %s' % one)
    print('\n'.join(problems[:20]) if problems else 'ok')


def numbers(n, seed):
    rng = random.Random(seed)
    for _ in range(n):
        kind = rng.random()
        if kind < 0.4:
            v = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]
        elif kind < 0.8:
            v = rng.uniform(-1e6, 1e6) * 10 ** rng.randint(-8, 8)
        else:
            v = float(rng.randint(-100000, 100000)) / rng.choice([1, 10, 100, 1000])
        t = number_text(v)
        if t is None:
            continue
        print('%016x %s' % (struct.unpack('<Q', struct.pack('<d', v))[0], t))


if sys.argv[1] == 'damage':
    damage(sys.argv[2], sys.argv[3], sys.argv[4])
elif sys.argv[1] == 'check':
    check(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
elif sys.argv[1] == 'numbers':
    numbers(int(sys.argv[2]), int(sys.argv[3]))
