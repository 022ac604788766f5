// Test builder of Informix pages and of a whole root chunk file, written
// from the layout tables of the page format alone (no real Informix chunk
// file exists here): page headers with the stamp repeated at the page end
// and the slot table growing down from the end, in either byte order; row
// values (big-endian integers and their NULL sentinels, base-100 DECIMAL,
// day-number DATE, DATETIME, INT8); partition pages with slots 0 and 4; the
// reserved pages with their copies and continuation pages; the tblspace
// tblspace, the database tblspace and each database's systables and
// syscolumns partitions. Each value also carries the text the outputs are
// to write for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

namespace ifxpage {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v. Order 2 is big-endian and any other value little-endian; b must
// already reach at + 1, since nothing is grown here.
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

// 0x01020304 becomes 01 02 03 04 with order 2 and 04 03 02 01 otherwise. As with Put16, the four
// bytes must already exist in b.
inline void Put32(Bytes& b, size_t at, uint32_t v, int order)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (uint8_t)(order == 2 ? v >> (24 - 8 * i) : v >> (8 * i));
}

inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Row values use this and BE32 whatever the page order is; only headers, slots and catalogue
// records go through Put16 and Put32.
inline Bytes BE16(uint32_t v)
{
    return {(uint8_t)(v >> 8), (uint8_t)v};
}

inline Bytes BE32(uint32_t v)
{
    return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

// One slot entry: a row placed by the builder, or an explicit (offset, length).
struct Slot {
    // When this is 0 or more, BuildPage takes offset and length from where that row was placed and
    // ignores the two fields below; -1 writes them as given.
    int row = -1;
    uint16_t offset = 0;
    uint16_t length = 0;
};

struct Page {
    int pageSize = 4096;
    int order = 1; // 1 little-endian, 2 big-endian
    uint32_t address = 0x100000;
    // RootChunk::PutPage takes this exact default to mean "not set" and puts a stamp made from the
    // page number in its place.
    uint32_t stamp = 0x00C0FFEE;
    uint16_t flags = 1;
    // Zero here and in freeCount means "work it out from the rows"; a nonzero value is written
    // unchanged, so a page can state a false free area.
    uint16_t freeOffset = 0;
    uint16_t freeCount = 0;
    uint32_t continuationFirst = 0;
    uint32_t continuationCount = 0;
    std::vector<Bytes> rows;
    // Empty: one slot per row in row order.
    std::vector<Slot> slots;
    // Bytes written at the page end instead of the stamp (when set).
    bool breakTailStamp = false;
};

// Lays rows from offset 24 upward and slots from the page end downward, then writes the free area
// between them. Two 10-byte rows on a 4096-byte page end at 44, their slots take 8 bytes and the
// stamp 4, so freeCount is 4096 - 12 - 44 = 4040. The caller must see that rows and slots fit.
inline Bytes BuildPage(const Page& p)
{
    Bytes b((size_t)p.pageSize, 0);
    Put32(b, 0, p.address, p.order);
    Put32(b, 4, p.stamp, p.order);
    std::vector<Slot> slots = p.slots;
    if (slots.empty())
        for (size_t i = 0; i < p.rows.size(); ++i)
            slots.push_back(Slot{(int)i, 0, 0});
    Put16(b, 8, (uint32_t)slots.size(), p.order);
    Put16(b, 10, p.flags, p.order);
    Put32(b, 16, p.continuationFirst, p.order);
    Put32(b, 20, p.continuationCount, p.order);
    size_t at = 24;
    // Remembers where each row landed, so that slots can name rows in any order, or the same row
    // more than once.
    std::vector<std::pair<uint16_t, uint16_t>> placed(p.rows.size());
    for (size_t i = 0; i < p.rows.size(); ++i) {
        std::memcpy(b.data() + at, p.rows[i].data(), p.rows[i].size());
        placed[i] = {(uint16_t)at, (uint16_t)p.rows[i].size()};
        at += p.rows[i].size();
    }
    uint32_t freeOffset = p.freeOffset ? p.freeOffset : (uint32_t)at;
    // Four bytes for each slot and four for the stamp that closes the page.
    uint32_t slotTable = (uint32_t)(4 * slots.size() + 4);
    uint32_t freeCount = p.freeCount ? p.freeCount : (uint32_t)(p.pageSize - slotTable - at);
    Put16(b, 12, freeOffset, p.order);
    Put16(b, 14, freeCount, p.order);
    for (size_t i = 0; i < slots.size(); ++i) {
        // The last four bytes belong to the stamp, so on a 4096-byte page slot 0 is at 4088 and
        // slot 1 at 4084.
        size_t entry = (size_t)p.pageSize - 8 - 4 * i;
        uint16_t offset = slots[i].offset, length = slots[i].length;
        if (slots[i].row >= 0)
            std::tie(offset, length) = placed[(size_t)slots[i].row];
        Put16(b, entry, offset, p.order);
        Put16(b, entry + 2, length, p.order);
    }
    // One more than the header stamp is enough to make the two differ, while the rest of the page
    // stays well formed.
    Put32(b, (size_t)p.pageSize - 4, p.breakTailStamp ? p.stamp + 1 : p.stamp, p.order);
    return b;
}

// ---- values: bytes and the text the outputs write ----

struct Value {
    Bytes bytes;
    std::string text;   // as CSV writes it, without the quotes
    bool quoted = false;
    bool isNull = false;
};

// The stored bytes are blank-padded or cut to length, but the text loses its trailing blanks:
// Char("I0", 6) stores six bytes and expects I0.
inline Value Char(const std::string& s, int length)
{
    Value v;
    v.bytes.assign((size_t)length, ' ');
    std::memcpy(v.bytes.data(), s.data(), std::min(s.size(), (size_t)length));
    v.text = s.substr(0, (size_t)length);
    while (!v.text.empty() && v.text.back() == ' ')
        v.text.pop_back();
    v.quoted = true;
    return v;
}

// One length byte and then the characters without padding, so s may have at most 255 characters.
// An empty string is a single zero byte.
inline Value Varchar(const std::string& s)
{
    Value v;
    v.bytes.push_back((uint8_t)s.size());
    v.bytes.insert(v.bytes.end(), s.begin(), s.end());
    v.text = s;
    v.quoted = true;
    return v;
}

inline Value Lvarchar(const std::string& s)
{
    Value v;
    // The length counts the zero byte that follows it as well as the text: "note 0" has 6
    // characters and starts 00 07 00.
    v.bytes = BE16((uint32_t)s.size() + 1);
    v.bytes.push_back(0);
    v.bytes.insert(v.bytes.end(), s.begin(), s.end());
    v.text = s;
    v.quoted = true;
    return v;
}

// The cast through uint16_t keeps the two's complement form, so -300 is stored as FE D4 while the
// text still reads -300.
inline Value Smallint(int n)
{
    return Value{BE16((uint32_t)(uint16_t)n), std::to_string(n)};
}

inline Value Integer(int n)
{
    return Value{BE32((uint32_t)n), std::to_string(n)};
}

// These are the bytes of -32768, so Smallint must not be given that number as an ordinary value.
// NullInteger takes the lowest 32-bit number in the same way.
inline Value NullSmallint()
{
    return Value{{0x80, 0}, "", false, true};
}

inline Value NullInteger()
{
    return Value{{0x80, 0, 0, 0}, "", false, true};
}

// Sign word first, then the magnitude with its low 32 bits before its high 32 bits. 5000000000 is
// 0x12A05F200 and gives 00 01, 2A 05 F2 00, 00 00 00 01. Zero takes the positive sign word. The
// lowest long long is out of range, because -n would overflow.
inline Value Int8(long long n)
{
    unsigned long long magnitude = n < 0 ? (unsigned long long)(-n) : (unsigned long long)n;
    Value v;
    v.bytes = BE16(n < 0 ? 0xFFFF : 1);
    Append(v.bytes, BE32((uint32_t)magnitude));
    Append(v.bytes, BE32((uint32_t)(magnitude >> 32)));
    v.text = std::to_string(n);
    return v;
}

// Days from 1899-12-31 (day 1 is 1900-01-01).
inline Value Date(int day, const std::string& text)
{
    // The text is not worked out from the day; the caller has to pass the one that matches.
    Value v{BE32((uint32_t)day), text};
    v.quoted = true;
    return v;
}

// Unlike the numeric NULLs this one is quoted, so CsvField writes a pair of quotes for it and not
// an empty field.
inline Value NullDate()
{
    Value v{{0x80, 0, 0, 0}, "", true, true};
    return v;
}

// A decimal written with exactly `scale` fraction digits ("-11.34").
inline Value Decimal(const std::string& text, int precision, int scale)
{
    // Digits are paired outward from the decimal point, and the first byte holds the sign and the
    // number of pairs before the point. With precision 10 and scale 2, "12.34" becomes C1 0C 22 00
    // 00 00.
    bool negative = text[0] == '-';
    std::string body = negative ? text.substr(1) : text;
    size_t point = body.find('.');
    std::string whole = point == std::string::npos ? body : body.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : body.substr(point + 1);
    while (whole.size() > 1 && whole[0] == '0')
        whole.erase(0, 1);
    // A zero whole part adds no pair, so "0.50" starts with C0 and its first digit byte is already
    // the fraction, 50.
    if (whole == "0")
        whole.clear();
    // The whole part is filled on the left and the fraction on the right, which keeps the value: 5
    // pairs as 05, and .5 as 50.
    if (whole.size() % 2)
        whole = "0" + whole;
    if (fraction.size() % 2)
        fraction += "0";
    std::vector<int> digits;
    for (size_t i = 0; i < whole.size(); i += 2)
        digits.push_back(std::stoi(whole.substr(i, 2)));
    int pairs = (int)digits.size();
    for (size_t i = 0; i < fraction.size(); i += 2)
        digits.push_back(std::stoi(fraction.substr(i, 2)));
    // One byte for the sign and pair count, then one for each pair. An odd scale can leave a
    // half-filled pair on both sides of the point, hence the larger sum. Precision 10 with scale 2
    // takes 6 bytes, precision 8 with scale 2 takes 5.
    int size = scale % 2 == 0 ? (precision + 3) / 2 : (precision + 4) / 2;
    Value v;
    v.bytes.assign((size_t)size, 0);
    v.bytes[0] = (uint8_t)(negative ? 0x3F - pairs : 0xC0 + pairs);
    for (size_t i = 0; i < digits.size() && i + 1 < (size_t)size; ++i) {
        int d = digits[i];
        if (negative && d != 0) {
            // In a negative number the last nonzero pair is taken from 100 and a pair followed by
            // a nonzero one from 99: "-11.34" is 3E, then 99 - 11 = 88 and 100 - 34 = 66.
            bool nextNonZero = i + 1 < digits.size() && digits[i + 1] != 0;
            d = nextNonZero ? 99 - d : 100 - d;
        }
        v.bytes[i + 1] = (uint8_t)d;
    }
    v.text = text;
    return v;
}

inline Value NullDecimal(int precision, int scale)
{
    // Must stay the same rule as in Decimal, since a NULL takes the full column width and later
    // columns are found by it. Decimal gives even zero a first byte of C0, so a field of zeros
    // stands apart.
    int size = scale % 2 == 0 ? (precision + 3) / 2 : (precision + 4) / 2;
    return Value{Bytes((size_t)size, 0), "", false, true};
}

inline Value Datetime(int year, int month, int day, int hour, int minute, int second, int fraction)
{
    Value v;
    // C7 follows Decimal's rule for the first byte: seven pairs stand before the point, two for
    // the year and one each from month to second. The fraction is in ten-thousandths, from 0 to
    // 9999, so 1234 is stored as 12 and 34.
    v.bytes = {0xC7,         (uint8_t)(year / 100), (uint8_t)(year % 100), (uint8_t)month,
               (uint8_t)day, (uint8_t)hour,         (uint8_t)minute,       (uint8_t)second,
               (uint8_t)(fraction / 100), (uint8_t)(fraction % 100)};
    char text[40];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%04d", year, month, day, hour, minute, second,
             fraction);
    v.text = text;
    v.quoted = true;
    return v;
}

// Any number but 0 and 1 stands for NULL: its bytes are still written, but the text is empty and
// unquoted.
inline Value Boolean(int b)
{
    Value v{BE16((uint32_t)b), b == 0 ? "f" : b == 1 ? "t" : ""};
    v.quoted = b == 0 || b == 1;
    v.isNull = !(b == 0 || b == 1);
    return v;
}

// Page-order IEEE double.
inline Value Float(double d, const std::string& text, int order)
{
    // The one row value whose bytes follow the page order; the others are the same in both kinds
    // of image.
    uint64_t raw;
    std::memcpy(&raw, &d, 8);
    Bytes b(8);
    for (int i = 0; i < 8; ++i)
        b[(size_t)i] = (uint8_t)(order == 2 ? raw >> (56 - 8 * i) : raw >> (8 * i));
    return Value{b, text};
}

// ---- tables and the root chunk ----

// Informix coltype codes.
enum : int {
    IFX_CHAR = 0,
    IFX_SMALLINT = 1,
    IFX_INTEGER = 2,
    IFX_FLOAT = 3,
    IFX_DECIMAL = 5,
    IFX_SERIAL = 6,
    IFX_DATE = 7,
    IFX_DATETIME = 10,
    IFX_VARCHAR = 13,
    IFX_NCHAR = 15,
    IFX_NVARCHAR = 16,
    IFX_INT8 = 17,
    IFX_LVARCHAR = 40,
    IFX_BOOLEAN = 41,
    // A flag added to the type code, not a type: a NOT NULL DECIMAL is stored as 0x105, so a
    // reader has to mask it off before comparing.
    IFX_NOTNULL = 0x100,
};

struct Column {
    std::string name;
    int coltype = 0;
    // For DECIMAL the high byte is the precision and the low byte the scale: 0x0A02 goes with
    // values built by Decimal(text, 10, 2).
    int collength = 0;
};

struct Table {
    std::string name;
    int tabid = 0;
    // The low 20 bits give the logical page in the tblspace tblspace and so decide where
    // PutPartition writes the partition page. They must differ between all tables of the chunk.
    uint32_t partnum = 0;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    // Data pages: each entry the rows of one page (counts); an entry of 0 is
    // a valid page without rows.
    std::vector<int> pageRows;
    // First physical page of each extent, with its page count.
    std::vector<std::pair<int, int>> extents;
    // Pages (index into the table's pages) written damaged.
    std::vector<int> damagedPages;

    std::string CsvHeader() const
    {
        std::string h;
        for (size_t i = 0; i < columns.size(); ++i)
            h += (i ? "," : "") + columns[i].name;
        return h + "\r\n";
    }
    // Quotes inside a quoted value are doubled, so a"b comes out as "a""b". Unquoted values are
    // written as they are, which leaves a numeric NULL as nothing between two commas.
    static std::string CsvField(const Value& v)
    {
        if (!v.quoted)
            return v.text;
        std::string q;
        for (char c : v.text)
            q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return "\"" + q + "\"";
    }
    std::string CsvRow(size_t r) const
    {
        std::string line;
        for (size_t c = 0; c < rows[r].size(); ++c)
            line += (c ? "," : "") + CsvField(rows[r][c]);
        return line + "\r\n";
    }
    // The header is written even when no row follows, and a range past the last row is cut short.
    // With PageFirstRows this gives the text expected for a run of pages.
    std::string Csv(size_t first, size_t count) const
    {
        std::string text = CsvHeader();
        for (size_t r = first; r < first + count && r < rows.size(); ++r)
            text += CsvRow(r);
        return text;
    }
};

struct Database {
    std::string name;
    uint32_t systables = 0;
    uint32_t syscolumns = 0;
    std::vector<Table> tables;
};

// The first row number of each data page of a table.
inline std::vector<size_t> PageFirstRows(const Table& t)
{
    std::vector<size_t> first;
    size_t r = 0;
    for (int n : t.pageRows) {
        first.push_back(r);
        r += (size_t)n;
    }
    return first;
}

// A dbspace entry of the reserved pages (276 bytes) and a chunk entry (24
// bytes and the path).
inline Bytes DbspaceRow(int n, const std::string& name, int order)
{
    Bytes row(276, 0);
    // The first integer is the dbspace number; the other five are filler that differs by field and
    // entry, such as 21 to 25 for dbspace 2.
    for (int i = 0; i < 6; ++i)
        Put32(row, (size_t)(4 * i), i == 0 ? (uint32_t)n : (uint32_t)(n * 10 + i), order);
    // The name field runs from 116 to 243 and the owner from 244 to the row end at 276, both
    // blank-padded. A name may have at most 128 characters.
    std::memset(row.data() + 116, ' ', 128);
    std::memcpy(row.data() + 116, name.data(), name.size());
    std::memset(row.data() + 244, ' ', 32);
    std::memcpy(row.data() + 244, "informix", 8);
    return row;
}

inline Bytes ChunkRow(int n, const std::string& path, int order)
{
    Bytes row(24 + 256, 0);
    Put16(row, 0, (uint32_t)n, order);
    Put16(row, 2, 1, order);
    Put32(row, 4, 0, order);
    Put32(row, 8, 5000, order);
    Put32(row, 12, 100, order);
    // The row is 280 bytes whatever the path, so this length alone tells where the path ends. A
    // path may have at most 256 characters.
    Put16(row, 22, (uint32_t)path.size(), order);
    std::memcpy(row.data() + 24, path.data(), path.size());
    return row;
}

// The constructor settles all tables and expected texts once, and Image lays them out as pages on
// each call. Image is const but works in mutable members, so two threads must not call it on one
// object at the same time.
class RootChunk {
public:
    static const int kPageSize = 4096;

    // chunkName: the file name the first chunk record gives the root chunk.
    explicit RootChunk(std::string chunkName, int order = 1) : m_order(order), m_chunkName(std::move(chunkName))
    {
        // Needs m_order to be set already, because Float values are put into page order here.
        BuildDatabases();
    }

    const std::vector<Database>& Databases() const { return m_databases; }
    // The database name matters because both databases have a "customer" table. An unknown name
    // gives a shared empty Table and no error, so check the result before relying on its rows. The
    // reference lives as long as this object.
    const Table& Find(const std::string& database, const std::string& table) const
    {
        for (const Database& d : m_databases)
            if (d.name == database)
                for (const Table& t : d.tables)
                    if (t.name == table)
                        return t;
        static Table none;
        return none;
    }
    // Chunk paths as the reserved pages hold them (chunk number, path).
    std::vector<std::pair<int, std::string>> ChunkPaths() const
    {
        // PutReservedPages puts the first two on page 6 and the others on its continuation page,
        // so the list needs at least two. Entries 3 to 6 are a climbing relative path, an absolute
        // path elsewhere, a drive letter path and one with dots in the middle.
        return {{1, "/opt/ifx/data/" + m_chunkName},
                {2, "/opt/ifx/data/more/chunk2"},
                {3, "../../x"},
                {4, "/etc/x"},
                {5, "C:\\x"},
                {6, "/opt/ifx/data/../../x"}};
    }

    Bytes Image() const
    {
        m_pages.clear();
        // Must be above the highest page in any extent, 143 for "items" at present, because
        // PutPage copies without a check. Pages that nothing writes stay all zero.
        m_pageCount = 150;
        m_image.assign((size_t)m_pageCount * kPageSize, 0);
        PutReservedPages();
        PutTblspace();
        return m_image;
    }

private:
    // The chunk number stands above the low 20 bits, here always chunk 1: page 12 has the address
    // 0x10000C.
    uint32_t Address(int page) const { return 0x100000u | (uint32_t)page; }

    // Size, order and address in p are overwritten here; callers set only the content. Page 13
    // without a stamp of its own gets 0x500D. Writing the same number twice keeps the later page.
    void PutPage(int number, Page p) const
    {
        p.pageSize = kPageSize;
        p.order = m_order;
        p.address = Address(number);
        if (p.stamp == 0x00C0FFEE)
            p.stamp = 0x5000 + (uint32_t)number;
        Bytes b = BuildPage(p);
        std::memcpy(m_image.data() + (size_t)number * kPageSize, b.data(), b.size());
    }

    Bytes Ordered32(uint32_t v) const
    {
        Bytes b(4);
        Put32(b, 0, v, m_order);
        return b;
    }

    void PutReservedPages() const
    {
        // Page 0: the chunk's first page.
        PutPage(0, Page{});
        // Kind 0 (2, 3) and kind 3 (8, 9): headers only.
        for (int n : {2, 3, 8, 9})
            PutPage(n, Page{});
        // Dbspaces: an older copy on 4 (stamp one lower, a wrong name), the
        // current on 5.
        Page older;
        // Explicit stamps matter for these pairs, since the defaults would follow the page number.
        // The current copy is the second page here but the first for the chunks, so a reader has
        // to compare stamps and cannot go by position.
        older.stamp = 0x7000;
        older.rows = {DbspaceRow(1, "stale", m_order)};
        PutPage(4, older);
        Page current;
        current.stamp = 0x7001;
        current.rows = {DbspaceRow(1, "rootdbs", m_order), DbspaceRow(2, "datadbs", m_order)};
        PutPage(5, current);
        // Chunks: the first two on 6 with one continuation page (12) for the rest.
        std::vector<std::pair<int, std::string>> paths = ChunkPaths();
        Page chunks;
        chunks.stamp = 0x7100;
        chunks.rows = {ChunkRow(paths[0].first, paths[0].second, m_order), ChunkRow(paths[1].first, paths[1].second, m_order)};
        // Without this link chunks 3 to 6 on page 12 could not be reached from page 6.
        chunks.continuationFirst = Address(12);
        chunks.continuationCount = 1;
        PutPage(6, chunks);
        // The copy on 7 is older and names another first chunk.
        Page stale;
        stale.stamp = 0x70FF;
        stale.rows = {ChunkRow(1, "/elsewhere/" + m_chunkName, m_order)};
        PutPage(7, stale);
        Page more;
        for (size_t i = 2; i < paths.size(); ++i)
            more.rows.push_back(ChunkRow(paths[i].first, paths[i].second, m_order));
        PutPage(12, more);
    }

    // A partition page: the partition record (pages in use at 40), its name,
    // two filler rows and the extent list with its terminator.
    void PutPartitionPage(int number, uint32_t pagesInUse, const std::vector<std::pair<int, int>>& extents,
                          uint32_t chunk = 1) const
    {
        Page p;
        Bytes record(48, 0);
        Put32(record, 40, pagesInUse, m_order);
        Bytes extentRow;
        uint32_t logical = 0;
        // Each entry pairs the extent's first logical page with its physical address. Extents
        // {110, 2} and {120, 2} give (0, 0x10006E), (2, 0x100078) and the terminator (4, 0), so an
        // extent's length is the next entry's logical page less its own.
        for (const auto& e : extents) {
            Append(extentRow, Ordered32(logical));
            Append(extentRow, Ordered32((chunk << 20) | (uint32_t)e.first));
            logical += (uint32_t)e.second;
        }
        Append(extentRow, Ordered32(logical));
        Append(extentRow, Ordered32(0));
        // The two filler rows keep the extent list in slot 4; dropping or adding a row moves it.
        p.rows = {record, Bytes{'p', 'a', 'r', 't'}, Bytes(8, 1), Bytes(8, 2), extentRow};
        PutPage(number, p);
    }

    // The table's data pages through its extents.
    void PutTablePages(const Table& t) const
    {
        // Turns the extents into one list of physical pages, so that data page k lands on
        // physical[k]: extents {110, 2} and {120, 2} give 110, 111, 120, 121.
        std::vector<int> physical;
        for (const auto& e : t.extents)
            for (int i = 0; i < e.second; ++i)
                physical.push_back(e.first + i);
        std::vector<size_t> first = PageFirstRows(t);
        for (size_t k = 0; k < t.pageRows.size() && k < physical.size(); ++k) {
            Page p;
            for (size_t r = first[k]; r < first[k] + (size_t)t.pageRows[k]; ++r) {
                // The values are joined with no separator or padding, so their order and widths
                // must agree with the table's columns.
                Bytes row;
                for (const Value& v : t.rows[r])
                    Append(row, v.bytes);
                p.rows.push_back(row);
            }
            // Damaged pages are given by their index within the table, not by physical page
            // number. Their rows are still written; only the closing stamp is wrong.
            for (int d : t.damagedPages)
                if ((size_t)d == k)
                    p.breakTailStamp = true;
            PutPage(physical[k], p);
        }
    }

    void PutPartition(const Table& t) const
    {
        uint32_t logical = t.partnum & 0xFFFFF;
        // Must agree with the two extents PutTblspace gives for the tblspace tblspace. Partnum
        // 0x100005 goes to page 18, and 0x100032 is logical page 50 and goes to page 64.
        int page = logical < 50 ? 13 + (int)logical : 64 + (int)(logical - 50);
        PutPartitionPage(page, (uint32_t)t.pageRows.size(), t.extents);
        PutTablePages(t);
    }

    void PutTblspace() const
    {
        // Logical page 0 of the tblspace tblspace: a page without rows.
        PutPage(13, Page{});
        // The tblspace tblspace: logical 0-49 at page 13, 50-59 at page 64.
        PutPartitionPage(14, 60, {{13, 50}, {64, 10}});
        // The database tblspace: one 172-byte row per database, and a row
        // of another length.
        Table databases;
        databases.partnum = 0x100002;
        databases.extents = {{80, 1}};
        databases.pageRows = {(int)m_databases.size() + 1};
        for (const Database& d : m_databases) {
            // The whole record is built in page order and wrapped as a single Value, so
            // PutTablePages copies it unchanged. The partnum at offset 0 leads a reader to the
            // database's systables.
            Bytes row(172, 0);
            Put32(row, 0, d.systables, m_order);
            Put32(row, 4, 1, m_order);
            std::memset(row.data() + 8, ' ', 32);
            std::memcpy(row.data() + 8, "informix", 8);
            std::memset(row.data() + 40, ' ', 128);
            std::memcpy(row.data() + 40, d.name.data(), d.name.size());
            Put32(row, 168, 0x2C00, m_order);
            databases.rows.push_back({Value{row, ""}});
        }
        databases.rows.push_back({Value{Bytes(60, 7), ""}});
        PutPartition(databases);
        // Databases' own systables and syscolumns are in this list too, because BuildDatabases has
        // put them at its front.
        for (const Database& d : m_databases)
            for (const Table& t : d.tables)
                PutPartition(t);
    }

    // Expects d.tables to hold the user tables only, as the two system tables get their rows by
    // hand. Columns and tabid of the result stay unset, since PutPartition needs only partnum,
    // rows, page counts and extents. All rows go on one page and must fit there.
    Table Systables(const Database& d, uint32_t partnum, int firstPage) const
    {
        Table t;
        t.name = "systables";
        t.partnum = partnum;
        auto row = [&](const std::string& name, int tabid, uint32_t part, int rows, const char* type) {
            std::vector<Value> r = {Varchar(name), Char("informix", 32), Integer((int)part), Integer(tabid),
                                    Smallint(40), Smallint(3), Smallint(0), Integer(rows),
                                    Date(46000, ""), Integer(1), Char(type, 1), Char("P", 1),
                                    Integer(1), Integer(8), Integer(8), Smallint(0),
                                    Varchar(""), Varchar(d.name), Integer(0), Integer(0)};
            t.rows.push_back(r);
        };
        row("systables", 1, d.systables, 0, "T");
        row("syscolumns", 2, d.syscolumns, 0, "T");
        for (const Table& u : d.tables)
            row(u.name, u.tabid, u.partnum, (int)u.rows.size(), "T");
        // A view and a second row of a table's name give nothing more.
        row("someview", 90, 0, 0, "V");
        // The same name with another tabid and a partnum whose partition page, 61, is never
        // written; a reader that took this row would find only zeros.
        if (!d.tables.empty())
            row(d.tables[0].name, 91, 0x100030, 0, "T");
        t.pageRows = {(int)t.rows.size()};
        t.extents = {{firstPage, 1}};
        return t;
    }

    Table Syscolumns(const Database& d, uint32_t partnum, int firstPage) const
    {
        Table t;
        t.name = "syscolumns";
        t.partnum = partnum;
        // Written in reverse column order; a row of tabid 0 is passed over.
        t.rows.push_back({Varchar("stray"), Integer(0), Smallint(1), Smallint(IFX_INTEGER), Smallint(4),
                          Integer(0), Integer(0), Integer(0)});
        // Column numbers are stored from 1, and only they give back the true order. The test comes
        // before the decrement, so c runs from the last index down to 0 and a table without
        // columns adds nothing.
        for (const Table& u : d.tables)
            for (size_t c = u.columns.size(); c-- > 0;)
                t.rows.push_back({Varchar(u.columns[c].name), Integer(u.tabid), Smallint((int)c + 1),
                                  Smallint(u.columns[c].coltype), Smallint(u.columns[c].collength), Integer(0),
                                  Integer(0), Integer(0)});
        int perPage = 40;
        // The last page takes what is left: 100 rows would give 40, 40, 20. BuildDatabases leaves
        // room for three such pages in each database.
        for (size_t r = 0; r < t.rows.size(); r += (size_t)perPage)
            t.pageRows.push_back((int)std::min(t.rows.size() - r, (size_t)perPage));
        t.extents = {{firstPage, (int)t.pageRows.size()}};
        return t;
    }

    // Partnums and extents are fixed by hand, so a new table needs a free logical page and
    // physical pages that no other table or catalogue uses.
    void BuildDatabases()
    {
        Database stores;
        stores.name = "stores";
        stores.systables = 0x100003;
        stores.syscolumns = 0x100004;
        Table customer;
        customer.name = "customer";
        customer.tabid = 100;
        customer.partnum = 0x100005;
        customer.columns = {{"customer_num", IFX_SERIAL, 4},
                            {"fname", IFX_CHAR, 15},
                            {"lname", IFX_VARCHAR, 20},
                            {"balance", IFX_DECIMAL | IFX_NOTNULL, 0x0A02},
                            {"since", IFX_DATE, 4},
                            {"active", IFX_BOOLEAN, 2},
                            {"visits", IFX_INT8, 10},
                            {"updated", IFX_DATETIME, 0},
                            {"rating", IFX_SMALLINT, 2},
                            {"note", IFX_LVARCHAR, 200}};
        const char* balances[] = {"12.34", "-11.34", "0.50", "1200.00", "-0.05"};
        // Values follow the column order above. Single rows carry the special cases: quotes in a
        // name at 3, and NULL balance, date and rating at 4, 5 and 6. Every third boolean is NULL,
        // and visits alternate between numbers beyond 32 bits and negative ones.
        for (int i = 0; i < 12; ++i) {
            std::vector<Value> r = {Integer(101 + i),
                                    Char(i == 3 ? "Ann \"Jo\"" : "first" + std::to_string(i), 15),
                                    Varchar("last, " + std::to_string(i)),
                                    i == 4 ? NullDecimal(10, 2) : Decimal(balances[i % 5], 10, 2),
                                    i == 5 ? NullDate() : Date(36524 + i, i == 0 ? "1999-12-31" : ""),
                                    Boolean(i % 3),
                                    Int8(i % 2 ? -5 - i : 5000000000LL + i),
                                    Datetime(1999, 12, 31, 23, 59, 58, 1234 + i),
                                    i == 6 ? NullSmallint() : Smallint(i * 100 - 300),
                                    Lvarchar("note " + std::to_string(i))};
            // Fills in the date texts that were left empty: day 36524 is the last of 1999, so row
            // 7 has day 36531 and reads 2000-01-07. Row 0 already has its text, and the NULL in
            // row 5 must stay empty.
            if (i != 0 && i != 5) {
                char text[16];
                int day = 31 + i;
                snprintf(text, sizeof text, "2000-01-%02d", day - 31);
                r[4].text = text;
            }
            customer.rows.push_back(r);
        }
        // A valid page without rows between two pages with rows.
        customer.pageRows = {6, 0, 6};
        customer.extents = {{100, 3}};
        Table orders;
        orders.name = "orders";
        orders.tabid = 101;
        orders.partnum = 0x100006;
        orders.columns = {{"order_num", IFX_INTEGER, 4},
                          {"customer_num", IFX_INTEGER, 4},
                          {"weight", IFX_FLOAT, 0x1000},
                          {"ship_date", IFX_DATE, 4}};
        // Adding 0.25 is exact in binary, so the expected text needs no rounding.
        for (int i = 0; i < 40; ++i)
            orders.rows.push_back({Integer(1001 + i), i == 7 ? NullInteger() : Integer(101 + i % 12),
                                   Float(i + 0.25, std::to_string(i) + ".25", m_order), Date(1, "1900-01-01")});
        // One table in two extents.
        orders.pageRows = {10, 10, 10, 10};
        orders.extents = {{110, 2}, {120, 2}};
        stores.tables = {customer, orders};

        Database sales;
        sales.name = "sales";
        sales.systables = 0x100007;
        sales.syscolumns = 0x100008;
        Table scustomer;
        scustomer.name = "customer";
        // The same name and tabid as in the first database, so a reader that mixes up the two
        // catalogues gives wrong rows.
        scustomer.tabid = 100;
        // Beyond the directly placed tblspace pages: through its extents.
        scustomer.partnum = 0x100032;
        scustomer.columns = {{"id", IFX_INTEGER, 4}, {"name", IFX_NVARCHAR, 30}};
        for (int i = 0; i < 20; ++i)
            scustomer.rows.push_back({Integer(i), Varchar("buyer " + std::to_string(i))});
        scustomer.pageRows = {10, 10};
        scustomer.extents = {{130, 2}};
        Table items;
        items.name = "items";
        items.tabid = 101;
        items.partnum = 0x100009;
        items.columns = {{"item_num", IFX_SMALLINT, 2}, {"code", IFX_NCHAR, 6}, {"price", IFX_DECIMAL, 0x0802}};
        for (int i = 0; i < 32; ++i)
            items.rows.push_back({Smallint(i), Char("I" + std::to_string(i), 6),
                                  Decimal(std::to_string(i) + ".75", 8, 2)});
        // The third page damaged: its sectors split the run.
        items.pageRows = {8, 8, 8, 8};
        items.extents = {{140, 4}};
        // Index 2 is physical page 142 with rows 16 to 23; rows 0 to 15 and 24 to 31 stay on good
        // pages.
        items.damagedPages = {2};
        sales.tables = {scustomer, items};
        m_databases = {stores, sales};
        // Each database gets four pages, one for systables and up to three for syscolumns: 82 and
        // 83 for the first, 86 and 87 for the second. Page 80 before them holds the database rows
        // and page 100 starts the user tables.
        int page = 82;
        for (Database& d : m_databases) {
            Table columns = Syscolumns(d, d.syscolumns, page + 1);
            Table tables = Systables(d, d.systables, page);
            // Only now, after both catalogues are built from d.tables; inserted earlier, they
            // would list themselves among the user tables.
            d.tables.insert(d.tables.begin(), {tables, columns});
            page += 4;
        }
    }

    int m_order;
    std::string m_chunkName;
    std::vector<Database> m_databases;
    mutable std::vector<int> m_pages;
    mutable int m_pageCount = 0;
    // Filled by PutPage while Image runs; each call starts again from zeros, and the caller gets a
    // copy.
    mutable Bytes m_image;
};

} // namespace ifxpage
