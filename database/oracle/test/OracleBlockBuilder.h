// Builds Oracle data blocks for the tests (tests only), from the block
// layout: header with type, format, check words and tail word in either
// byte order, data header with or without table directory, index-organized
// blocks, row directory and row pieces with their flags, row addresses and
// length-prefixed values; segment headers with their extent maps, large
// object locators and chunk blocks, NUMBER and DATE bytes, and the rows of
// the dictionary tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orablk {

using Bytes = std::vector<uint8_t>;

struct Value {
    std::optional<Bytes> data; // none: NULL (0xFF)
    int prefix = 0;            // 0: shortest; 0xFE, 0xFC, 0xFD: that prefix
};

inline Value V(const std::string& s)
{
    return Value{Bytes(s.begin(), s.end()), 0};
}
inline Value V(const Bytes& b)
{
    return Value{b, 0};
}
inline Value Null()
{
    return Value{};
}

struct Row {
    uint8_t flag = 0x2C;
    std::vector<Value> values;
    uint32_t address = 0;   // the row address of flags that carry one
    uint8_t clusterKey = 0; // flags 0x6C and 0xAC
    int columns = -1;       // column count byte; -1: the values' count
    int offset = -1;        // offset from the data header; -1: placed by the builder
    int embedded = -1;      // index-organized: columns after the key columns behind 0x2C 0x00 c
    Bytes raw;              // when set, the whole piece as it stands
};

struct Block {
    int pageSize = 8192;
    int order = 1; // 1 little-endian, 2 big-endian
    uint8_t type = 6;
    uint8_t format = 2;
    uint8_t subType = 1;
    int entries = 1;
    uint32_t objectId = 1000;
    uint32_t address = 0x00400010;
    uint32_t check = 0x1234ABCD;
    uint32_t check2 = 0x5678;   // format 1
    uint8_t checkByte = 0x5A;   // formats 2 and 0xA2
    int tables = 1;
    int keyColumns = 0;         // index-organized
    std::vector<Row> rows;
    std::vector<int> extraSlots; // directory entries after the rows' own (e.g. 0xFFFF)
    bool badTail = false;
    // Cluster blocks: (first row, row count) of each table; empty: table 0
    // holds every row.
    std::vector<std::pair<int, int>> tableDirectory;
};

inline bool HasAddress(uint8_t f)
{
    switch (f) {
    case 0x0C: case 0x28: case 0x29: case 0x01: case 0x02: case 0x03: case 0x20:
    case 0x1C: case 0x38: case 0xF8: case 0xF1: case 0xF2: case 0x10: case 0x30:
        return true;
    default:
        return false;
    }
}

inline void Put16(Bytes& b, size_t at, uint32_t v, int order)
{
    if (order == 2) {
        b[at] = (uint8_t)(v >> 8);
        b[at + 1] = (uint8_t)v;
    } else {
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    }
}

inline void Put32(Bytes& b, size_t at, uint32_t v, int order)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (uint8_t)(order == 2 ? v >> (24 - 8 * i) : v >> (8 * i));
}

inline void AppendValue(Bytes& out, const Value& v, int order)
{
    if (!v.data) {
        out.push_back(0xFF);
        return;
    }
    const Bytes& d = *v.data;
    if (v.prefix == 0xFC || v.prefix == 0xFD) {
        out.push_back((uint8_t)v.prefix);
        for (int i = 0; i < 256 - v.prefix; ++i)
            out.push_back(0);
    } else if (v.prefix == 0xFE || d.size() >= 0xFA) {
        out.push_back(0xFE);
        Bytes l(2);
        Put16(l, 0, (uint32_t)d.size(), order);
        out.insert(out.end(), l.begin(), l.end());
    } else {
        out.push_back((uint8_t)d.size());
    }
    out.insert(out.end(), d.begin(), d.end());
}

inline Bytes EncodeRow(const Row& r, bool indexOrganized, int keyColumns, int order)
{
    if (!r.raw.empty())
        return r.raw;
    Bytes out;
    out.push_back(r.flag);
    out.push_back(0);
    if (indexOrganized) {
        size_t i = 0;
        for (; i < r.values.size() && (int)i < keyColumns; ++i)
            AppendValue(out, r.values[i], order);
        if (r.embedded >= 0) {
            out.push_back(0x2C);
            out.push_back(0x00);
            out.push_back((uint8_t)r.embedded);
        }
        for (; i < r.values.size(); ++i)
            AppendValue(out, r.values[i], order);
        return out;
    }
    out.push_back((uint8_t)(r.columns >= 0 ? r.columns : (int)r.values.size()));
    if (HasAddress(r.flag)) {
        // Row addresses are most significant byte first in either order.
        Bytes a(4);
        Put32(a, 0, r.address, 2);
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(0);
        out.push_back(0);
    } else if (r.flag == 0x6C || r.flag == 0xAC) {
        out.push_back(r.clusterKey);
    }
    for (const Value& v : r.values)
        AppendValue(out, v, order);
    return out;
}

// Offset of the data header and of the row directory (both from the block start).
inline int DataHeaderOffset(const Block& b)
{
    int h = 68 + 24 * (b.entries - 1);
    if (b.subType == 1 && b.tables == 0)
        h += 8;
    return h;
}

inline Bytes Build(const Block& b)
{
    Bytes p((size_t)b.pageSize, 0);
    int o = b.order;
    p[0] = b.type;
    p[1] = b.format;
    Put32(p, 4, b.address, o);
    Put32(p, 8, b.check, o);
    if (b.format == 1) {
        Put32(p, 12, b.check2, o);
    } else {
        p[14] = b.checkByte;
        p[15] = 0x01;
    }
    uint32_t tail = b.format == 1 ? (b.check & 0xFFFF) << 16 | (b.check2 & 0xFFFF)
                                  : (b.check & 0xFFFF) << 16 | (uint32_t)b.type << 8 | b.checkByte;
    if (b.badTail)
        tail ^= 0x00010000;
    Put32(p, (size_t)b.pageSize - 4, tail, o);
    if (b.type == 27) {
        Put32(p, 20, b.objectId + 1, o);
        return p;
    }
    p[20] = b.subType;
    Put32(p, 24, b.objectId, o);
    Put16(p, 36, (uint32_t)b.entries, o);
    int h = 68 + 24 * (b.entries - 1);
    int r = (int)(b.rows.size() + b.extraSlots.size());
    int base, dir;
    bool iot = b.subType == 2;
    if (iot) {
        base = h;
        p[(size_t)h + 3] = (uint8_t)b.keyColumns;
        Put16(p, (size_t)h + 8, (uint32_t)r, o);
        dir = h + 36;
    } else if (!b.tableDirectory.empty()) {
        base = h;
        int t = (int)b.tableDirectory.size();
        p[(size_t)h + 1] = (uint8_t)t;
        Put16(p, (size_t)h + 2, (uint32_t)r, o);
        for (int i = 0; i < t; ++i) {
            Put16(p, (size_t)(h + 14 + 4 * i), (uint32_t)b.tableDirectory[(size_t)i].first, o);
            Put16(p, (size_t)(h + 16 + 4 * i), (uint32_t)b.tableDirectory[(size_t)i].second, o);
        }
        dir = h + 14 + 4 * t;
    } else if (b.tables != 0) {
        base = h;
        p[(size_t)h + 1] = (uint8_t)b.tables;
        Put16(p, (size_t)h + 2, (uint32_t)r, o);
        for (int t = 0; t < b.tables; ++t) {
            Put16(p, (size_t)(h + 14 + 4 * t), t == 0 ? 0 : (uint32_t)r, o);
            Put16(p, (size_t)(h + 16 + 4 * t), t == 0 ? (uint32_t)r : 0, o);
        }
        dir = h + 14 + 4 * b.tables;
    } else {
        base = h + 8;
        p[(size_t)h + 1] = 0;
        Put16(p, (size_t)base + 16, (uint32_t)r, o);
        dir = base + 18;
    }
    // Rows from the top of the block downwards, 16 bytes below the tail.
    int top = b.pageSize - 16;
    for (size_t i = 0; i < b.rows.size(); ++i) {
        Bytes enc = EncodeRow(b.rows[i], iot, b.keyColumns, o);
        int at;
        if (b.rows[i].offset >= 0) {
            at = base + b.rows[i].offset;
        } else {
            top -= (int)enc.size();
            at = top;
            top -= 1;
        }
        for (size_t k = 0; k < enc.size() && at + (int)k < b.pageSize - 4; ++k)
            p[(size_t)at + k] = enc[k];
        Put16(p, (size_t)dir + 2 * i, (uint32_t)(at - base), o);
    }
    for (size_t i = 0; i < b.extraSlots.size(); ++i)
        Put16(p, (size_t)dir + 2 * (b.rows.size() + i), (uint32_t)b.extraSlots[i], o);
    return p;
}

// The common block header: type, format, address, check words, tail word.
inline void PutHeader(Bytes& p, uint8_t type, uint8_t format, uint32_t address, int order, uint32_t check = 0x1234ABCD,
                      uint32_t check2 = 0x5678, uint8_t checkByte = 0x5A)
{
    p[0] = type;
    p[1] = format;
    Put32(p, 4, address, order);
    Put32(p, 8, check, order);
    if (format == 1) {
        Put32(p, 12, check2, order);
    } else {
        p[14] = checkByte;
        p[15] = 0x01;
    }
    uint32_t tail = format == 1 ? (check & 0xFFFF) << 16 | (check2 & 0xFFFF)
                                : (check & 0xFFFF) << 16 | (uint32_t)type << 8 | checkByte;
    Put32(p, p.size() - 4, tail, order);
}

struct SegmentHeader {
    int pageSize = 8192;
    int order = 1;
    uint8_t type = 16;
    uint8_t format = 2;
    uint32_t address = 0;
    uint32_t objectNumber = 0;
    std::vector<std::pair<uint32_t, uint32_t>> extents; // (first block address, block count)
    int64_t totalBlocks = -1;                           // formats 2 and 0xA2; -1: the extents' sum
};

// Format 1: object number at 28, extent count at 32, extents at 64.
// Formats 2 and 0xA2: extent count at 36, total at 40, object number at
// 100, extents at 108. Extents are (u32 first block, u32 count).
inline Bytes BuildSegmentHeader(const SegmentHeader& h)
{
    Bytes p((size_t)h.pageSize, 0);
    PutHeader(p, h.type, h.format, h.address, h.order);
    uint32_t total = 0;
    for (const auto& e : h.extents)
        total += e.second;
    size_t at;
    if (h.format == 1) {
        Put32(p, 28, h.objectNumber, h.order);
        Put32(p, 32, (uint32_t)h.extents.size(), h.order);
        at = 64;
    } else {
        Put32(p, 36, (uint32_t)h.extents.size(), h.order);
        Put32(p, 40, h.totalBlocks >= 0 ? (uint32_t)h.totalBlocks : total, h.order);
        Put32(p, 100, h.objectNumber, h.order);
        at = 108;
    }
    for (const auto& e : h.extents) {
        if (at + 8 > p.size() - 4)
            break;
        Put32(p, at, e.first, h.order);
        Put32(p, at + 4, e.second, h.order);
        at += 8;
    }
    return p;
}

// A locator: 35 bytes not interpreted, the storage byte (1 inline), then
// the data or the chunk block addresses (most significant byte first).
inline Bytes InlineLocator(const Bytes& data)
{
    Bytes l(35, 0x11);
    l.push_back(1);
    l.insert(l.end(), data.begin(), data.end());
    return l;
}

inline Bytes ListedLocator(const std::vector<uint32_t>& blocks)
{
    Bytes l(35, 0x11);
    l.push_back(2);
    for (uint32_t b : blocks) {
        Bytes a(4);
        Put32(a, 0, b, 2);
        l.insert(l.end(), a.begin(), a.end());
    }
    return l;
}

// A chunk block: identity at 32 (stored as given), data from 56 up to the tail word.
inline Bytes BuildChunkBlock(int pageSize, int order, uint32_t address, const uint8_t id[4], const Bytes& data)
{
    Bytes p((size_t)pageSize, 0);
    PutHeader(p, 0x28, 2, address, order);
    for (int i = 0; i < 4; ++i)
        p[32 + (size_t)i] = id[i];
    for (size_t i = 0; i < data.size() && 56 + i < p.size() - 4; ++i)
        p[56 + i] = data[i];
    return p;
}

// NUMBER bytes of a whole number: 0x80 for 0; otherwise the exponent byte
// (0xC1 for one base-100 digit, one more for each further digit) and the
// digits plus one, trailing zero digits left out; negatives as 0x3E less
// the digit count, 101 minus each digit, and the byte 102.
inline Bytes Number(long long v)
{
    if (v == 0)
        return {0x80};
    bool negative = v < 0;
    unsigned long long a = negative ? (unsigned long long)(-v) : (unsigned long long)v;
    std::vector<int> digits;
    while (a) {
        digits.insert(digits.begin(), (int)(a % 100));
        a /= 100;
    }
    int exponent = (int)digits.size() - 1;
    while (digits.size() > 1 && digits.back() == 0)
        digits.pop_back();
    Bytes out;
    out.push_back((uint8_t)(negative ? 0x3E - exponent : 0xC1 + exponent));
    for (int d : digits)
        out.push_back((uint8_t)(negative ? 101 - d : d + 1));
    if (negative)
        out.push_back(102);
    return out;
}

// DATE bytes: century + 100, year + 100, month, day, hour + 1, minute + 1, second + 1.
inline Bytes Date(int year, int month, int day, int hour, int minute, int second)
{
    return {(uint8_t)(year / 100 + 100), (uint8_t)(year % 100 + 100), (uint8_t)month, (uint8_t)day,
            (uint8_t)(hour + 1),         (uint8_t)(minute + 1),       (uint8_t)(second + 1)};
}

inline Value N(long long v)
{
    return V(Number(v));
}

// Dictionary rows. Object rows, generation 2: OBJ#, DATAOBJ#, OWNER#,
// NAME, NAMESPACE, SUBNAME, TYPE#, CTIME, MTIME, STIME, STATUS.
inline Row ObjectRowV2(long long number, long long owner, const std::string& name, long long type)
{
    Bytes d = Date(2004, 3, 15, 10, 20, 30);
    Row r;
    r.flag = 0x2C;
    r.values = {N(number), N(number), N(owner), V(name), N(1), Null(), N(type), V(d), V(d), V(d), N(1)};
    return r;
}

// Generation 1: OBJ#, OWNER#, NAME, NAMESPACE, TYPE, CTIME, MTIME, STIME, STATUS.
inline Row ObjectRowV1(long long number, long long owner, const std::string& name, long long type)
{
    Bytes d = Date(1998, 6, 1, 0, 0, 0);
    Row r;
    r.flag = 0x2C;
    r.values = {N(number), N(owner), V(name), N(1), N(type), V(d), V(d), V(d), N(1)};
    return r;
}

// Table rows (cluster rows 0x6C): OBJ#, DATAOBJ#, TS#, FILE#, two more, COLS.
inline Row TableRowV2(long long number, long long columns, uint8_t clusterKey)
{
    Row r;
    r.flag = 0x6C;
    r.clusterKey = clusterKey;
    r.values = {N(number), N(number), N(0), N(1), Null(), Null(), N(columns)};
    return r;
}

struct ColumnRow {
    long long number;
    std::string name;
    long long type;
    long long length;
    long long precision = -1; // -1: NULL
    long long scale = -1;
    bool notNull = false;
    long long charsetId = 0;
    long long charsetForm = 0;
};

// Column rows: COL#, SEGCOL#, SEGCOLLENGTH, OFFSET, NAME, TYPE#, LENGTH,
// FIXEDSTORAGE, PRECISION#, SCALE, NULL$, DEFLENGTH, DEFAULT$, INTCOL#,
// PROPERTY, CHARSETID, CHARSETFORM.
inline Row ColumnRowV2(const ColumnRow& c, uint8_t clusterKey)
{
    Row r;
    r.flag = 0x6C;
    r.clusterKey = clusterKey;
    r.values = {N(c.number),
                N(c.number),
                N(c.length),
                N(0),
                V(c.name),
                N(c.type),
                N(c.length),
                N(0),
                c.precision >= 0 ? N(c.precision) : Null(),
                c.scale >= 0 ? N(c.scale) : Null(),
                N(c.notNull ? 1 : 0),
                Null(),
                Null(),
                N(c.number),
                N(0),
                N(c.charsetId),
                N(c.charsetForm)};
    return r;
}

} // namespace orablk
