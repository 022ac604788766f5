#!/usr/bin/python3
# The preview text a workbook should give, built from xlrd's values through
# the preview's format rules (TAB between cells, LF after rows, two more LF
# after each sheet, numbers through their XF's built-in format, BIFF5 user
# date formats, merged ranges, the 64,000-character limit), as UTF-8.
# NAME.formulas beside NAME.xls lists the formula cells ("sheet row column").
# With --peer the same cells are compared with catdoc's xls2csv instead:
# every text cell and every General number both show must agree; prints the
# number of cells compared, exits 1 on a difference.
# Usage: excel-expected.py [--peer] FILE.xls
import csv, datetime, io, math, os, re, subprocess, sys

LIMIT = 64000
MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'June', 'July', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
ERRORS = {0: '#NULL!', 7: '#DIV/0!', 15: '#VALUE!', 23: '#REF!', 29: '#NAME?', 36: '#NUM!', 42: '#N/A'}


def c_fmt(fmt, *args):
    return fmt % args


def as_integer(text):
    m = re.match(r'\s*([+-]?\d+)', text)
    if not m:
        return 0
    return max(-2 ** 63, min(2 ** 63 - 1, int(m.group(1))))


def as_number(text):
    try:
        return float(text)
    except ValueError:
        m = re.match(r'\s*[+-]?(\d+\.?\d*([eE][+-]?\d+)?|\.\d+([eE][+-]?\d+)?)', text)
        return float(m.group(0)) if m else 0.0


def civil(serial, date1904):
    s = serial + (1462 if date1904 else 0)
    if 0 <= s <= 60:
        days = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
        m, left = 0, s
        while m < 11 and left > days[m]:
            left -= days[m]
            m += 1
        return 1900, m + 1, left if left else 1
    days = s - 1 if s > 60 else s
    try:
        d = datetime.date(1899, 12, 31) + datetime.timedelta(days=days)
        return d.year, d.month, d.day
    except OverflowError:
        # Beyond the years datetime holds: the proleptic calendar by day count.
        z = days - 25568 + 719468
        era = z // 146097
        doe = z - era * 146097
        yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
        doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
        mp = (5 * doy + 2) // 153
        m = mp + 3 if mp < 10 else mp - 9
        return yoe + era * 400 + (1 if m <= 2 else 0), m, doy - (153 * mp + 2) // 5 + 1


def time_of_day(t, want):
    r = [0, 0, 0, 0]
    if not math.isfinite(t) or abs(t) > 1e12:
        return r
    t += 1.0 / 1728000 if want == 2 else 1.0 / 172800 if want == 1 else 1.0 / 2880
    x = t * 24
    h = math.trunc(x)
    x = (x - h) * 60
    m = math.trunc(x)
    x = (x - m) * 60
    s = math.trunc(x)
    x = (x - s) * 10
    return [int(math.fmod(h, 24.0)), int(m), int(s), int(math.trunc(x))]


def grouped(fmt, dollar, v):
    s = fmt % abs(v)
    dot = s.find('.')
    integer = s if dot < 0 else s[:dot]
    fraction = '' if dot < 0 else s[dot:]
    lead = 0
    while lead < len(integer) and not integer[lead].isdigit():
        lead += 1
    digits = integer[lead:]
    if len(digits) < 4:
        return ('$' if dollar else '') + fmt % v
    out = ''
    for i, ch in enumerate(digits):
        out += ch
        left = len(digits) - 1 - i
        if left and left % 3 == 0:
            out += ','
    return ('$' if dollar else '') + ('-' if v < 0 else '') + integer[:lead] + out + fraction


def fraction(v, digits):
    out = ''
    if v < 0:
        out += '-'
        v = -v
    if v >= 1:
        whole = math.floor(v)
        out += '%d ' % whole
        v -= whole
    m = 9 if digits == 1 else 99
    best, bn, bd = 1.0, 0, 1
    for d in range(m, 0, -1):
        for n in range(m, -1, -1):
            diff = abs(v - n / d)
            if diff <= best:
                best, bn, bd = diff, n, d
    return out + ('%d/%d' % (bn, bd) if bn else '')


def builtin(index, text, date1904):
    v = as_number(text)
    n = as_integer(text)
    y, mo, d = civil(n, date1904)
    yy = y % 100
    if index == 0:
        return '%.15g' % v
    if index == 1:
        return '%.0f' % v
    if index == 2:
        return '%.2f' % v
    if index in (3, 37, 38):
        return grouped('%.0f', False, v)
    if index in (4, 39, 40, 41, 43):
        return grouped('%.2f', False, v)
    if index in (5, 6, 42):
        return grouped('%.0f', True, v)
    if index in (7, 8):
        return grouped('%.2f', True, v)
    if index == 9:
        return '%.0f%%' % (v * 100)
    if index == 10:
        return '%.2f%%' % (v * 100)
    if index == 11:
        return '%.2E' % v
    if index in (12, 13):
        return fraction(v, index - 11)
    if index == 14:
        return '%d-%d-%02d' % (mo, d, yy)
    if index == 15:
        return '%d-%s-%02d' % (d, MONTHS[mo - 1], yy)
    if index == 16:
        return '%d-%s' % (d, MONTHS[mo - 1])
    if index == 17:
        return '%s-%02d' % (MONTHS[mo - 1], yy)
    if index in (18, 19):
        h, mi, s, _ = time_of_day(v, 1 if index == 19 else 0)
        h = h + 24 if h < 0 else h
        shown = 12 if h % 12 == 0 else h % 12
        half = 'AM' if h < 12 else 'PM'
        return '%d:%02d %s' % (shown, mi, half) if index == 18 else '%d:%02d:%02d %s' % (shown, mi, s, half)
    if index == 20:
        h, mi, s, _ = time_of_day(v, 0)
        return '%d:%02d' % (h, mi)
    if index == 21:
        h, mi, s, _ = time_of_day(v, 1)
        return ' ' if h == 0 and mi == 0 and s == 0 else '%d:%02d:%02d' % (h, mi, s)
    if index == 44:
        return grouped(' %.2f', True, v) if v >= 0 else grouped(' (%.2f)', True, abs(v))
    if index == 45:
        h, mi, s, _ = time_of_day(v, 1)
        return '%02d:%02d' % (mi, s)
    if index == 46:
        h, mi, s, _ = time_of_day(v, 1)
        return '%d:%02d:%02d' % (h, mi, s) if h > 0 else '%02d:%02d' % (mi, s)
    if index == 47:
        h, mi, s, t = time_of_day(v, 2)
        return '%02d:%02d.%01d' % (mi, s, t)
    if index == 49:
        return '%g' % v
    if index == 55:
        return '%04d/%02d/%02d' % (y, mo, d)
    if index == 57:
        return '%04d年 %02d 月 %02d日 ' % (y, mo, d)
    if '.' in text:
        return '%.15g *' % v
    return '%d *' % n


def user_date(fmt, text, date1904):
    if not fmt or fmt[0] not in 'yYmMdD':
        return None
    serial = as_integer(text)
    y, mo, d = civil(serial, date1904)
    counters = [0, 0, 0]
    field = [-1]
    out = []

    def flush():
        if field[0] < 0:
            return
        count = counters[field[0]]
        if field[0] == 1 and count == 3:
            out.append(MONTHS[mo - 1])
        else:
            value = [y % 100, mo, d][field[0]]
            if count == 4 and field[0] == 0:
                value = y
            out.append('%0*d' % (min(count, 64), value))
        field[0] = -1

    for ch in fmt:
        kind = 0 if ch in 'yY' else 1 if ch in 'mM' else 2 if ch in 'dD' else -1
        if kind >= 0:
            if kind != field[0]:
                flush()
            field[0] = kind
            counters[kind] = min(counters[kind] + 1, 255)
            continue
        flush()
        if ch != '"':
            out.append(ch)
    flush()
    return ''.join(out)


def cell_texts(path):
    """Per sheet: (rows, columns, {(r, c): (text or None, is_number, is_formula, xf)}, spans)."""
    import xlrd
    try:
        book = xlrd.open_workbook(path, formatting_info=True)
    except Exception:
        book = xlrd.open_workbook(path, formatting_info=True, encoding_override='cp1252')
    formulas = set()
    listed = path[:-4] + '.formulas'
    if os.path.exists(listed):
        for line in open(listed):
            if line.strip():
                formulas.add(tuple(int(x) for x in line.split()))
    sheets = []
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                formula = (index, r, c) in formulas
                if cell.ctype == 0:
                    continue
                if cell.ctype == 6:
                    cells[(r, c)] = [None, False, False, cell.xf_index, 0, 0]
                elif cell.ctype == 1:
                    # A text result comes from a STRING record: no formula mark.
                    # A formula without a STRING record stores no cell.
                    if formula and cell.value == '':
                        continue
                    cells[(r, c)] = [cell.value, False, False, cell.xf_index, 0, 0]
                elif cell.ctype in (2, 3):
                    cells[(r, c)] = ['%.15g' % cell.value, True, formula, cell.xf_index, 0, 0]
                elif cell.ctype == 4:
                    cells[(r, c)] = ['TRUE' if cell.value == 1 else 'FALSE', False, formula, cell.xf_index, 0, 0]
                elif cell.ctype == 5:
                    cells[(r, c)] = [ERRORS.get(cell.value, '#ERR'), False, formula, cell.xf_index, 0, 0]
        last_row = max((r for r, c in cells), default=-1)
        last_col = max((c for r, c in cells), default=-1)
        for rlo, rhi, clo, chi in sheet.merged_cells:
            fr, lr, fc, lc = rlo, rhi - 1, clo, chi - 1
            if lr < fr or last_row < fr or last_row < lr:
                lr = last_row
            if lc < fc or last_col < fc or last_col < lc:
                lc = last_col
            if lr < fr or lc < fc:
                continue
            for (r, c), cell in cells.items():
                if fr <= r <= lr and fc <= c <= lc:
                    cell[4] = 0
                    cell[5] = lc - fc + 1 if c == fc else 0
            if (fr, fc) in cells:
                top = cells[(fr, fc)]
                top[4] = lr - fr + 1 if lr - fr else 0
                top[5] = lc - fc + 1 if lc - fc else 0
        sheets.append((last_row + 1, last_col + 1, cells, sheet))
    return book, sheets, formulas


def xf_format_indexes(path):
    # xlrd replaces the indexes it does not know (23-36, 50-57) by 0: the
    # XF records' own number-format indexes.
    import olefile, struct
    ole = olefile.OleFileIO(path)
    name = 'Workbook' if ole.exists('Workbook') else 'Book'
    data = ole.openstream(name).read()
    out, p = [], 0
    while p + 4 <= len(data):
        rid, length = struct.unpack_from('<HH', data, p)
        if rid == 0x00E0 and length >= 4:
            out.append(struct.unpack_from('<H', data, p + 6)[0])
        p += 4 + length
    return out


def expected(path):
    book, sheets, _ = cell_texts(path)
    formats = xf_format_indexes(path)
    xf_count = len(formats)
    capacity = 64
    while capacity < xf_count:
        capacity += 64
    user = [(f.format_key, f.format_str) for f in book.format_list][:128] if book.biff_version < 80 else []
    date1904 = book.datemode == 1
    out = []
    size = [0]

    def put(piece):
        if size[0] < LIMIT:
            out.append(piece)
            size[0] += len(piece.encode('cp932', errors='replace'))

    def cell_text(text):
        put(' ' if text == '' or text.strip(' ') == '' else text)

    for rows, cols, cells, _ in sheets:
        if rows == 0 or cols == 0:
            continue
        for r in range(rows):
            c = 0
            while c < cols:
                cell = cells.get((r, c))
                if cell and cell[0] is not None:
                    text, number, formula, xf = cell[0], cell[1], cell[2], cell[3]
                    if xf >= xf_count:
                        cell_text(text)
                    else:
                        key = formats[xf]
                        slot = next((f for k, f in user if k == key), None)
                        if slot is not None:
                            shown = user_date(slot, text, date1904) if number else None
                            cell_text(text) if shown is None else put(shown)
                        elif key >= capacity:
                            cell_text(text)
                        else:
                            if formula:
                                put('** ')
                            if not number:
                                cell_text(text)
                            else:
                                put(builtin(key, text, date1904))
                else:
                    put(' ')
                if c != cols - 1:
                    put('\t')
                c += cell[5] if cell and cell[5] > 0 else 1
            put('\n')
        put('\n\n')
    return ''.join(out)


def peer(path):
    book, sheets, _ = cell_texts(path)
    run = subprocess.run(['xls2csv', '-d', 'utf-8', path], stdout=subprocess.PIPE, check=True)
    pages = run.stdout.decode('utf-8', errors='replace').split('\f')
    compared, bad = 0, 0
    page = 0
    for rows, cols, cells, sheet in sheets:
        if page >= len(pages):
            break
        lines = list(csv.reader(io.StringIO(pages[page])))
        page += 1
        # xls2csv leaves out rows that hold no cell record at all.
        used = sorted(set(r for r in range(rows) if any(sheet.cell(r, c).ctype != 0 for c in range(cols))))
        grid = dict(zip(used, lines))
        for (r, c), cell in cells.items():
            if r not in grid or c >= len(grid[r]) or cell[0] is None or cell[2]:
                continue
            theirs = grid[r][c]
            xf = book.xf_list[cell[3]] if cell[3] < len(book.xf_list) else None
            if not cell[1]:
                ok = theirs == cell[0]
            elif xf is not None and xf.format_key == 0:
                try:
                    ok = math.isclose(float(theirs), float(cell[0]), rel_tol=1e-9)
                except ValueError:
                    ok = False
            else:
                continue
            compared += 1
            if not ok:
                bad += 1
                print('differs %s!%d,%d: %r %r' % (sheet.name, r, c, cell[0][:40], theirs[:40]))
    print('compared %d' % compared)
    return 1 if bad or compared == 0 else 0


if __name__ == '__main__':
    if sys.argv[1] == '--peer':
        sys.exit(peer(sys.argv[2]))
    sys.stdout.write(expected(sys.argv[1]))
