// Tests only: a SQL Server 7.0/2000 database file built from the page and
// catalogue layouts: the system tables sysobjects (1), sysindexes (2) and
// syscolumns (3) with their first index pages, three user tables of a few
// hundred rows (one with text values on text pages), their IAM pages, a
// page of deleted rows and a free page. The rows' values are kept so tests
// can compare outputs with them.
#pragma once

#include "database/sqlserver/test/SqlServerPageBuilder.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sqlpage {

// System type ids of the catalogue.
enum SqlTypeId : int {
    TYPE_TEXT = 35,
    TYPE_INT = 56,
    TYPE_DATETIME = 61,
    TYPE_MONEY = 60,
    TYPE_BIT = 104,
    TYPE_DECIMAL = 106,
    TYPE_VARCHAR = 167,
    TYPE_CHAR = 175,
    TYPE_NVARCHAR = 231,
};

struct TableColumn {
    Column column;   // name, type code, length (precision of decimals), scale
    int typeId;      // system type
    int precision;   // xprec
    int bytes;       // syscolumns length
};

struct UserTable {
    std::string name;
    uint32_t objectId;
    std::vector<TableColumn> columns;
    int rows;
    int rowsPerPage;
    uint32_t firstPage;
    uint32_t iamPage;
    // The stored value and its text in the CSV output of row i, column c.
    std::function<Value(int row, int column)> value;
    std::function<std::string(int row, int column)> csv;
    std::vector<Column> Columns() const
    {
        std::vector<Column> c;
        for (const TableColumn& t : columns)
            c.push_back(t.column);
        return c;
    }
    int Pages() const { return (rows + rowsPerPage - 1) / rowsPerPage; }
};

inline std::string DateText(uint32_t days)
{
    using namespace std::chrono;
    year_month_day d{sys_days{year{1900} / January / 1} + std::chrono::days{days}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", (int)d.year(), (unsigned)d.month(), (unsigned)d.day());
    return text;
}

inline Bytes DateTimeBytes(uint32_t ticks, uint32_t days)
{
    Bytes b = Le32(ticks);
    Bytes d = Le32(days);
    b.insert(b.end(), d.begin(), d.end());
    return b;
}

inline std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// The catalogue's column lists, as the layouts give them.
inline std::vector<Column> SysobjectsColumns()
{
    return {{"name", 39, 128}, {"id", 11, 10}, {"xtype", 1, 4},      {"uid", 10, 5},
            {"info", 10, 5},   {"status", 11, 10}, {"base_schema_ver", 11, 10}, {"replinfo", 11, 10},
            {"parent_obj", 11, 10}, {"crdate", 24, 23, 3}, {"ftcatid", 10, 5}};
}

inline std::vector<Column> SysindexesColumns()
{
    return {{"id", 11, 10},      {"status", 11, 10},   {"first", 47, 6},      {"indid", 10, 5},
            {"root", 47, 6},     {"minlen", 10, 5},    {"keycnt", 10, 5},     {"groupid", 10, 5},
            {"dpages", 11, 10},  {"reserved", 11, 10}, {"used", 11, 10},      {"rowcnt", 13, 19},
            {"rowmodctr", 11, 10}, {"reserved3", 9, 3}, {"reserved4", 9, 3},  {"xmaxlen", 10, 5},
            {"maxirow", 10, 5},  {"OrigFillFactor", 9, 3}, {"StatVersion", 9, 3}, {"reserved2", 11, 10},
            {"FirstIAM", 47, 6}, {"impid", 10, 5},     {"lockflags", 10, 5},  {"pgmodctr", 11, 10},
            {"keys", 3, 1088},   {"name", 39, 128}};
}

inline std::vector<Column> SyscolumnsColumns(bool v2000)
{
    std::vector<Column> c = {{"name", 39, 128},   {"id", 11, 10},      {"xtype", 9, 3},     {"typestat", 9, 3},
                             {"xusertype", 10, 5}, {"length", 10, 5},  {"xprec", 9, 3},     {"xscale", 9, 3},
                             {"colid", 10, 5},    {"xoffset", 10, 5},  {"bitpos", 9, 3},    {"reserved", 9, 3},
                             {"colstat", 10, 5},  {"cdefault", 11, 10}, {"domain", 11, 10}, {"number", 10, 5},
                             {"colorder", 10, 5}, {"autoval", 3, 8000}, {"offset", 10, 5}};
    if (v2000) {
        c.push_back({"collationid", 11, 10});
        c.push_back({"language", 11, 10});
    }
    return c;
}

inline std::vector<Column> SysschobjsColumns()
{
    return {{"id", 11, 10},    {"name", 39, 256}, {"nsid", 11, 10},  {"nsclass", 9, 3},
            {"status", 11, 10}, {"type", 1, 2},    {"pid", 11, 10},   {"pclass", 9, 3},
            {"intprop", 11, 10}, {"created", 24, 23, 3}, {"modified", 24, 23, 3}};
}

inline std::vector<Column> SysrowsetsColumns()
{
    return {{"rowsetid", 13, 19}, {"ownertype", 9, 3}, {"idmajor", 11, 10}, {"idminor", 11, 10},
            {"numpart", 11, 10},  {"status", 11, 10},  {"fgidfs", 10, 5},   {"rcrows", 13, 19}};
}

inline std::vector<Column> SysallocunitsColumns()
{
    return {{"auid", 13, 19},      {"type", 9, 3},       {"ownerid", 13, 19}, {"status", 11, 10},
            {"fgid", 10, 5},       {"pgfirst", 47, 6},   {"pgroot", 47, 6},   {"pgfirstiam", 47, 6},
            {"pcused", 13, 19},    {"pcdata", 13, 19},   {"pcreserved", 13, 19}};
}

inline std::vector<Column> Columns2005()
{
    return {{"id", 11, 10},       {"number", 10, 5},   {"colid", 11, 10},   {"name", 39, 256},
            {"xtype", 9, 3},      {"utype", 11, 10},   {"length", 10, 5},   {"prec", 9, 3},
            {"scale", 9, 3},      {"collationid", 11, 10}, {"status", 11, 10}, {"maxinrow", 10, 5},
            {"xmlns", 11, 10},    {"dflt", 11, 10},    {"chk", 11, 10},     {"idtval", 38, 64}};
}

inline Value U8(unsigned v)
{
    return V(Bytes{(uint8_t)v});
}

inline Value I16(int v)
{
    return V(Le16((unsigned)(v & 0xFFFF)));
}

inline Value I32(int64_t v)
{
    return V(Le32((uint32_t)v));
}

struct SqlDatabaseOptions {
    bool v2000 = true;          // sysobjects at page 9 (2000) or 5 (7.0)
    bool withCatalog = true;
    uint64_t customerRowCount = 0; // rowcnt stored for CUSTOMERS (0: the real count)
    bool clusteredOrders = false;  // ORDERS: a clustered index row (root 62), then a nonclustered one (root 63)
    bool v2005 = false;            // the 2005 catalogue; pages carry their allocation unit's id (1000 + object id)
};

class SqlDatabase {
public:
    explicit SqlDatabase(const SqlDatabaseOptions& options = {}) : m_options(options)
    {
        MakeTables();
        Build();
    }

    const std::vector<UserTable>& Tables() const { return m_tables; }
    const UserTable& Table(const std::string& name) const
    {
        for (const UserTable& t : m_tables)
            if (t.name == name)
                return t;
        return m_tables[0];
    }
    Bytes Image() const { return m_file.Image(m_pageCount); }
    DatabaseFile& File() { return m_file; }
    uint32_t PageCount() const { return m_pageCount; }

    // The CSV text of a table (header and rows), as the extractor writes it.
    std::string Csv(const UserTable& t) const
    {
        std::string out;
        for (size_t c = 0; c < t.columns.size(); ++c)
            out += (c ? "," : "") + t.columns[c].column.name;
        out += "\r\n";
        for (int r = 0; r < t.rows; ++r) {
            for (size_t c = 0; c < t.columns.size(); ++c)
                out += (c ? "," : "") + t.csv(r, (int)c);
            out += "\r\n";
        }
        return out;
    }

private:
    void MakeTables()
    {
        UserTable customers{"CUSTOMERS", 101,
                            {{{"ID", 11, 10}, TYPE_INT, 10, 4},
                             {{"NAME", 3, 40}, TYPE_VARCHAR, 0, 40},
                             {{"CITY", 1, 10}, TYPE_CHAR, 0, 10},
                             {{"BALANCE", 26, 19, 4}, TYPE_MONEY, 19, 8},
                             {{"JOINED", 24, 23, 3}, TYPE_DATETIME, 23, 8}},
                            300, 40, 32, 30, {}, {}};
        customers.value = [](int r, int c) -> Value {
            switch (c) {
            case 0:
                return I32(r + 1);
            case 1:
                return V(Text("customer " + std::to_string(r)));
            case 2:
                return V(Text("CITY" + std::to_string(r % 7)));
            case 3:
                return V(Le64((uint64_t)((int64_t)r * 12345 - 100000)));
            default:
                return V(DateTimeBytes((uint32_t)(r * 1000 % 25920000), (uint32_t)(36000 + r)));
            }
        };
        customers.csv = [](int r, int c) -> std::string {
            switch (c) {
            case 0:
                return std::to_string(r + 1);
            case 1:
                return Quoted("customer " + std::to_string(r));
            case 2: {
                std::string city = "CITY" + std::to_string(r % 7);
                city.resize(10, ' ');
                return Quoted(city);
            }
            case 3: {
                long long v = (long long)r * 12345 - 100000;
                char text[48];
                std::snprintf(text, sizeof text, "%s%lld.%04lld", v < 0 ? "-" : "", (v < 0 ? -v : v) / 10000,
                              (v < 0 ? -v : v) % 10000);
                return text;
            }
            default: {
                unsigned ticks = (unsigned)(r * 1000 % 25920000);
                char text[64];
                std::snprintf(text, sizeof text, "%s %02u:%02u:%02u.%03u", DateText((uint32_t)(36000 + r)).c_str(),
                              ticks / 1080000, ticks / 18000 % 60, ticks / 300 % 60, ((ticks % 300) * 1000 + 150) / 300);
                return Quoted(text);
            }
            }
        };
        UserTable orders{"ORDERS", 102,
                         {{{"ORDERID", 11, 10}, TYPE_INT, 10, 4},
                          {{"CUSTID", 11, 10}, TYPE_INT, 10, 4},
                          {{"AMOUNT", 18, 9, 2}, TYPE_DECIMAL, 9, 5},
                          {{"NOTE", 33, 100}, TYPE_NVARCHAR, 0, 100},
                          {{"FLAG", 31, 1}, TYPE_BIT, 1, 1}},
                         400, 50, 40, 31, {}, {}};
        orders.value = [](int r, int c) -> Value {
            switch (c) {
            case 0:
                return I32(5000 + r);
            case 1:
                return I32(r % 300 + 1);
            case 2: {
                Bytes b = {(uint8_t)(r % 9 == 0 ? 0 : 1)};
                Bytes m = Le32((uint32_t)(r * 101 + 7));
                b.insert(b.end(), m.begin(), m.end());
                return V(b);
            }
            case 3:
                return r % 5 == 0 ? Null() : V(Wide("note " + std::to_string(r)));
            default:
                return U8((unsigned)(r % 2));
            }
        };
        orders.csv = [](int r, int c) -> std::string {
            switch (c) {
            case 0:
                return std::to_string(5000 + r);
            case 1:
                return std::to_string(r % 300 + 1);
            case 2: {
                int v = r * 101 + 7;
                char text[32];
                std::snprintf(text, sizeof text, "%s%d.%02d", r % 9 == 0 ? "-" : "", v / 100, v % 100);
                return text;
            }
            case 3:
                return r % 5 == 0 ? "" : Quoted("note " + std::to_string(r));
            default:
                return std::to_string(r % 2);
            }
        };
        UserTable docs{"DOCS", 103,
                       {{{"ID", 11, 10}, TYPE_INT, 10, 4},
                        {{"TITLE", 3, 30}, TYPE_VARCHAR, 0, 30},
                        {{"BODY", 35, 16}, TYPE_TEXT, 0, 16}},
                       200, 40, 48, 29, {}, {}};
        docs.value = [](int r, int c) -> Value {
            switch (c) {
            case 0:
                return I32(r + 1);
            case 1:
                return V(Text("title " + std::to_string(r)));
            default:
                // Text values: small roots on pages 56 to 60, one per slot.
                return r % 7 == 3 ? Null() : V(TextPointer((uint32_t)(56 + r / 40), (unsigned)(r % 40)));
            }
        };
        docs.csv = [](int r, int c) -> std::string {
            switch (c) {
            case 0:
                return std::to_string(r + 1);
            case 1:
                return Quoted("title " + std::to_string(r));
            default:
                return r % 7 == 3 ? "" : Quoted(DocumentText(r));
            }
        };
        m_tables = {customers, orders, docs};
    }

public:
    static std::string DocumentText(int r) { return "body of document " + std::to_string(r) + ", it's text"; }

private:
    Bytes DataPage(uint32_t objectId, uint32_t number, uint32_t previous, uint32_t next, int fixed,
                   const std::vector<Bytes>& rows) const
    {
        Page p;
        p.objectId = objectId;
        p.number = number;
        p.previous = previous;
        p.next = next;
        p.fixedRowLength = fixed;
        p.rows = rows;
        return BuildPage(p);
    }

    Bytes IndexPage(uint32_t objectId, uint32_t number, const std::vector<uint32_t>& children) const
    {
        Page p;
        p.type = 2;
        p.indexId = 1;
        p.objectId = objectId;
        p.number = number;
        p.fixedRowLength = 7;
        for (uint32_t c : children)
            p.rows.push_back(IndexRow(c));
        return BuildPage(p);
    }

    void Build()
    {
        // Page 0 the file header, the rest up to the catalogue left empty.
        Page header;
        header.type = 15;
        header.number = 0;
        m_file.Set(0, BuildPage(header));
        for (const UserTable& t : m_tables)
            PlaceTable(t);
        // Text pages of DOCS.
        for (uint32_t page = 56; page < 61; ++page) {
            Page p;
            p.type = 3;
            p.indexId = 255;
            p.objectId = 103;
            p.number = page;
            for (int s = 0; s < 40; ++s)
                p.rows.push_back(SmallRoot(Text(DocumentText((int)(page - 56) * 40 + s))));
            m_file.Set(page, BuildPage(p));
        }
        // A page whose rows were deleted (ghost records) and a free page (54).
        Row ghost = TableRow(m_tables[0].Columns(), {I32(1), V(Text("gone")), V(Text("X")), V(Le64(0)),
                                                     V(DateTimeBytes(0, 0))});
        ghost.statusA = 0x3C;
        m_file.Set(53, DataPage(104, 53, 0, 0, FixedRowLength(m_tables[0].Columns()), {BuildRow(ghost)}));
        if (m_options.withCatalog && m_options.v2005)
            PlaceCatalog2005();
        else if (m_options.withCatalog)
            PlaceCatalog();
        m_pageCount = 64;
    }

    void PlaceTable(const UserTable& t)
    {
        std::vector<Column> columns = t.Columns();
        int fixed = FixedRowLength(columns);
        int pages = t.Pages();
        std::vector<uint32_t> numbers;
        for (int p = 0; p < pages; ++p) {
            uint32_t number = t.firstPage + (uint32_t)p;
            numbers.push_back(number);
            std::vector<Bytes> rows;
            for (int r = p * t.rowsPerPage; r < std::min(t.rows, (p + 1) * t.rowsPerPage); ++r) {
                std::vector<Value> values;
                for (size_t c = 0; c < columns.size(); ++c)
                    values.push_back(t.value(r, (int)c));
                rows.push_back(BuildRow(TableRow(columns, values)));
            }
            m_file.Set(number, DataPage(PageObjectId(t), number, p ? number - 1 : 0, p + 1 < pages ? number + 1 : 0,
                                        fixed, rows));
        }
        // The IAM page: the first pages as single pages, the rest by extents.
        std::vector<uint32_t> singles(numbers.begin(), numbers.begin() + std::min<size_t>(numbers.size(), 8));
        Bytes bitmap(8, 0);
        for (size_t i = 8; i < numbers.size(); ++i)
            bitmap[numbers[i] / 64] |= (uint8_t)(1 << (numbers[i] % 64 / 8));
        m_file.Set(t.iamPage, BuildIamPage(PageObjectId(t), t.iamPage, 0, singles, bitmap));
    }

public:
    // The object id data pages carry: the table's, or (2005) its allocation unit's.
    uint32_t PageObjectId(const UserTable& t) const { return m_options.v2005 ? 1000 + t.objectId : t.objectId; }

private:
    // sysschobjs (34) at 9, sysrowsets (5) at 11, sysallocunits (7) at 13,
    // the column table (41) at 15, each with its first index page after it.
    void PlaceCatalog2005()
    {
        std::vector<Bytes> objects, rowsets, units, columns;
        for (const UserTable& t : m_tables) {
            objects.push_back(BuildRow(TableRow(SysschobjsColumns(),
                                                {I32(t.objectId), V(Wide(t.name)), I32(1), U8(1), I32(0), V(Text("U ")),
                                                 I32(0), U8(1), I32(0), V(DateTimeBytes(0, 38000)),
                                                 V(DateTimeBytes(0, 38001))})));
            uint64_t rowset = 72057594000000000ull + t.objectId;
            rowsets.push_back(BuildRow(TableRow(
                SysrowsetsColumns(),
                {V(Le64(rowset)), U8(1), I32(t.objectId), I32(0), I32(1), I32(0), I16(1), V(Le64((uint64_t)t.rows))})));
            units.push_back(BuildRow(TableRow(
                SysallocunitsColumns(),
                {V(Le64((uint64_t)PageObjectId(t) << 16)), U8(1), V(Le64(rowset)), I32(0), I16(1),
                 V(Pointer(t.firstPage)), V(Pointer(0)), V(Pointer(t.iamPage)), V(Le64((uint64_t)t.Pages() + 1)),
                 V(Le64((uint64_t)t.Pages())), V(Le64((uint64_t)t.Pages() + 1))})));
            for (size_t c = 0; c < t.columns.size(); ++c) {
                const TableColumn& tc = t.columns[c];
                columns.push_back(BuildRow(TableRow(
                    Columns2005(), {I32(t.objectId), I16(0), I32((int)c + 1), V(Wide(tc.column.name)),
                                    U8((unsigned)tc.typeId), I32(tc.typeId), I16(tc.bytes), U8((unsigned)tc.precision),
                                    U8((unsigned)tc.column.scale), I32(0), I32(c == 0 ? 1 : 0), I16(tc.bytes), I32(0),
                                    I32(0), I32(0), Null()})));
            }
        }
        // A view is no table.
        objects.push_back(BuildRow(TableRow(SysschobjsColumns(),
                                            {I32(201), V(Wide("SOMEVIEW")), I32(1), U8(1), I32(0), V(Text("V ")),
                                             I32(0), U8(1), I32(0), V(DateTimeBytes(0, 0)), V(DateTimeBytes(0, 0))})));
        struct Table {
            uint32_t id;
            std::vector<Column> columns;
            std::vector<Bytes>* rows;
            uint32_t page;
        } tables[] = {{34, SysschobjsColumns(), &objects, 9},
                      {5, SysrowsetsColumns(), &rowsets, 11},
                      {7, SysallocunitsColumns(), &units, 13},
                      {41, Columns2005(), &columns, 15}};
        for (const Table& t : tables) {
            m_file.Set(t.page, DataPage(t.id, t.page, 0, 0, FixedRowLength(t.columns), *t.rows));
            m_file.Set(t.page + 1, IndexPage(t.id, t.page + 1, {t.page}));
        }
    }

    Bytes SysobjectsRow(const std::string& name, int id, const char* type) const
    {
        std::string xtype = type;
        return BuildRow(TableRow(SysobjectsColumns(),
                                 {V(Wide(name)), I32(id), V(Text(xtype)), I16(1), I16(0), I32(0), I32(0), I32(0),
                                  I32(0), V(DateTimeBytes(0, 37000)), I16(0)}));
    }

    void PlaceCatalog()
    {
        uint32_t sysobjectsPage = m_options.v2000 ? 9 : 5;
        std::vector<Bytes> objects;
        for (const UserTable& t : m_tables) {
            objects.push_back(SysobjectsRow(t.name, (int)t.objectId, "U "));
        }
        // A view and a procedure are not tables; CUSTOMERS listed twice.
        objects.push_back(SysobjectsRow("SOMEVIEW", 201, "V "));
        objects.push_back(SysobjectsRow("SOMEPROC", 202, "P "));
        objects.push_back(SysobjectsRow("CUSTOMERS", 101, "U "));
        m_file.Set(sysobjectsPage,
                   DataPage(1, sysobjectsPage, 0, 0, FixedRowLength(SysobjectsColumns()), objects));
        m_file.Set(10, IndexPage(1, 10, {sysobjectsPage}));
        std::vector<Bytes> indexes;
        for (const UserTable& t : m_tables) {
            uint64_t rows = t.name == "CUSTOMERS" && m_options.customerRowCount ? m_options.customerRowCount
                                                                                : (uint64_t)t.rows;
            auto index = [&](int indid, uint32_t root, int minlen) {
                indexes.push_back(BuildRow(TableRow(
                    SysindexesColumns(),
                    {I32(t.objectId), I32(0), V(Pointer(t.firstPage)), I16(indid), V(Pointer(root)), I16(minlen),
                     I16(0), I16(1), I32(t.Pages()), I32(t.Pages() + 1), I32(t.Pages() + 1), V(Le64(rows)), I32(0),
                     U8(0), U8(0), I16(0), I16(0), U8(0), U8(0), I32(0), V(Pointer(t.iamPage)), I16(0), I16(0),
                     I32(0), Null(), V(Wide(t.name))})));
            };
            if (t.name == "ORDERS" && m_options.clusteredOrders) {
                index(1, 62, 20);
                index(2, 63, 14);
            } else {
                index(0, 0, 20);
            }
        }
        m_file.Set(11, DataPage(2, 11, 0, 0, FixedRowLength(SysindexesColumns()), indexes));
        m_file.Set(12, IndexPage(2, 12, {11}));
        std::vector<Bytes> columns;
        for (const UserTable& t : m_tables) {
            int offset = 4, variable = 0;
            for (size_t c = 0; c < t.columns.size(); ++c) {
                const TableColumn& tc = t.columns[c];
                int xoffset = 0;
                if (IsVariable(tc.column.type)) {
                    xoffset = -(++variable);
                } else {
                    xoffset = offset;
                    offset += StoredSize(tc.column);
                }
                std::vector<Value> v = {V(Wide(tc.column.name)), I32(t.objectId), U8((unsigned)tc.typeId),
                                        U8(c == 0 ? 1 : 0), I16(tc.typeId), I16(tc.bytes), U8((unsigned)tc.precision),
                                        U8((unsigned)tc.column.scale), I16((int)c + 1), I16(xoffset), U8(0), U8(0),
                                        I16(0), I32(0), I32(0), I16(0), I16((int)c + 1), Null(), I16(xoffset)};
                if (m_options.v2000) {
                    v.push_back(I32(0));
                    v.push_back(I32(0));
                }
                columns.push_back(BuildRow(TableRow(SyscolumnsColumns(m_options.v2000), v)));
            }
        }
        // A column row without a row offset is left out.
        std::vector<Value> stray = {V(Wide("STRAY")), I32(101), U8(TYPE_INT), U8(0), I16(TYPE_INT), I16(4),
                                    U8(10), U8(0), I16(9), I16(0), U8(0), U8(0), I16(0), I32(0), I32(0), I16(0),
                                    I16(9), Null(), I16(0)};
        if (m_options.v2000) {
            stray.push_back(I32(0));
            stray.push_back(I32(0));
        }
        columns.push_back(BuildRow(TableRow(SyscolumnsColumns(m_options.v2000), stray)));
        int fixed = FixedRowLength(SyscolumnsColumns(m_options.v2000));
        size_t half = columns.size() / 2;
        m_file.Set(13, DataPage(3, 13, 0, 14, fixed, std::vector<Bytes>(columns.begin(), columns.begin() + (long)half)));
        m_file.Set(14, DataPage(3, 14, 13, 0, fixed, std::vector<Bytes>(columns.begin() + (long)half, columns.end())));
        m_file.Set(15, IndexPage(3, 15, {13, 14}));
    }

    SqlDatabaseOptions m_options;
    std::vector<UserTable> m_tables;
    DatabaseFile m_file;
    uint32_t m_pageCount = 0;
};

} // namespace sqlpage
