// Tests only: a Sybase database made of builder pages (no Sybase server or
// data file exists here): the system tables sysobjects, sysindexes,
// systabstats and syscolumns laid out at the row offsets of the published
// column lists of each server-version family, user tables whose rows hold
// fixed and variable columns, text and image values on page chains, and
// the CSV text each table's rows give.
#pragma once

#include "database/sybase/test/SybasePageBuilder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sybpage {

// A user-table column: name, user type, storage type byte, length,
// precision, scale and whether it is a variable-length column.
struct UserColumn {
    std::string name;
    int userType;
    int storageType;
    int length;
    // Zero means that the column has no precision; ColumnRow then stores both precision and scale
    // as NULL.
    int precision = 0;
    int scale = 0;
    bool variable = false;
    int offset = 0; // set by the database: fixed offset, or -k
};

// The two functions describe the same rows twice, once as stored bytes and once as expected text.
// A change to one needs the same change in the other, and both pick the column by its position in
// the list.
struct UserTable {
    std::string name;
    int32_t id;
    std::vector<UserColumn> columns;
    // Counts live rows only; the deleted copies come on top.
    int rows;
    // The stored bytes of a value (nullopt: NULL), and its CSV field.
    std::function<std::optional<Bytes>(int row, int column, int order)> value;
    std::function<std::string(int row, int column)> csv;
    std::vector<int> deletedEvery; // rows r with r % n == 0 also stored as deleted copies
    // The end of the fixed part, row header included, as worked out by MakeTables.
    int minLen = 0;
    // Filled by Build in chain order; the first entry becomes the table's first page in
    // sysindexes.
    std::vector<uint32_t> pages;
    int storedRows = 0;
};

struct DatabaseOptions {
    int version = 0;        // 0 (and 1), 2, 3
    int order = 1;
    int pageSize = 2048;
    // Image fills these bytes with 0x5A, so page n starts at base + n * pageSize.
    uint64_t base = 0;      // bytes before page 0
    bool secondSysobjectsChain = true; // sysobjects in two chains
    // When set, the first sysobjects chain starts on page 0 and replaces the plain page made
    // there.
    bool sysobjectsAtPageZero = false;
    int customerRows = 150;
};

// A quote inside the text is doubled, so a"b becomes "a""b".
inline std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

inline std::string MoneyText(long long v)
{
    char text[48];
    // Negating in unsigned arithmetic gives even the lowest long long a magnitude. For example,
    // -87655 prints as -8.7655.
    unsigned long long m = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "", m / 10000, m % 10000);
    return text;
}

// "%d-%02d-%02d" of days since 1900-01-01.
inline std::string DayText(uint32_t day)
{
    static const int months[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 1900;
    auto leap = [](int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; };
    // Takes off whole years while they fit; y++ tests the current year's length and then moves on.
    // Day 36000 ends in 1998 with 206 days left, which the month loop turns into 1998-07-26.
    while (day >= (uint32_t)(leap(y) ? 366 : 365))
        day -= leap(y++) ? 366 : 365;
    int m = 0;
    // The comparison adds the 29th day when m is 1, February. The comma expression takes off the
    // month's length before m grows, so both parts refer to the same month.
    while (day >= (uint32_t)(months[m] + (m == 1 && leap(y))))
        day -= (uint32_t)(months[m] + (m == 1 && leap(y))), ++m;
    char text[16];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", y, m + 1, (int)day + 1);
    return text;
}

// The whole database is made in the constructor: MakeTables describes the tables and fixes their
// offsets, then Build lays out the pages from them. The value functions capture this object and
// read its page lists, so they depend on it staying alive and in place. Afterwards the public
// methods only read.
class SybaseDatabase {
public:
    static const int kSysobjects = 1, kSysindexes = 2, kSyscolumns = 3, kSystabstats = 23;

    explicit SybaseDatabase(const DatabaseOptions& options = {}) : m_o(options), m_layout{options.version, options.order, options.pageSize}
    {
        MakeTables();
        Build();
    }

    const std::vector<UserTable>& Tables() const { return m_tables; }
    // An unknown name gives the first table, CUSTOMERS, so a misspelt name does not fail here.
    const UserTable& Table(const std::string& name) const
    {
        for (const UserTable& t : m_tables)
            if (t.name == name)
                return t;
        return m_tables[0];
    }
    const Layout& GetLayout() const { return m_layout; }
    uint32_t PageCount() const { return (uint32_t)m_pages.size(); }
    // The prefix, then every page.
    Bytes Image() const
    {
        Bytes out((size_t)m_o.base, 0x5A);
        for (const Bytes& p : m_pages)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Data pages of user tables (found by the scan), text pages among them.
    int UserDataPages() const
    {
        // Adds up the pages that PlaceRows made for the tables' rows; the pages of text chains are
        // counted in m_textPages.
        int n = 0;
        for (const UserTable& t : m_tables)
            n += (int)t.pages.size();
        return n;
    }
    int TextPages() const { return m_textPages; }

    // Gives a heading line and then the live rows in order. Deleted copies leave no trace, so a
    // reader that returned one would differ from this text.
    std::string Csv(const UserTable& t) const
    {
        std::string out;
        for (size_t c = 0; c < t.columns.size(); ++c)
            out += (c ? "," : "") + t.columns[c].name;
        out += "\r\n";
        for (int r = 0; r < t.rows; ++r) {
            for (size_t c = 0; c < t.columns.size(); ++c)
                out += (c ? "," : "") + t.csv(r, (int)c);
            out += "\r\n";
        }
        return out;
    }
    // The length depends on r % 4: empty for 0, then just over 700, 1,400 or 2,100 characters, as
    // whole sentences are added until the mark is reached. The longest passes PlaceText's
    // 1,500-byte chunk and so takes two pages.
    static std::string DocumentText(int r)
    {
        std::string text;
        for (int i = 0; (int)text.size() < 700 * (r % 4); ++i)
            text += "line " + std::to_string(i) + " of document " + std::to_string(r) + ". ";
        return text;
    }

private:
    int O() const { return m_o.order; }
    int P() const { return m_o.pageSize; }
    bool Newer() const { return m_o.version > 2; }
    int Header() const { return m_layout.RowHeader(); }

    // Stores the low size bytes in the page's order: 0x0102 in two bytes is 02 01 for order 1 and
    // 01 02 for order 2. Negative numbers come in as two's complement and keep their value when
    // cut to size.
    Bytes Int(uint64_t v, int size) const
    {
        Bytes b((size_t)size);
        for (int i = 0; i < size; ++i)
            b[(size_t)(O() == 2 ? size - 1 - i : i)] = (uint8_t)(v >> (8 * i));
        return b;
    }

    void MakeTables()
    {
        // The closing {5} stores a deleted copy beside every fifth row, so the default 150 rows
        // give 180 stored ones.
        UserTable customers{"CUSTOMERS", 576002052,
                            {{"ID", 7, 0x38, 4},
                             {"CITY", 1, 0x2F, 10},
                             {"BALANCE", 11, 0x3C, 8},
                             {"JOINED", 12, 0x3D, 8},
                             {"QTY", 6, 0x34, 2},
                             {"GRADE", 5, 0x30, 1},
                             {"NAME", 2, 0x27, 40, 0, 0, true},
                             {"NOTE", 2, 0x27, 60, 0, 0, true}},
                            m_o.customerRows, {}, {}, {5}};
        customers.value = [this](int r, int c, int) -> std::optional<Bytes> {
            switch (c) {
            case 0: return Int((uint32_t)(r + 1), 4);
            case 1: {
                std::string city = "CITY" + std::to_string(r % 7);
                // The column is fixed at 10 bytes, so the city is padded with blanks, and the
                // expected CSV text keeps them.
                city.resize(10, ' ');
                return Text(city);
            }
            // The amount starts at -100000 (-10.0000) and turns positive at row 9, with 11105, so
            // both signs are covered.
            case 2: return Int((uint64_t)((int64_t)r * 12345 - 100000), 8);
            case 3: {
                // The day comes first and the time after it, at 300 ticks a second, so row r is r
                // seconds past midnight. The CSV text shows only the day.
                Bytes b = Int((uint32_t)(36000 + r), 4);
                Bytes t = Int((uint32_t)(r * 300), 4);
                b.insert(b.end(), t.begin(), t.end());
                return b;
            }
            // The first 75 rows are negative; row 0 holds -75, stored as 0xFFB5.
            case 4: return Int((uint16_t)(int16_t)(r - 75), 2);
            // The product wraps in one byte: row 86 gives 258 and stores 2. The CSV function masks
            // with 0xFF to match.
            case 5: return Bytes{(uint8_t)(r * 3)};
            case 6: return Text("customer " + std::to_string(r));
            default:
                // Every third row has no note, which the CSV shows as an empty field without
                // quotes. The other notes hold a comma and quotes, so the quoting is tested too.
                if (r % 3 == 0)
                    return std::nullopt;
                return Text("note, \"" + std::to_string(r) + "\"");
            }
        };
        customers.csv = [](int r, int c) -> std::string {
            switch (c) {
            case 0: return std::to_string(r + 1);
            case 1: {
                std::string city = "CITY" + std::to_string(r % 7);
                city.resize(10, ' ');
                return Quoted(city);
            }
            case 2: return MoneyText((long long)r * 12345 - 100000);
            case 3: return Quoted(DayText((uint32_t)(36000 + r)));
            case 4: return std::to_string(r - 75);
            case 5: return std::to_string((r * 3) & 0xFF);
            case 6: return Quoted("customer " + std::to_string(r));
            default: return r % 3 == 0 ? "" : Quoted("note, \"" + std::to_string(r) + "\"");
            }
        };
        // Build makes text and image values for exactly 24 rows, and the value function looks them
        // up by row number, so the two counts must change together.
        UserTable docs{"DOCS", 608002166,
                       {{"ID", 7, 0x38, 4},
                        {"AMOUNT", 10, 0x3F, 6, 10, 2},
                        {"BODY", 19, 0x23, 16, 0, 0, true},
                        {"PIC", 20, 0x22, 16, 0, 0, true},
                        {"TITLE", 2, 0x27, 30, 0, 0, true}},
                       24, {}, {}, {}};
        docs.value = [this](int r, int c, int) -> std::optional<Bytes> {
            switch (c) {
            case 0: return Int((uint32_t)(r + 1), 4);
            case 1: {
                // NUMERIC(10,2): sign byte and a 5-byte magnitude, most significant first.
                long long v = (long long)r * 1001 - 5000;
                // Sign and magnitude are split: row 0 is -5000, stored as 01 00 00 00 13 88, and
                // stands for -50.00. Row 5 is the first that is not negative, with 5.
                unsigned long long m = v < 0 ? (unsigned long long)-v : (unsigned long long)v;
                Bytes b(6, 0);
                b[0] = v < 0 ? 1 : 0;
                for (int i = 0; i < 5; ++i)
                    b[(size_t)(5 - i)] = (uint8_t)(m >> (8 * i));
                return b;
            }
            case 2:
            case 3: {
                // Page 0 is made before any text page, so 0 is free to mean that the row has no
                // value here.
                uint32_t first = c == 2 ? m_bodyPages[(size_t)r] : m_picPages[(size_t)r];
                if (first == 0)
                    return std::nullopt;
                // Only the first four bytes of the 16-byte pointer are filled, with the first page
                // of the chain.
                Bytes pointer(16, 0);
                Put32(pointer, 0, first, O());
                return pointer;
            }
            default: return Text("title " + std::to_string(r));
            }
        };
        docs.csv = [](int r, int c) -> std::string {
            switch (c) {
            case 0: return std::to_string(r + 1);
            case 1: {
                long long v = (long long)r * 1001 - 5000;
                long long m = v < 0 ? -v : v;
                char text[32];
                std::snprintf(text, sizeof text, "%s%lld.%02lld", v < 0 ? "-" : "", m / 100, m % 100);
                return text;
            }
            // Text and image columns are expected as empty fields, whether or not the row has a
            // value.
            case 2:
            case 3: return "";
            default: return Quoted("title " + std::to_string(r));
            }
        };
        // Its column rows carry the table id 2^24 + 10.
        // CODE has a user-defined type (100): its storage type (INT) holds.
        UserTable small{"SMALL", 10,
                        {{"ID", 7, 0x38, 4}, {"LABEL", 2, 0x27, 20, 0, 0, true}, {"CODE", 100, 0x38, 4}}, 5, {}, {}, {}};
        small.value = [this](int r, int c, int) -> std::optional<Bytes> {
            return c == 0 ? Int((uint32_t)(100 + r), 4) : c == 2 ? Int((uint32_t)(7 * r), 4) : Text("label" + std::to_string(r));
        };
        small.csv = [](int r, int c) -> std::string {
            return c == 0 ? std::to_string(100 + r) : c == 2 ? std::to_string(7 * r) : Quoted("label" + std::to_string(r));
        };
        // The tables are copied into the member here, so the loop below must set offsets on these
        // copies and not on the locals.
        m_tables = {customers, docs, small};
        for (UserTable& t : m_tables) {
            // Fixed columns follow one another after the row header, and variable ones are
            // numbered -1, -2 and so on without taking fixed space. In CUSTOMERS, CITY lies 4
            // bytes after the header, BALANCE 14 and GRADE 32, so minLen is the header plus 33.
            int position = Header(), k = 0;
            for (UserColumn& c : t.columns) {
                if (c.variable) {
                    c.offset = -(++k);
                } else {
                    c.offset = position;
                    position += c.storageType == 0x3F ? 6 : c.length;
                }
            }
            t.minLen = position;
        }
    }

    // The index in m_pages is the page number. Adding a page may move the vector's elements, so a
    // reference to a page must not be held across this call.
    uint32_t NewPage()
    {
        m_pages.emplace_back((size_t)P(), 0);
        return (uint32_t)m_pages.size() - 1;
    }

    // Rows into chained pages of one object: each page holds what fits in
    // its first 2,048 bytes and its row-offset table.
    std::vector<uint32_t> PlaceRows(int32_t objectId, int minLen, const std::vector<Bytes>& rows,
                                    const std::vector<bool>& deleted, std::vector<uint32_t>* numbers = nullptr,
                                    std::vector<uint32_t> reserved = {})
    {
        // Works in three steps: split the rows into pages, give the pages numbers, then build
        // them. A header names the next page, so no page can be built before all numbers are
        // known.
        std::vector<PageShape> shapes;
        PageShape current;
        size_t used = 32;
        auto flush = [&]() {
            shapes.push_back(current);
            current = PageShape();
            used = 32;
        };
        int tableBytes = Newer() ? 4 : 2;
        for (size_t i = 0; i < rows.size(); ++i) {
            size_t entries = current.rows.size() + 1;
            // A page is closed when one more row would break a limit; a row on an empty page is
            // taken without a test. For 100-byte rows in an older version, a 2,048-byte page holds
            // 19, as 32 + 1900 + 38 + 2 fits, while a 4,096-byte page stops at 20 because the rows
            // must end before byte 2,048.
            if (!current.rows.empty() &&
                (used + rows[i].size() >= 2048 || entries > 403 || used + rows[i].size() + 2 * entries + tableBytes > (size_t)P()))
                flush();
            current.rows.push_back(rows[i]);
            // The list may be shorter than the rows; system tables pass an empty one, and all
            // their rows count as live.
            current.deleted.push_back(i < deleted.size() && deleted[i]);
            used += rows[i].size();
        }
        // Runs even without rows, so there is at least one page and a reserved number gets its
        // page built.
        flush();
        std::vector<uint32_t> pages;
        // Reserved numbers go to the first pages of the chain, and any further pages are added at
        // the end of the image.
        for (size_t i = 0; i < shapes.size(); ++i)
            pages.push_back(i < reserved.size() ? reserved[i] : NewPage());
        for (size_t i = 0; i < shapes.size(); ++i) {
            PageShape& s = shapes[i];
            s.number = pages[i];
            // A zero link marks the end of the chain in either direction.
            s.next = i + 1 < pages.size() ? pages[i + 1] : 0;
            s.previous = i > 0 ? pages[i - 1] : 0;
            s.objectId = objectId;
            s.minLen = minLen;
            s.timestamp = 0x1000 + pages[i] * 7;
            m_pages[pages[i]] = BuildPage(m_layout, s);
        }
        if (numbers)
            *numbers = pages;
        return pages;
    }

    // Stores the data as a chain of text pages and returns the first page's number, or 0 for empty
    // data, which the DOCS rows turn into NULL.
    uint32_t PlaceText(int32_t objectId, const Bytes& data)
    {
        std::vector<uint32_t> pages;
        size_t chunk = 1500;
        // All pages are taken before any is built, so each one can name its successor.
        for (size_t at = 0; at < data.size(); at += chunk)
            pages.push_back(NewPage());
        for (size_t i = 0; i < pages.size(); ++i) {
            PageShape s;
            s.number = pages[i];
            s.next = i + 1 < pages.size() ? pages[i + 1] : 0;
            s.previous = i > 0 ? pages[i - 1] : 0;
            s.objectId = objectId;
            s.minLen = 3;
            s.text = true;
            s.timestamp = 0x2000 + pages[i];
            size_t at = i * chunk;
            // The last page holds what is left: 2,100 bytes are split into 1,500 and 600.
            s.textData = Bytes(data.begin() + (long)at, data.begin() + (long)std::min(data.size(), at + chunk));
            m_pages[pages[i]] = BuildPage(m_layout, s);
            ++m_textPages;
        }
        return pages.empty() ? 0 : pages[0];
    }

    // A system row: fixed fields at their offsets, then the variable values.
    Bytes SystemRow(int minLen, const std::vector<std::pair<int, Bytes>>& fixed,
                    const std::vector<std::optional<Bytes>>& vars) const
    {
        RowShape r;
        r.minLen = minLen;
        r.fixed = Bytes((size_t)minLen, 0);
        // Offsets count from the start of the row, header included, and fields not listed stay
        // zero. The copy checks no bounds, so each field must end within minLen.
        for (const auto& [at, bytes] : fixed)
            std::copy(bytes.begin(), bytes.end(), r.fixed.begin() + at);
        r.vars = vars;
        return BuildRow(m_layout, r);
    }

    Bytes ObjectRow(const std::string& name, int32_t id, const char* type) const
    {
        int v = m_o.version;
        // The three version families place the fields differently. The minimum length here must
        // equal ObjectMinLen, which goes into the page header for the same rows.
        int idAt = v > 2 ? 8 : 4, typeAt = v > 2 ? 68 : v == 2 ? 64 : 60, minLen = v > 2 ? 70 : v == 2 ? 66 : 64;
        return SystemRow(minLen, {{idAt, Int((uint32_t)id, 4)}, {typeAt, Text(type)}}, {Text(name)});
    }

    // The name is the third variable column, so two empty values stand before it. The row length
    // of 62 or 58 must match ObjectMinLenIndex.
    Bytes IndexRow(const std::string& name, int32_t id, int indid, uint32_t first, int minlen) const
    {
        bool n = Newer();
        return SystemRow(n ? 62 : 58,
                         {{n ? 8 : 4, Int((uint32_t)id, 4)}, {n ? 6 : 2, Int((uint16_t)indid, 2)},
                          {n ? 32 : 28, Int(first, 4)}, {n ? 54 : 50, Int((uint16_t)minlen, 2)}},
                         {Bytes(), Bytes(), Text(name)});
    }

    Bytes StatsRow(int32_t id, int indid, int pages, double rows) const
    {
        bool n = Newer();
        uint64_t bits;
        // The row count is a double; its bits are taken as an integer so that Int can store them
        // in the page's byte order.
        std::memcpy(&bits, &rows, 8);
        return SystemRow(n ? 168 : 136,
                         {{6, Int((uint16_t)indid, 2)}, {8, Int((uint32_t)id, 4)}, {20, Int((uint32_t)pages, 4)},
                          {n ? 32 : 24, Int(bits, 8)}},
                         {});
    }

    // Writes one syscolumns row in the layout of the version family. The offset is stored as a
    // signed 16-bit number, so the first variable column, -1, becomes 0xFFFF.
    Bytes ColumnRow(int32_t id, int colid, const UserColumn& c, int status) const
    {
        int v = m_o.version;
        std::vector<std::pair<int, Bytes>> f;
        int minLen;
        if (v > 2) {
            minLen = 36;
            f = {{8, Int((uint32_t)id, 4)}, {12, Int((uint16_t)colid, 2)}, {14, Bytes{(uint8_t)status}},
                 {15, Bytes{(uint8_t)c.storageType}}, {16, Int((uint32_t)c.length, 4)},
                 {20, Int((uint16_t)(int16_t)c.offset, 2)}, {26, Int((uint16_t)c.userType, 2)}};
        } else if (v == 2) {
            minLen = 32;
            f = {{4, Int((uint32_t)id, 4)}, {8, Int((uint16_t)colid, 2)}, {10, Bytes{(uint8_t)status}},
                 {11, Bytes{(uint8_t)c.storageType}}, {12, Int((uint32_t)c.length, 4)},
                 {16, Int((uint16_t)(int16_t)c.offset, 2)}, {22, Int((uint16_t)c.userType, 2)}};
        } else {
            minLen = 24;
            // The oldest layout keeps the column id and the length in one byte each, so neither
            // may exceed 255.
            f = {{4, Int((uint32_t)id, 4)}, {8, Bytes{(uint8_t)colid}}, {9, Bytes{(uint8_t)status}},
                 {10, Bytes{(uint8_t)c.storageType}}, {11, Bytes{(uint8_t)c.length}},
                 {12, Int((uint16_t)(int16_t)c.offset, 2)}, {14, Int((uint16_t)c.userType, 2)}};
        }
        // The variable part is the name, a NULL, then precision and scale, which stay NULL for
        // columns without a precision. Their places must not shift, as a reader finds them by
        // position.
        std::optional<Bytes> prec, scale;
        if (c.precision) {
            prec = Bytes{(uint8_t)c.precision};
            scale = Bytes{(uint8_t)c.scale};
        }
        return SystemRow(minLen, f, {Text(c.name), std::nullopt, prec, scale});
    }

    // The order of steps matters: catalogue pages are reserved first, text chains come before the
    // rows that point at them, and user pages before the sysindexes and systabstats rows that give
    // their first page and page count.
    void Build()
    {
        m_pages.clear();
        // Page 0: not a data page.
        NewPage();
        // The geometry detector wants the low bit of this word set, so page 0 is not taken for a
        // data page.
        Put16(m_pages[0], 28, 0, O());
        // The system tables' first pages come first, as in a database: the
        // catalogue is looked for among the first 128 pages.
        uint32_t objectsFirst = m_o.sysobjectsAtPageZero ? 0 : NewPage();
        // Without the page-zero option the catalogue pages are 1 for sysobjects, 2 for sysindexes,
        // 3 for systabstats and 4 for syscolumns; with it the last three move down by one.
        uint32_t indexesFirst = NewPage(), statsFirst = NewPage(), columnsFirst = NewPage();
        // Text and image values first: rows point at them.
        for (int r = 0; r < 24; ++r) {
            std::string body = DocumentText(r);
            m_bodyPages.push_back(body.empty() ? 0 : PlaceText(608002166, Text(body)));
            Bytes pic;
            // The images have 0, 100 or 200 bytes, so every third row has none.
            for (int i = 0; i < 100 * (r % 3); ++i)
                pic.push_back((uint8_t)(i * 7 + r));
            m_picPages.push_back(pic.empty() ? 0 : PlaceText(608002166, pic));
        }
        // sysobjects: system and user tables, a view and a procedure between them.
        std::vector<Bytes> objects = {ObjectRow("sysobjects", kSysobjects, "S "), ObjectRow("sysindexes", kSysindexes, "S "),
                                      ObjectRow("syscolumns", kSyscolumns, "S "),
                                      ObjectRow("systabstats", kSystabstats, "S ")};
        for (const UserTable& t : m_tables) {
            // The view and the procedure get the ids next to the table's own, so a reader has to
            // tell them apart by type.
            objects.push_back(ObjectRow("V_" + t.name, t.id + 1, "V "));
            objects.push_back(ObjectRow(t.name, t.id, "U "));
            objects.push_back(ObjectRow("P_" + t.name, t.id + 2, "P "));
        }
        objects.push_back(ObjectRow("NOINDEX", 700, "U "));
        // The first six rows are the four system tables, V_CUSTOMERS and CUSTOMERS. With two
        // chains, DOCS and SMALL are therefore listed only in the second one.
        std::vector<Bytes> first(objects.begin(), objects.begin() + 6), second(objects.begin() + 6, objects.end());
        if (!m_o.secondSysobjectsChain)
            first = objects;
        PlaceRows(kSysobjects, ObjectMinLen(), first, {}, nullptr, {objectsFirst});
        // User data pages.
        for (UserTable& t : m_tables) {
            std::vector<Bytes> rows;
            std::vector<bool> deleted;
            for (int r = 0; r < t.rows; ++r) {
                rows.push_back(UserRow(t, r));
                deleted.push_back(false);
                for (int every : t.deletedEvery)
                    if (r % every == 0) {
                        // The deleted copy holds the next row's values, with the last row wrapping
                        // to row 0. If it were read as live, a duplicate row would appear in the
                        // output.
                        rows.push_back(UserRow(t, (r + 1) % t.rows));
                        deleted.push_back(true);
                    }
            }
            t.pages = PlaceRows(t.id, t.minLen, rows, deleted);
        }
        // sysindexes, systabstats, syscolumns.
        std::vector<Bytes> indexes = {IndexRow("systabstats", kSystabstats, 0, statsFirst, 136)};
        // Each user table gets an entry with index id 0 that gives its first page and minimum row
        // length.
        for (const UserTable& t : m_tables)
            indexes.push_back(IndexRow(t.name, t.id, 0, t.pages[0], t.minLen));
        // NOINDEX has an entry with index id 2 only, so there is no id 0 entry to give its first
        // data page.
        indexes.push_back(IndexRow("NOINDEX_I", 700, 2, 999, 8));
        PlaceRows(kSysindexes, ObjectMinLenIndex(), indexes, {}, nullptr, {indexesFirst});
        std::vector<Bytes> stats;
        for (const UserTable& t : m_tables)
            stats.push_back(StatsRow(t.id, 0, (int)t.pages.size(), (double)t.rows));
        PlaceRows(kSystabstats, Newer() ? 168 : 136, stats, {}, nullptr, {statsFirst});
        std::vector<Bytes> columns;
        for (const UserTable& t : m_tables) {
            // Only the column rows of SMALL use 16777226; its sysobjects, sysindexes and
            // systabstats rows keep 10.
            int id = t.id == 10 ? 16777216 + 10 : t.id;
            for (size_t c = 0; c < t.columns.size(); ++c)
                columns.push_back(ColumnRow(id, (int)c + 1, t.columns[c], 0));
        }
        // A column with offset 0 is left out.
        UserColumn ghost{"GHOST", 7, 0x38, 4};
        columns.push_back(ColumnRow(576002052, 40, ghost, 0));
        UserColumn loose{"LOOSE", 7, 0x38, 4};
        loose.offset = 4;
        columns.push_back(ColumnRow(700, 1, loose, 0));
        PlaceRows(kSyscolumns, Newer() ? 36 : m_o.version == 2 ? 32 : 24, columns, {}, nullptr, {columnsFirst});
        // The second chain is placed last, behind the user data, and no link or catalogue row
        // leads to it, so it has to be found by its own pages.
        if (m_o.secondSysobjectsChain)
            PlaceRows(kSysobjects, ObjectMinLen(), second, {});
    }

    int ObjectMinLen() const { return m_o.version > 2 ? 70 : m_o.version == 2 ? 66 : 64; }
    int ObjectMinLenIndex() const { return Newer() ? 62 : 58; }

    Bytes UserRow(const UserTable& t, int r) const
    {
        RowShape shape;
        shape.minLen = t.minLen;
        shape.fixed = Bytes((size_t)t.minLen, 0);
        shape.rowNumber = r;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            // A variable column always adds an entry, even a NULL one, because its place in the
            // list must agree with its offset of -k. A missing fixed value would leave zeros.
            std::optional<Bytes> v = t.value(r, (int)c, O());
            if (t.columns[c].variable)
                shape.vars.push_back(v);
            else if (v)
                std::copy(v->begin(), v->end(), shape.fixed.begin() + t.columns[c].offset);
        }
        return BuildRow(m_layout, shape);
    }

    DatabaseOptions m_o;
    Layout m_layout;
    std::vector<UserTable> m_tables;
    std::vector<Bytes> m_pages;
    // Indexed by the DOCS row number; 0 stands for a row without a value.
    std::vector<uint32_t> m_bodyPages, m_picPages;
    int m_textPages = 0;
};

} // namespace sybpage
