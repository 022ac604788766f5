// A builder of DB2 data pages for the tests (no DB2 server or data file is
// at hand): written from the layout tables of the page header, the row,
// the fixed-part widths and the catalogue column lists alone, not from the
// decoder. Page header: signature 0x0030 in the page's byte order (offset
// 0), format word 0x0FD0 | size code (2), first-slot word (16), key 3 (20,
// 16-bit), 0 (22), sector-mark kind (23), key 1 (24), key 2 (32), the two
// sector-mark words (36, 40), slot count (48), slot table from 68 (row
// offsets counted from 68, 0xFFFF empty). Row: 0, 0, row length (2), 1, 0,
// fixed-part length (6), the fixed part (one field per column, a null
// indicator after a nullable column's value), then the varying values,
// whose 4-byte descriptors (offset from the row data, length) stand in the
// fixed part. Sector marks: the builder stores each marked sector's first
// byte less its adjustment, as a page with marks holds it on disk.
#pragma once

#include "database/DbTableDef.h"
#include "database/db2/Db2Values.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace db2page {

using Bytes = std::vector<BYTE>;

const int kRowArea = 68;

inline void Put(Bytes& b, size_t at, uint64_t v, int n, int order)
{
    for (int i = 0; i < n; ++i)
        b[at + (size_t)i] = (BYTE)(v >> (8 * (order == 2 ? n - 1 - i : i)));
}

inline Bytes Ordered(uint64_t v, int n, int order)
{
    Bytes b((size_t)n);
    Put(b, 0, v, n, order);
    return b;
}

// Fixed-part width of a column by its type code.
inline int FieldWidth(int type, int length)
{
    return Db2ValueWidth(type, length);
}

inline bool IsVarying(int type)
{
    return type == 3 || type == 30;
}

// One column value: its bytes (the field of a fixed column, the value of a
// varying one; VARGRAPHIC counts 2-byte characters), or NULL; and the text
// the outputs show for it.
struct Cell {
    bool null = false;
    Bytes bytes;
    std::string text;
    bool quoted = false;
};

inline Cell Null()
{
    Cell c;
    c.null = true;
    return c;
}

inline Cell Text(const std::string& s)
{
    Cell c;
    c.bytes.assign(s.begin(), s.end());
    c.text = s;
    c.quoted = true;
    return c;
}

inline Cell Number(uint64_t v, int width, int order, const std::string& text)
{
    Cell c;
    c.bytes = Ordered(v, width, order);
    c.text = text;
    return c;
}

inline Cell SmallInt(int v, int order)
{
    return Number((uint64_t)(uint16_t)v, 2, order, std::to_string(v));
}

inline Cell Integer(int v, int order)
{
    return Number((uint64_t)(uint32_t)v, 4, order, std::to_string(v));
}

inline Cell BigInt(long long v, int order)
{
    return Number((uint64_t)v, 8, order, std::to_string(v));
}

// Packed BCD of a digit string (two digits a byte).
inline Bytes Bcd(const std::string& digits)
{
    Bytes b;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back((BYTE)((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    return b;
}

inline Cell Raw(const Bytes& bytes, const std::string& text, bool quoted)
{
    Cell c;
    c.bytes = bytes;
    c.text = text;
    c.quoted = quoted;
    return c;
}

// A row of a table under its column definitions, in a byte order.
inline Bytes BuildRow(const CDbTableDef& def, const std::vector<Cell>& cells, int order)
{
    size_t fixedLength = 0;
    for (int i = 0; i < def.GetColumnCount(); ++i) {
        const CDbColumnDef& column = *def.GetColumn(i);
        fixedLength += (size_t)FieldWidth(column.typeCode, column.length) + (column.nullable ? 1 : 0);
    }
    Bytes fixed, varying;
    for (int i = 0; i < def.GetColumnCount(); ++i) {
        const CDbColumnDef& column = *def.GetColumn(i);
        const Cell& cell = cells[(size_t)i];
        Bytes field((size_t)FieldWidth(column.typeCode, column.length), 0);
        if (!cell.null && IsVarying(column.typeCode)) {
            // Offset 0 is an empty value.
            if (!cell.bytes.empty()) {
                size_t units = column.typeCode == 30 ? cell.bytes.size() / 2 : cell.bytes.size();
                Put(field, 0, fixedLength + varying.size(), 2, order);
                Put(field, 2, units, 2, order);
                varying.insert(varying.end(), cell.bytes.begin(), cell.bytes.end());
            }
        } else if (!cell.null) {
            // Character fields are padded with blanks.
            if (column.typeCode == 1 || column.typeCode == 2)
                std::fill(field.begin(), field.end(), (BYTE)' ');
            std::memcpy(field.data(), cell.bytes.data(), std::min(field.size(), cell.bytes.size()));
        }
        if (column.nullable)
            field.push_back(cell.null ? 1 : 0);
        fixed.insert(fixed.end(), field.begin(), field.end());
    }
    Bytes row(8, 0);
    Put(row, 2, 8 + fixed.size() + varying.size(), 2, order);
    row[4] = 1;
    Put(row, 6, fixed.size(), 2, order);
    row.insert(row.end(), fixed.begin(), fixed.end());
    row.insert(row.end(), varying.begin(), varying.end());
    return row;
}

struct PageShape {
    int order = 1;
    int pageSize = 8192;
    WORD sizeCode = 0x1000;
    DWORD key1 = 1;
    DWORD key2 = 2;
    WORD key3 = 3;
    DWORD firstSlotWord = 1;
    BYTE byte22 = 0;
    BYTE markKind = 0;
    DWORD markA = 0;
    DWORD markB = 0;
    // Slots written before the rows' slots (0xFFFF: empty), and a slot
    // count other than the slots written (-1: as written).
    std::vector<WORD> leadingSlots;
    int slotCount = -1;
};

// The first byte of each marked sector less its adjustment: a page as it
// lies on disk before its marks are restored.
inline void ApplySectorMarks(Bytes& page, const PageShape& shape)
{
    int d = shape.markKind == 2 ? 0 : shape.markKind == 10 ? 1 : -1;
    if (d < 0)
        return;
    int n = std::min(shape.pageSize, 16384) / 512;
    if (!(shape.markKind == 2 && shape.markA == 0 && shape.pageSize <= 16384))
        for (int i = 1; i < n; ++i)
            page[(size_t)(512 * (n - i))] -= (BYTE)(((shape.markA >> (i - 1)) & 1) - d);
    if (shape.pageSize == 32768 && !(shape.markKind == 2 && shape.markB == 0))
        for (int i = 1; i <= 15; ++i)
            page[(size_t)(512 * (64 - i))] -= (BYTE)(((shape.markB >> (i - 1)) & 1) - d);
}

// A page holding rows one after another behind the slot table.
inline Bytes BuildPage(const PageShape& shape, const std::vector<Bytes>& rows)
{
    Bytes page((size_t)shape.pageSize, 0);
    Put(page, 0, 0x0030, 2, shape.order);
    Put(page, 2, 0x0FD0u | shape.sizeCode, 2, shape.order);
    Put(page, 16, shape.firstSlotWord, 4, shape.order);
    Put(page, 20, shape.key3, 2, shape.order);
    page[22] = shape.byte22;
    page[23] = shape.markKind;
    Put(page, 24, shape.key1, 4, shape.order);
    Put(page, 32, shape.key2, 4, shape.order);
    Put(page, 36, shape.markA, 4, shape.order);
    Put(page, 40, shape.markB, 4, shape.order);
    size_t slots = shape.leadingSlots.size() + rows.size();
    Put(page, 48, shape.slotCount >= 0 ? (uint64_t)shape.slotCount : slots, 2, shape.order);
    size_t at = 2 * slots;
    for (size_t s = 0; s < shape.leadingSlots.size(); ++s)
        Put(page, kRowArea + 2 * s, shape.leadingSlots[s], 2, shape.order);
    for (size_t r = 0; r < rows.size(); ++r) {
        Put(page, kRowArea + 2 * (shape.leadingSlots.size() + r), at, 2, shape.order);
        std::memcpy(page.data() + kRowArea + at, rows[r].data(), rows[r].size());
        at += rows[r].size();
    }
    ApplySectorMarks(page, shape);
    return page;
}

// Bytes of row data the page can hold behind a slot table of n slots.
inline size_t RowRoom(int pageSize, size_t slots)
{
    return (size_t)pageSize - kRowArea - 2 * slots;
}

// A packed decimal of an unscaled value (precision digits, sign nibble C
// or D) and its plain text; the integer part must not be 0.
inline Cell Decimal(long long unscaled, int precision, int scale)
{
    int digits = precision % 2 ? precision : precision + 1;
    unsigned long long v = (unsigned long long)(unscaled < 0 ? -unscaled : unscaled);
    Bytes b((size_t)(digits + 1) / 2, 0);
    b.back() = unscaled < 0 ? 0x0D : 0x0C;
    unsigned long long rest = v;
    for (int i = digits - 1; i >= 0; --i, rest /= 10)
        b[(size_t)i / 2] |= (BYTE)(i % 2 ? (rest % 10) : (rest % 10) << 4);
    unsigned long long scaleBy = 1;
    for (int i = 0; i < scale; ++i)
        scaleBy *= 10;
    std::string text = (unscaled < 0 ? "-" : "") + std::to_string(v / scaleBy) + ".";
    if (scale > 0) {
        std::string fraction = std::to_string(v % scaleBy);
        text += std::string((size_t)scale - fraction.size(), '0') + fraction;
    }
    return Raw(b, text, false);
}

inline std::string Digits(int value, int width)
{
    std::string s = std::to_string(value);
    return std::string((size_t)std::max(0, width - (int)s.size()), '0') + s;
}

inline Cell Date(int y, int m, int d)
{
    return Raw(Bcd(Digits(y, 4) + Digits(m, 2) + Digits(d, 2)), Digits(y, 4) + "-" + Digits(m, 2) + "-" + Digits(d, 2),
               true);
}

inline Cell Time(int h, int m, int s)
{
    return Raw(Bcd(Digits(h, 2) + Digits(m, 2) + Digits(s, 2)), Digits(h, 2) + "." + Digits(m, 2) + "." + Digits(s, 2),
               true);
}

inline Cell Timestamp(int y, int mo, int d, int h, int mi, int s, int micro)
{
    std::string date = Digits(y, 4) + Digits(mo, 2) + Digits(d, 2), time = Digits(h, 2) + Digits(mi, 2) + Digits(s, 2);
    return Raw(Bcd(date + time + Digits(micro, 6)),
               Digits(y, 4) + "-" + Digits(mo, 2) + "-" + Digits(d, 2) + "-" + Digits(h, 2) + "." + Digits(mi, 2) +
                   "." + Digits(s, 2) + "." + Digits(micro, 6),
               true);
}

// A table file: its rows on as many pages as they need, each page holding
// rows while they fit behind its slot table.
inline Bytes TableFile(const PageShape& shape, const std::vector<Bytes>& rows)
{
    Bytes file;
    size_t next = 0;
    while (next < rows.size()) {
        std::vector<Bytes> page;
        size_t used = 0;
        while (next < rows.size() && used + rows[next].size() + 64 < RowRoom(shape.pageSize, page.size() + 1) &&
               (int)page.size() + 1 < (shape.pageSize - kRowArea) / 10) {
            used += rows[next].size();
            page.push_back(rows[next++]);
        }
        Bytes bytes = BuildPage(shape, page);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

} // namespace db2page
