// Tests only: a database file in the layout of SQL Server 2005 and later,
// built from the published page and system-table layouts. Pages carry their
// allocation unit (m_objId at 24, the 16-bit m_indexId at 6): the system
// tables sysallocunits (7), sysrowsets (5), sysschobjs (34) and syscolpars
// (41) with index id 0 and their object id, each with an index page above
// its data pages; user tables in allocation units of index id 256 whose
// m_objId values repeat the system tables' ids. sysallocunits maps each
// unit (auid = index id << 48 | m_objId << 16) to a rowset, sysrowsets each
// rowset to its table. The eleven tables have the names and row counts of
// the public Northwind sample, with a few of its columns each (ntext and
// image values on text pages, text with commas, quotes and line breaks).
#pragma once

#include "database/sqlserver/test/SqlServerDatabaseImage.h"

#include <cstring>
#include <string>
#include <vector>

namespace sqlpage {

struct UnitColumn {
    std::string name;
    int type;   // column type code
    int typeId; // system type
    int bytes;  // stored length (nchar: 2 per character)
    int precision;
};

struct UnitTable {
    std::string name;
    int objectId;
    uint32_t unit;     // m_objId of its pages (index id 256)
    int rows;
    bool clustered;    // a root index page above its data pages
    std::vector<UnitColumn> columns;
    std::vector<uint32_t> pages; // data pages, filled by the builder
    uint32_t iam = 0;
    uint32_t root = 0;
    std::vector<Column> Columns() const
    {
        std::vector<Column> c;
        for (const UnitColumn& u : columns)
            c.push_back({u.name, u.type, u.type == 32 || u.type == 33 || u.type == 3 ? u.bytes : u.precision});
        return c;
    }
};

class SqlAllocUnitDatabase {
public:
    static uint64_t UserUnitId(uint32_t unit) { return (256ull << 48) | ((uint64_t)unit << 16); }

    SqlAllocUnitDatabase()
    {
        auto col = [](const char* name, int type, int typeId, int bytes, int precision = 0) {
            return UnitColumn{name, type, typeId, bytes, precision};
        };
        auto table = [](const char* name, int objectId, uint32_t unit, int rows, bool clustered,
                        std::vector<UnitColumn> columns) {
            UnitTable t;
            t.name = name;
            t.objectId = objectId;
            t.unit = unit;
            t.rows = rows;
            t.clustered = clustered;
            t.columns = std::move(columns);
            return t;
        };
        m_tables = {
            table("Categories", 2073058421, 5, 8, false,
             {col("CategoryID", 11, 56, 4, 10), col("CategoryName", 33, 231, 30), col("Description", 37, 99, 16),
              col("Picture", 34, 34, 16)}),
            table("Customers", 2105058535, 7, 91, true,
             {col("CustomerID", 32, 239, 10), col("CompanyName", 33, 231, 80), col("ContactName", 33, 231, 60),
              col("City", 33, 231, 30)}),
            table("Employees", 5575058, 34, 9, true,
             {col("EmployeeID", 11, 56, 4, 10), col("LastName", 33, 231, 40), col("BirthDate", 24, 61, 8, 23),
              col("Notes", 37, 99, 16)}),
            table("EmployeeTerritories", 37575172, 41, 49, false,
             {col("EmployeeID", 11, 56, 4, 10), col("TerritoryID", 33, 231, 40)}),
            table("Order Details", 69575286, 6, 2155, true,
             {col("OrderID", 11, 56, 4, 10), col("ProductID", 11, 56, 4, 10), col("UnitPrice", 26, 60, 8, 19),
              col("Quantity", 10, 52, 2, 5), col("Discount", 16, 59, 4, 24)}),
            table("Orders", 117575457, 8, 830, true,
             {col("OrderID", 11, 56, 4, 10), col("CustomerID", 32, 239, 10), col("OrderDate", 24, 61, 8, 23),
              col("Freight", 26, 60, 8, 19), col("ShipName", 33, 231, 80)}),
            table("Products", 165575628, 9, 77, false,
             {col("ProductID", 11, 56, 4, 10), col("ProductName", 33, 231, 80), col("UnitsInStock", 10, 52, 2, 5),
              col("Discontinued", 31, 104, 1, 1)}),
            table("Region", 213575799, 10, 4, false, {col("RegionID", 11, 56, 4, 10), col("RegionDescription", 32, 239, 100)}),
            table("Shippers", 245575913, 11, 3, false,
             {col("ShipperID", 11, 56, 4, 10), col("CompanyName", 33, 231, 80), col("Phone", 33, 231, 48)}),
            table("Suppliers", 293576084, 12, 29, false,
             {col("SupplierID", 11, 56, 4, 10), col("CompanyName", 33, 231, 80), col("City", 33, 231, 30)}),
            table("Territories", 341576255, 13, 53, false,
             {col("TerritoryID", 33, 231, 40), col("TerritoryDescription", 32, 239, 100), col("RegionID", 11, 56, 4, 10)}),
        };
        Build();
    }

    const std::vector<UnitTable>& Tables() const { return m_tables; }
    const UnitTable& Table(const std::string& name) const
    {
        for (const UnitTable& t : m_tables)
            if (t.name == name)
                return t;
        return m_tables[0];
    }
    Bytes Image() const { return m_file.Image(); }
    uint32_t PageCount() const { return m_file.PageCount(); }

    // Texts of the values (also the expected CSV field before quoting).
    static std::string CompanyName(int r)
    {
        if (r == 0)
            return "Alfreds, \"Futterkiste\"\nBerlin";
        return "Company " + std::to_string(r);
    }
    static std::string DescriptionText(int r) { return "Description of category " + std::to_string(r) + ", \"fine\""; }
    static Bytes PictureBytes(int r) { return {0x15, 0x1C, 0x2F, 0x00, (uint8_t)r, 0x00, 0xFF}; }
    static std::string NotesText(int r) { return "Notes on employee " + std::to_string(r); }

    // Text pages: slot s of page kTextPage + s / 40.
    static const uint32_t kTextPage = 40;

private:
    static Bytes WidePadded(const std::string& s, int bytes)
    {
        Bytes b = Wide(s);
        while ((int)b.size() < bytes) {
            b.push_back(' ');
            b.push_back(0);
        }
        b.resize((size_t)bytes);
        return b;
    }

    Value ValueOf(const UnitTable& t, int r, int c)
    {
        const UnitColumn& u = t.columns[(size_t)c];
        if (u.type == 37 || u.type == 34) {
            // NULL on some rows; the others point to small roots on the text pages.
            if (t.name == "Categories" && u.type == 34 && r == 7)
                return Null();
            Bytes data = u.type == 34 ? PictureBytes(r)
                                      : Wide(t.name == "Employees" ? NotesText(r) : DescriptionText(r));
            uint32_t slot = (uint32_t)m_texts.size();
            m_texts.push_back(SmallRoot(data));
            return V(TextPointer(kTextPage + slot / 40, slot % 40));
        }
        if (u.name == "CompanyName")
            return V(Wide(CompanyName(r)));
        if (u.name == "ContactName" && r % 10 == 3)
            return Null();
        switch (u.type) {
        case 11:
            return I32(r + 1);
        case 10:
            return I16(r % 100);
        case 26:
            return V(Le64((uint64_t)(r * 1234 + 50000)));
        case 16: {
            float f = (float)(r % 4) / 4.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            return V(Le32(bits));
        }
        case 24:
            // One date past 9999-12-31 does not decode.
            if (t.name == "Orders" && r == 5)
                return V(DateTimeBytes(0, 0xFFFFFFFF));
            return V(DateTimeBytes((uint32_t)(r * 300), (uint32_t)(35000 + r)));
        case 31:
            return U8((unsigned)(r % 2));
        case 32:
            return V(WidePadded(u.name.substr(0, 3) + std::to_string(r), u.bytes));
        default:
            return V(Wide(u.name + " " + std::to_string(r)));
        }
    }

    Bytes UnitPage(const Page& p) const
    {
        Bytes b = BuildPage(p);
        b[7] = 1; // index id 256
        return b;
    }

    Bytes SystemPage(uint32_t id, uint32_t number, uint32_t previous, uint32_t next, const std::vector<Column>& columns,
                     const std::vector<Bytes>& rows) const
    {
        Page p;
        p.objectId = id;
        p.number = number;
        p.previous = previous;
        p.next = next;
        p.fixedRowLength = FixedRowLength(columns);
        p.rows = rows;
        return BuildPage(p);
    }

    // The system table's rows on data pages from first on, linked, with an index page after them.
    uint32_t PlaceSystemTable(uint32_t id, uint32_t first, const std::vector<Column>& columns,
                              const std::vector<Bytes>& rows, size_t perPage)
    {
        size_t pages = (rows.size() + perPage - 1) / perPage;
        Page index;
        index.type = 2;
        index.objectId = id;
        index.number = first + (uint32_t)pages;
        index.fixedRowLength = 7;
        for (size_t i = 0; i < pages; ++i) {
            uint32_t n = first + (uint32_t)i;
            std::vector<Bytes> part(rows.begin() + (long)(i * perPage),
                                    rows.begin() + (long)std::min(rows.size(), (i + 1) * perPage));
            m_file.Set(n, SystemPage(id, n, i ? n - 1 : 0, i + 1 < pages ? n + 1 : 0, columns, part));
            index.rows.push_back(IndexRow(n));
        }
        m_file.Set(index.number, BuildPage(index));
        return index.number + 1;
    }

    void PlaceUserTable(UnitTable& t, uint32_t& next)
    {
        std::vector<Column> columns = t.Columns();
        std::vector<std::vector<Bytes>> pages(1);
        size_t used = 0;
        for (int r = 0; r < t.rows; ++r) {
            std::vector<Value> values;
            for (size_t c = 0; c < columns.size(); ++c)
                values.push_back(ValueOf(t, r, (int)c));
            Bytes row = BuildRow(TableRow(columns, values));
            if (used + row.size() + 2 * (pages.back().size() + 1) > (size_t)kPageSize - 96 - 64) {
                pages.emplace_back();
                used = 0;
            }
            used += row.size();
            pages.back().push_back(row);
        }
        // Each table in extents of its own.
        next = (next + 7) / 8 * 8;
        for (size_t i = 0; i < pages.size(); ++i)
            t.pages.push_back(next + (uint32_t)i);
        for (size_t i = 0; i < pages.size(); ++i) {
            Page p;
            p.objectId = t.unit;
            p.number = t.pages[i];
            p.previous = i ? t.pages[i - 1] : 0;
            p.next = i + 1 < pages.size() ? t.pages[i + 1] : 0;
            p.fixedRowLength = FixedRowLength(columns);
            p.rows = pages[i];
            m_file.Set(p.number, UnitPage(p));
        }
        next += (uint32_t)pages.size();
        if (t.clustered) {
            Page root;
            root.type = 2;
            root.objectId = t.unit;
            root.number = t.root = next++;
            root.fixedRowLength = 1 + 4 + 6;
            for (uint32_t page : t.pages)
                root.rows.push_back(IndexRow(page, Le32(page)));
            m_file.Set(root.number, UnitPage(root));
        }
        next = (next + 7) / 8 * 8;
        std::vector<uint32_t> singles(t.pages.begin(), t.pages.begin() + (long)std::min<size_t>(t.pages.size(), 8));
        Bytes bitmap(64, 0);
        for (size_t i = 8; i < t.pages.size(); ++i)
            bitmap[t.pages[i] / 64] |= (uint8_t)(1 << (t.pages[i] % 64 / 8));
        Bytes iam = BuildIamPage(t.unit, t.iam, 0, singles, bitmap);
        iam[7] = 1;
        m_file.Set(t.iam, iam);
    }

    void Build()
    {
        Page header;
        header.type = 15;
        m_file.Set(0, BuildPage(header));
        Page boot;
        boot.type = 13;
        boot.number = 9;
        m_file.Set(9, BuildPage(boot));
        uint32_t next = 64;
        for (size_t i = 0; i < m_tables.size(); ++i) {
            m_tables[i].iam = 48 + (uint32_t)i;
            PlaceUserTable(m_tables[i], next);
        }
        for (size_t p = 0; p * 40 < m_texts.size(); ++p) {
            Page text;
            text.type = 3;
            text.objectId = 14;
            text.number = kTextPage + (uint32_t)p;
            text.rows.assign(m_texts.begin() + (long)(p * 40),
                             m_texts.begin() + (long)std::min(m_texts.size(), (p + 1) * 40));
            m_file.Set(text.number, UnitPage(text));
        }
        PlaceCatalog();
    }

    void PlaceCatalog()
    {
        std::vector<Bytes> objects, rowsets, units, columns;
        struct System {
            int id;
            const char* name;
        };
        // The system tables' own rows: units of index id 0, auid = id << 16.
        for (System s : {System{5, "sysrowsets"}, System{7, "sysallocunits"}, System{34, "sysschobjs"},
                         System{41, "syscolpars"}}) {
            objects.push_back(BuildRow(TableRow(SysschobjsColumns(), {I32(s.id), V(Wide(s.name)), I32(4), U8(1),
                                                                      I32(0), V(Text("S ")), I32(0), U8(1), I32(0),
                                                                      V(DateTimeBytes(0, 38000)),
                                                                      V(DateTimeBytes(0, 38000))})));
            uint64_t rowset = (1ull << 48) | ((uint64_t)s.id << 16);
            rowsets.push_back(BuildRow(TableRow(SysrowsetsColumns(), {V(Le64(rowset)), U8(1), I32(s.id), I32(1),
                                                                      I32(1), I32(0), I16(1), V(Le64(10))})));
            units.push_back(BuildRow(TableRow(SysallocunitsColumns(),
                                              {V(Le64((uint64_t)s.id << 16)), U8(1), V(Le64(rowset)), I32(0), I16(1),
                                               V(Pointer(0)), V(Pointer(0)), V(Pointer(0)), V(Le64(2)), V(Le64(1)),
                                               V(Le64(2))})));
        }
        uint64_t rowset = 72057594038321152ull;
        for (const UnitTable& t : m_tables) {
            objects.push_back(BuildRow(TableRow(SysschobjsColumns(), {I32(t.objectId), V(Wide(t.name)), I32(1), U8(1),
                                                                      I32(0), V(Text("U ")), I32(0), U8(1), I32(0),
                                                                      V(DateTimeBytes(0, 39000)),
                                                                      V(DateTimeBytes(0, 39001))})));
            // A nonclustered index's rowset before the table's own.
            if (t.name == "Orders")
                rowsets.push_back(BuildRow(TableRow(SysrowsetsColumns(),
                                                    {V(Le64(rowset++)), U8(1), I32(t.objectId), I32(2), I32(1), I32(0),
                                                     I16(1), V(Le64(5))})));
            uint64_t own = rowset++;
            rowsets.push_back(BuildRow(TableRow(SysrowsetsColumns(),
                                                {V(Le64(own)), U8(1), I32(t.objectId), I32(t.clustered ? 1 : 0), I32(1),
                                                 I32(0), I16(1), V(Le64((uint64_t)t.rows))})));
            uint64_t pages = t.pages.size();
            units.push_back(BuildRow(TableRow(
                SysallocunitsColumns(), {V(Le64(UserUnitId(t.unit))), U8(1), V(Le64(own)), I32(0), I16(1),
                                         V(Pointer(t.pages[0])), V(Pointer(t.root)), V(Pointer(t.iam)),
                                         V(Le64(pages + 1)), V(Le64(pages)), V(Le64(pages + 1))})));
            // Its text values' unit (type 2) is not the table's rows.
            units.push_back(BuildRow(TableRow(SysallocunitsColumns(),
                                              {V(Le64(UserUnitId(t.unit + 100))), U8(2), V(Le64(own)), I32(0), I16(1),
                                               V(Pointer(kTextPage)), V(Pointer(0)), V(Pointer(0)), V(Le64(1)),
                                               V(Le64(1)), V(Le64(1))})));
            for (size_t c = 0; c < t.columns.size(); ++c) {
                const UnitColumn& u = t.columns[c];
                columns.push_back(BuildRow(TableRow(
                    Columns2005(), {I32(t.objectId), I16(0), I32((int)c + 1), V(Wide(u.name)), U8((unsigned)u.typeId),
                                    I32(u.typeId), I16(u.bytes), U8((unsigned)u.precision), U8(0), I32(0),
                                    I32(c == 0 ? 0 : 1), I16(u.bytes), I32(0), I32(0), I32(0), Null()})));
            }
        }
        uint32_t page = 16;
        page = PlaceSystemTable(7, page, SysallocunitsColumns(), units, 12);
        page = PlaceSystemTable(5, page, SysrowsetsColumns(), rowsets, 40);
        page = PlaceSystemTable(34, page, SysschobjsColumns(), objects, 40);
        PlaceSystemTable(41, page, Columns2005(), columns, 30);
    }

    std::vector<UnitTable> m_tables;
    std::vector<Bytes> m_texts;
    DatabaseFile m_file;
};

} // namespace sqlpage
