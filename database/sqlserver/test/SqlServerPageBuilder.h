// Tests only: SQL Server data, index, text and allocation pages laid out
// field by field from the published page and row layouts (96-byte header,
// slot array from the page end, fixed-and-variable rows with a null bitmap
// and variable end offsets, 16-byte text pointers and text records, IAM
// header and bitmap rows), and a database file made of such pages.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace sqlpage {

using Bytes = std::vector<uint8_t>;

const int kPageSize = 8192;

inline void Put16(Bytes& b, size_t at, unsigned v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

inline void Append16(Bytes& b, unsigned v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

inline void Append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

inline void Append64(Bytes& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

inline Bytes Le32(uint32_t v)
{
    Bytes b;
    Append32(b, v);
    return b;
}

inline Bytes Le16(unsigned v)
{
    Bytes b;
    Append16(b, v);
    return b;
}

inline Bytes Le64(uint64_t v)
{
    Bytes b;
    Append64(b, v);
    return b;
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// UTF-16LE of ASCII text.
inline Bytes Wide(const std::string& s)
{
    Bytes b;
    for (char c : s) {
        b.push_back((uint8_t)c);
        b.push_back(0);
    }
    return b;
}

// The six bytes of a page pointer: page number, file number.
inline Bytes Pointer(uint32_t page, unsigned file = 1)
{
    Bytes b = Le32(page);
    Append16(b, file);
    return b;
}

// A 16-byte text pointer to a root record.
inline Bytes TextPointer(uint32_t page, unsigned slot, unsigned file = 1)
{
    Bytes b = Le32(0x00012345);
    Append32(b, 0);
    Append32(b, page);
    Append16(b, file);
    Append16(b, slot);
    return b;
}

// A fixed-and-variable row: status byte A (record kind in bits 1-3, bit 4
// null bitmap, bit 5 variable columns), status byte B, fixed-part end,
// fixed data, column count, null bitmap, variable count, end offsets.
struct Row {
    uint8_t statusA = 0x30;
    uint8_t statusB = 0;
    Bytes fixed;
    int columnCount = 0;
    std::vector<int> nullColumns;
    std::vector<Bytes> vars;
    bool noColumnCount = false; // fixed-part end 0: the fixed data only
    bool bit15 = false;         // variable end offsets with bit 15 set
    int fixedEndOverride = -1;
};

inline Bytes BuildRow(const Row& r)
{
    Bytes b{r.statusA, r.statusB, 0, 0};
    b.insert(b.end(), r.fixed.begin(), r.fixed.end());
    if (r.noColumnCount) {
        Put16(b, 2, r.fixedEndOverride >= 0 ? (unsigned)r.fixedEndOverride : 0);
        return b;
    }
    Put16(b, 2, r.fixedEndOverride >= 0 ? (unsigned)r.fixedEndOverride : (unsigned)b.size());
    Append16(b, (unsigned)r.columnCount);
    Bytes bitmap((size_t)(r.columnCount + 7) / 8, 0);
    for (int c : r.nullColumns)
        bitmap[(size_t)c / 8] |= (uint8_t)(1 << (c % 8));
    b.insert(b.end(), bitmap.begin(), bitmap.end());
    Append16(b, (unsigned)r.vars.size());
    size_t table = b.size();
    b.resize(b.size() + 2 * r.vars.size());
    for (size_t i = 0; i < r.vars.size(); ++i) {
        b.insert(b.end(), r.vars[i].begin(), r.vars[i].end());
        unsigned end = (unsigned)b.size();
        if (r.bit15)
            end |= 0x8000;
        Put16(b, table + 2 * i, end);
    }
    return b;
}

// An index row: status 0x06, key bytes, child page pointer.
inline Bytes IndexRow(uint32_t child, const Bytes& key = {}, unsigned file = 1)
{
    Bytes b{0x06};
    b.insert(b.end(), key.begin(), key.end());
    Bytes p = Pointer(child, file);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Text records: status 0x0008, record length, kind at 12.
inline Bytes SmallRoot(const Bytes& data, int statedLength = -1)
{
    Bytes b(20, 0);
    b[0] = 0x08;
    Put16(b, 12, 0);
    Put16(b, 14, statedLength >= 0 ? (unsigned)statedLength : (unsigned)data.size());
    b.insert(b.end(), data.begin(), data.end());
    Put16(b, 2, (unsigned)b.size());
    return b;
}

inline Bytes DataRecord(const Bytes& data)
{
    Bytes b(14, 0);
    b[0] = 0x08;
    Put16(b, 12, 3);
    b.insert(b.end(), data.begin(), data.end());
    Put16(b, 2, (unsigned)b.size());
    return b;
}

struct TextEntry {
    uint32_t page;
    unsigned slot;
};

// Large root (kind 5): entries of 12 bytes from 24; internal node (kind 2):
// entries of 16 bytes from 20.
inline Bytes TreeNode(int kind, const std::vector<TextEntry>& entries)
{
    bool node = kind == 2;
    Bytes b(node ? 20 : 24, 0);
    b[0] = 0x08;
    Put16(b, 12, (unsigned)kind);
    Put16(b, 16, (unsigned)entries.size());
    for (const TextEntry& e : entries) {
        Bytes x(node ? 16 : 12, 0);
        Put32(x, node ? 8 : 4, e.page);
        Put16(x, node ? 14 : 10, e.slot);
        b.insert(b.end(), x.begin(), x.end());
    }
    Put16(b, 2, (unsigned)b.size());
    return b;
}

struct Page {
    int pageSize = kPageSize;
    uint8_t version = 1;
    uint8_t type = 1; // 1 data, 2 index, 3 text, 10 IAM
    uint8_t indexId = 0;
    uint32_t previous = 0;
    uint32_t next = 0;
    unsigned file = 1;
    int fixedRowLength = 4;
    uint32_t objectId = 0;
    uint32_t number = 0;
    std::vector<Bytes> rows;
    // Slot offsets as given instead of the rows' places (-1: the row's place).
    std::map<int, int> slotOverride;
    int slotCount = -1;
    bool tornFlag = false;
    uint32_t tornBits = 0;
};

inline Bytes BuildPage(const Page& p)
{
    Bytes b((size_t)p.pageSize, 0);
    b[0] = p.version;
    b[1] = p.type;
    if (p.tornFlag)
        b[5] |= 1;
    b[6] = p.indexId;
    Put32(b, 8, p.previous);
    Put16(b, 12, p.previous ? p.file : 0);
    Put16(b, 14, (unsigned)p.fixedRowLength);
    Put32(b, 16, p.next);
    Put16(b, 20, p.next ? p.file : 0);
    int slots = p.slotCount >= 0 ? p.slotCount : (int)p.rows.size();
    Put16(b, 22, (unsigned)slots);
    Put32(b, 24, p.objectId);
    Put32(b, 32, p.number);
    Put16(b, 36, p.file);
    Put32(b, 60, p.tornBits);
    size_t at = 96;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Bytes& r = p.rows[i];
        std::memcpy(b.data() + at, r.data(), r.size());
        int offset = (int)at;
        auto o = p.slotOverride.find((int)i);
        if (o != p.slotOverride.end())
            offset = o->second;
        Put16(b, (size_t)p.pageSize - 2 - 2 * i, (unsigned)offset);
        at += r.size();
    }
    return b;
}

// An IAM page: header row (slot 0: interval start at 40, file at 44, eight
// single pages from 46) and bitmap row (slot 1).
inline Bytes BuildIamPage(uint32_t objectId, uint32_t number, uint32_t intervalStart,
                          const std::vector<uint32_t>& singles, const Bytes& bitmap, uint32_t nextIam = 0,
                          unsigned file = 1)
{
    Page p;
    p.type = 10;
    p.fixedRowLength = 90;
    p.objectId = objectId;
    p.number = number;
    p.next = nextIam;
    p.file = file;
    Bytes header(94, 0);
    Put16(header, 2, 94);
    Put32(header, 40, intervalStart);
    header[44] = (uint8_t)file;
    for (size_t i = 0; i < singles.size() && i < 8; ++i) {
        Put32(header, 46 + 6 * i, singles[i]);
        Put16(header, 50 + 6 * i, file);
    }
    Bytes map(4, 0);
    map.insert(map.end(), bitmap.begin(), bitmap.end());
    Put16(map, 2, (unsigned)map.size());
    p.rows = {header, map};
    return BuildPage(p);
}

// Stored forms of the values of a column type (type codes of the
// definitions): the bytes a row holds.
struct Column {
    std::string name;
    int type;
    int length; // CHAR and BINARY length, DECIMAL precision
    int scale = 0;
};

inline bool IsVariable(int type)
{
    return type == 3 || (type >= 33 && type <= 39);
}

inline int StoredSize(const Column& c)
{
    switch (c.type) {
    case 9:
    case 31:
        return 1;
    case 10:
        return 2;
    case 11:
    case 16:
    case 23:
    case 25:
        return 4;
    case 13:
    case 14:
    case 22:
    case 24:
    case 26:
        return 8;
    case 17:
    case 18:
    case 19: {
        // Sign byte and magnitude by precision, as the row layout table gives them.
        static const int magnitude[18] = {8, 1, 1, 4, 4, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 8, 8};
        return c.length >= 18 ? 9 : 1 + magnitude[c.length < 0 ? 0 : c.length];
    }
    default:
        return c.length;
    }
}

// A row of a table: values as stored bytes; an empty optional (null flag) is NULL.
struct Value {
    bool null = false;
    Bytes bytes;
};

inline Value V(const Bytes& b)
{
    return Value{false, b};
}

inline Value Null()
{
    return Value{true, {}};
}

// The row of a table whose fixed columns lie in column order from offset 4
// and whose variable columns follow in column order.
inline Row TableRow(const std::vector<Column>& columns, const std::vector<Value>& values)
{
    Row r;
    r.columnCount = (int)columns.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        const Value& v = values[i];
        if (v.null)
            r.nullColumns.push_back((int)i);
        if (IsVariable(columns[i].type)) {
            r.vars.push_back(v.null ? Bytes{} : v.bytes);
        } else {
            Bytes f = v.bytes;
            f.resize((size_t)StoredSize(columns[i]), columns[i].type == 1 ? ' ' : 0);
            r.fixed.insert(r.fixed.end(), f.begin(), f.end());
        }
    }
    // Trailing NULL or empty variable columns are not stored.
    while (!r.vars.empty() && r.vars.back().empty())
        r.vars.pop_back();
    r.statusA = r.vars.empty() ? 0x10 : 0x30;
    return r;
}

inline int FixedRowLength(const std::vector<Column>& columns)
{
    int n = 4;
    for (const Column& c : columns)
        if (!IsVariable(c.type))
            n += StoredSize(c);
    return n;
}

// A database file: pages by number, page n at byte n × page size.
class DatabaseFile {
public:
    void Set(uint32_t number, const Bytes& page) { m_pages[number] = page; }
    uint32_t PageCount() const { return m_pages.empty() ? 0 : m_pages.rbegin()->first + 1; }
    Bytes Image(uint32_t minimumPages = 0) const
    {
        uint32_t count = std::max(PageCount(), minimumPages);
        Bytes b((size_t)count * kPageSize, 0);
        for (const auto& [n, page] : m_pages)
            std::memcpy(b.data() + (size_t)n * kPageSize, page.data(), page.size());
        return b;
    }

private:
    std::map<uint32_t, Bytes> m_pages;
};

} // namespace sqlpage
