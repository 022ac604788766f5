// A DB2 table-space folder made by the tests (no DB2 data file is at hand):
// the catalogue's table files SQL00002.DAT (SYSTABLES rows, object key 3 =
// 5) and SQL00003.DAT (SYSCOLUMNS rows, key 3 = 6) and the table files of
// user tables, each page keyed (key 1, key 2 = TID, key 3 = FID). The
// catalogue column lists are copied here from the layout tables, not taken
// from the reader. The expected CSV of each table comes from the cells'
// own texts.
#pragma once

#include "database/db2/test/Db2Bench.h"

#include <map>
#include <string>
#include <vector>

namespace db2page {

// One line of a catalogue layout. It has no scale, since neither list holds a DECIMAL column;
// ListDefinition passes 0 for it.
struct ListColumn {
    const char* name;
    int type;
    int length;
    int nullable;
};

// The order of the entries is the layout itself: BuildRow lays the fields out one after another,
// so a missing or swapped entry moves the columns behind it. NAME and CREATOR take a 4-byte
// descriptor each, which puts TYPE at 8 and CTIME at 9 of the fixed part. A nullable entry adds
// one byte for its indicator.
inline const std::vector<ListColumn>& SysTablesList()
{
    static const std::vector<ListColumn> list = {
        {"NAME", 3, 128, 0},         {"CREATOR", 3, 128, 0},      {"TYPE", 2, 1, 0},
        {"CTIME", 22, 10, 0},        {"REMARKS", 3, 254, 1},      {"PACKED_DESC", 28, 100, 1},
        {"VIEW_DESC", 28, 100, 1},   {"COLCOUNT", 10, 2, 0},      {"FID", 10, 2, 0},
        {"TID", 10, 2, 0},           {"CARD", 13, 8, 0},          {"NPAGES", 12, 4, 0},
        {"FPAGES", 12, 4, 0},        {"OVERFLOW", 12, 4, 0},      {"PARENTS", 10, 2, 1},
        {"CHILDREN", 10, 2, 1},      {"SELFREFS", 10, 2, 1},      {"KEYCOLUMNS", 10, 2, 1},
        {"KEYOBID", 10, 2, 1},       {"REL_DESC", 28, 100, 1},    {"BASE_NAME", 3, 128, 1},
        {"BASE_SCHEMA", 3, 128, 1},  {"TBSPACE", 3, 18, 1},       {"INDEX_TBSPACE", 3, 18, 1},
        {"LONG_TBSPACE", 3, 18, 1},  {"KEYUNIQUE", 10, 2, 0},     {"CHECKCOUNT", 10, 2, 0},
        {"CHECK_DESC", 28, 100, 1},  {"STATS_TIME", 22, 10, 1},   {"DEFINER", 3, 128, 0},
        {"TRIG_DESC", 28, 100, 1},   {"DATA_CAPTURE", 2, 1, 0},   {"STATUS", 2, 1, 0},
        {"CONST_CHECKED", 2, 32, 0}, {"PMAP_ID", 10, 2, 1},       {"LOG_ATTRIBUTE", 2, 1, 1},
        {"PCTFREE", 10, 2, 0},       {"ROWTYPESCHEMA", 3, 128, 1}, {"ROWTYPENAME", 3, 18, 1},
        {"APPEND_MODE", 2, 1, 0},    {"PARTITION_MODE", 2, 1, 0}, {"REFRESH", 2, 1, 0},
        {"REFRESH_TIME", 22, 10, 1}, {"LOCKSIZE", 2, 1, 0},       {"VOLATILE", 2, 1, 0},
        {"REMOTE_DESC", 28, 100, 1}};
    return list;
}

// Position matters here as in SysTablesList. The names matter too: SysColumnsRow finds its columns
// by these exact spellings, and a key that matches no entry is silently left out of the row.
inline const std::vector<ListColumn>& SysColumnsList()
{
    static const std::vector<ListColumn> list = {
        {"NAME", 3, 128, 0},           {"TBNAME", 3, 128, 0},          {"TBCREATOR", 3, 128, 0},
        {"REMARKS", 3, 254, 1},        {"COLTYPE", 2, 8, 0},           {"NULLS", 2, 1, 0},
        {"CODEPAGE", 10, 2, 0},        {"DBCSCODEPG", 10, 2, 0},       {"LENGTH", 10, 2, 0},
        {"SCALE", 10, 2, 0},           {"COLNO", 10, 2, 0},            {"COLCARD", 13, 8, 0},
        {"HIGH2KEY", 3, 254, 1},       {"LOW2KEY", 3, 254, 1},         {"AVGCOLLEN", 12, 4, 0},
        {"KEYSEQ", 10, 2, 1},          {"TYPENAME", 3, 18, 0},         {"TYPESCHEMA", 3, 128, 0},
        {"DEFAULT", 3, 254, 1},        {"LONGLENGTH", 12, 4, 0},       {"LOGGED", 2, 1, 0},
        {"COMPACT", 2, 1, 0},          {"NQUANTILES", 10, 2, 0},       {"NMOSTFREQ", 10, 2, 0},
        {"COMPOSITE_CODEPAGE", 10, 2, 0}, {"PARTKEYSEQ", 10, 2, 1},    {"SOURCE_TABSCHEMA", 3, 128, 1},
        {"SOURCE_TABNAME", 3, 128, 1}, {"HIDDEN", 2, 1, 0},            {"GENERATED", 2, 1, 0},
        {"INLINE_LENGTH", 12, 4, 0},   {"NUMNULLS", 13, 8, 0},         {"DATAMODEL", 12, 4, 0},
        {"SUB_COUNT", 10, 2, 0},       {"SUB_DELIM_LENGTH", 10, 2, 0}, {"IDENTITY", 2, 1, 0}};
    return list;
}

// Turns a list into the definition that BuildRow needs, so the field widths and the cells made by
// CatalogCells come from the same list and cannot differ in number or order.
inline CDbTableDef ListDefinition(const char* name, const std::vector<ListColumn>& list)
{
    std::vector<ColumnShape> columns;
    for (const ListColumn& c : list)
        columns.push_back({c.name, c.type, c.length, 0, c.nullable});
    return MakeDefinition(name, columns);
}

// Cells of a catalogue row: the named values, every other column NULL
// when it may be, else a plain value of its type.
inline std::vector<Cell> CatalogCells(const std::vector<ListColumn>& list, const std::map<std::string, Cell>& named,
                                      int order)
{
    std::vector<Cell> cells;
    for (const ListColumn& c : list) {
        // A named cell wins over the NULL and the filler below, and it is taken as it is, so its
        // maker has to give it the right type and byte order.
        auto it = named.find(c.name);
        if (it != named.end()) {
            cells.push_back(it->second);
            continue;
        }
        // The test for NULL comes before the switch, so the fillers are used just for columns that
        // cannot be NULL.
        if (c.nullable) {
            cells.push_back(Null());
            continue;
        }
        switch (c.type) {
        case 3:
            cells.push_back(Text("SYSIBM"));
            break;
        case 2:
            // One letter is enough for any width, as BuildRow pads character fields with blanks.
            cells.push_back(Text("N"));
            break;
        case 10:
            cells.push_back(SmallInt(0, order));
            break;
        case 12:
            cells.push_back(Integer(0, order));
            break;
        case 13:
            cells.push_back(BigInt(0, order));
            break;
        case 22:
            cells.push_back(Timestamp(2024, 1, 31, 13, 5, 9, 0));
            break;
        default:
            // Not reached with the two lists above: their one type without a case, 28, is nullable
            // wherever it occurs. A new list with a required column of another type would get a
            // zero-filled field without an indicator.
            cells.push_back(Null());
            break;
        }
    }
    return cells;
}

// Filled by position as name, type, FID, TID. Note that FID comes first here, while Shape takes
// the TID before the FID.
struct TableEntry {
    std::string name;
    std::string type = "T";
    int fid = 2;
    int tid = 0;
};

// One SYSCOLUMNS row in short form, filled by position. The column number is given and not derived
// from the place in the list, which lets rows be stored in any order and lets two rows claim the
// same number.
struct ColumnEntry {
    std::string table;
    std::string name;
    int colno = 0;
    std::string typeName;
    int length = 0;
    int scale = 0;
    bool nullable = false;
};

inline Bytes SysTablesRow(const TableEntry& t, int order)
{
    // Built on the first call and then shared; it does not depend on the byte order, which only
    // enters with the cells and BuildRow.
    static const CDbTableDef def = ListDefinition("SYSTABLES", SysTablesList());
    return BuildRow(def,
                    CatalogCells(SysTablesList(),
                                 {{"NAME", Text(t.name)},
                                  {"TYPE", Text(t.type)},
                                  {"FID", SmallInt(t.fid, order)},
                                  {"TID", SmallInt(t.tid, order)}},
                                 order),
                    order);
}

inline Bytes SysColumnsRow(const ColumnEntry& c, int order)
{
    // Shared between calls like the definition in SysTablesRow. The type is given through TYPENAME
    // alone; COLTYPE keeps the filler "N", so a reader that took the type from COLTYPE would fail
    // on these rows. The length goes out twice, in the 16-bit LENGTH and the 32-bit LONGLENGTH;
    // the largest one used, 32700, still fits the smaller field.
    static const CDbTableDef def = ListDefinition("SYSCOLUMNS", SysColumnsList());
    return BuildRow(def,
                    CatalogCells(SysColumnsList(),
                                 {{"NAME", Text(c.name)},
                                  {"TBNAME", Text(c.table)},
                                  {"NULLS", Text(c.nullable ? "Y" : "N")},
                                  {"LENGTH", SmallInt(c.length, order)},
                                  {"SCALE", SmallInt(c.scale, order)},
                                  {"COLNO", SmallInt(c.colno, order)},
                                  {"TYPENAME", Text(c.typeName)},
                                  {"LONGLENGTH", Integer(c.length, order)}},
                                 order),
                    order);
}

// A user table: its definition, keys and rows.
struct UserTable {
    std::string name;
    // With tid and fid this makes up the page key. Two entries may share a name, TID and FID and
    // differ in this key alone, as the two EMPLOYEE parts do.
    int key1 = 3;
    int tid = 0;
    int fid = 2;
    CDbTableDef def;
    std::vector<std::vector<Cell>> rows;
    // The name of the file in the folder. It is the key in Files, so two tables with the same file
    // name would leave just the later one.
    std::string file;

    // Builds the expected CSV from the cells' texts without touching the row bytes, so it can be
    // held against what a reader makes of the pages. A header of column names comes first, and
    // each line ends in CR LF.
    std::string Csv() const
    {
        std::string out;
        for (int c = 0; c < def.GetColumnCount(); ++c)
            out += std::string(c ? "," : "") + def.GetColumn(c)->name;
        out += "\r\n";
        for (const std::vector<Cell>& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                const Cell& cell = row[c];
                out += c ? "," : "";
                // A NULL leaves nothing between its commas, unlike an empty text, which would give
                // two quotes. Quotes inside a text are not doubled; the values made here contain
                // none.
                if (!cell.null)
                    out += cell.quoted ? "\"" + cell.text + "\"" : cell.text;
            }
            out += "\r\n";
        }
        return out;
    }
};

class Db2Database {
public:
    // Fills the user tables first and the catalogue rows after them, since the column rows are
    // read off the tables' definitions. The byte order has to be known here, because the integer
    // cells are stored in it already.
    explicit Db2Database(int order = 1) : m_order(order)
    {
        UserTable employee;
        employee.name = "EMPLOYEE";
        employee.tid = 4;
        employee.file = "SQL00004.DAT";
        employee.def = MakeDefinition("EMPLOYEE", {{"EMPNO", 2, 6, 0, 0},
                                                   {"FIRSTNME", 3, 12, 0, 0},
                                                   {"SALARY", 18, 9, 2, 1},
                                                   {"HIREDATE", 20, 4, 0, 0},
                                                   {"BONUS", 12, 4, 0, 1},
                                                   {"EDLEVEL", 10, 2, 0, 0}});
        // Enough rows to need several pages. NULLs fall at different steps, SALARY at 3, 10, 17
        // and BONUS at 0, 5, 10, so row 10 has both. Row 1 has the unscaled salary 1000137, shown
        // as 10001.37. Days stop at 28, which is valid in every month. EMPNO fills its six
        // characters exactly, because Csv does not add the blanks that pad a shorter CHAR value.
        for (int r = 0; r < 300; ++r) {
            employee.rows.push_back({Text(Digits(r, 6)), Text("name" + std::to_string(r)),
                                     r % 7 == 3 ? Null() : Decimal(1000000 + 137 * r, 9, 2),
                                     Date(1990 + r % 30, 1 + r % 12, 1 + r % 28),
                                     r % 5 == 0 ? Null() : Integer(r * 10, order), SmallInt(12 + r % 9, order)});
        }
        // Stores a copy; the local employee stays in use for the second part and for the column
        // rows below.
        m_tables.push_back(employee);
        // A second part of the employee table space: other first key.
        UserTable part = employee;
        // The name, TID, FID and definition stay those of EMPLOYEE, so the first key is what tells
        // these pages from the others.
        part.key1 = 7;
        part.file = "SQL00104.DAT";
        part.rows.clear();
        for (int r = 0; r < 20; ++r)
            part.rows.push_back({Text("P" + Digits(r, 5)), Text("part" + std::to_string(r)), Decimal(50000 + r, 9, 2),
                                 Date(2001, 2, 3), Integer(r, order), SmallInt(r, order)});
        m_tables.push_back(part);
        UserTable department;
        department.name = "DEPARTMENT";
        department.tid = 5;
        department.file = "SQL00005.DAT";
        department.def = MakeDefinition("DEPARTMENT", {{"DEPTNO", 2, 3, 0, 0},
                                                       {"DEPTNAME", 3, 36, 0, 0},
                                                       {"MGRNO", 2, 6, 0, 1},
                                                       {"CREATED", 22, 10, 0, 0}});
        // The codes again fill their CHAR columns: "D" and two digits make 3, and MGRNO has 6. The
        // microseconds grow by 1000 a row, so row 5 shows 2020-06-10-08.05.07.005000 and tests the
        // leading zeros of the fraction.
        for (int r = 0; r < 40; ++r)
            department.rows.push_back({Text("D" + Digits(r, 2)), Text("department of things " + std::to_string(r)),
                                       r % 4 == 1 ? Null() : Text(Digits(r * 3, 6)),
                                       Timestamp(2020, 1 + r % 12, 10, 8, r % 60, 7, 1000 * r)});
        m_tables.push_back(department);

        // Besides the two real tables there is a view, a second name for EMPLOYEE's TID 4 and FID
        // 2 that has no column rows, and a table, NOTES, whose TID 9 has no file in the folder.
        m_systables = {{"EMPLOYEE", "T", 2, 4},     {"DEPARTMENT", "T", 2, 5}, {"STAFFVIEW", "V", 2, 6},
                       {"EMPCOPY", "T", 2, 4},      {"NOTES", "T", 2, 9}};
        // Columns given out of COLNO order, a duplicate and one of no kept table.
        const char* employeeTypes[] = {"CHARACTER", "VARCHAR", "DECIMAL", "DATE", "integer", "SMALLINT"};
        // Runs from the last column to the first while each row keeps its true number, so a reader
        // has to sort by COLNO. The type names are matched to the columns by index, and one is in
        // lower case.
        for (int c = employee.def.GetColumnCount() - 1; c >= 0; --c) {
            const CDbColumnDef* d = employee.def.GetColumn(c);
            m_syscolumns.push_back({"EMPLOYEE", d->name, c, employeeTypes[c], d->length, d->scale, d->nullable != 0});
        }
        // Claims number 2, which belongs to SALARY, and is stored after SALARY's own row.
        m_syscolumns.push_back({"EMPLOYEE", "DUPLICATE", 2, "INTEGER", 4, 0, false});
        const char* departmentTypes[] = {"CHARACTER", "VARCHAR", "CHARACTER", "TIMESTAMP"};
        for (int c = 0; c < department.def.GetColumnCount(); ++c) {
            const CDbColumnDef* d = department.def.GetColumn(c);
            m_syscolumns.push_back(
                {"DEPARTMENT", d->name, c, departmentTypes[c], d->length, d->scale, d->nullable != 0});
        }
        m_syscolumns.push_back({"STAFFVIEW", "X", 0, "INTEGER", 4, 0, false});
        m_syscolumns.push_back({"NOTES", "BODY", 0, "LONG VARCHAR", 32700, 0, true});
    }

    int Order() const { return m_order; }
    const std::vector<UserTable>& Tables() const { return m_tables; }
    // Gives the first table of that name, so "EMPLOYEE" means the part with first key 3 and not
    // the one with 7. An unknown name gives the first table of all. The reference points into this
    // object and must not outlive it.
    const UserTable& Table(const std::string& name) const
    {
        for (const UserTable& t : m_tables)
            if (t.name == name)
                return t;
        return m_tables.front();
    }

    // Sets the byte order and the three keys; the rest keeps PageShape's defaults, which are
    // 8192-byte pages without sector marks.
    PageShape Shape(int key1, int tid, int fid) const
    {
        PageShape shape;
        shape.order = m_order;
        shape.key1 = (DWORD)key1;
        shape.key2 = (DWORD)tid;
        shape.key3 = (WORD)fid;
        return shape;
    }

    Bytes SysTablesFile() const
    {
        std::vector<Bytes> rows;
        for (const TableEntry& t : m_systables)
            rows.push_back(SysTablesRow(t, m_order));
        // The catalogue pages use first key 0, TID 2 and FID 5; SYSCOLUMNS differs in both TID and
        // FID, with 3 and 6. The user tables use FID 2, so no key is shared with them.
        return TableFile(Shape(0, 2, 5), rows);
    }
    Bytes SysColumnsFile() const
    {
        std::vector<Bytes> rows;
        for (const ColumnEntry& c : m_syscolumns)
            rows.push_back(SysColumnsRow(c, m_order));
        return TableFile(Shape(0, 3, 6), rows);
    }
    // Encodes the same cells that Csv prints, which ties the pages to the expected text. The file
    // is built anew on each call.
    Bytes TableFileOf(const UserTable& t) const
    {
        std::vector<Bytes> rows;
        for (const std::vector<Cell>& row : t.rows)
            rows.push_back(BuildRow(t.def, row, m_order));
        return TableFile(Shape(t.key1, t.tid, t.fid), rows);
    }
    // Builds the whole file to count its pages. The division is exact, as TableFile writes full
    // pages; 8192 has to agree with PageShape's page size.
    int Pages(const UserTable& t) const { return (int)(TableFileOf(t).size() / 8192); }
    // Every file of the folder by name.
    std::map<std::string, Bytes> Files() const
    {
        // The map sorts by name, which fixes the order of the files in FlatImage: SQL00002, 3, 4,
        // 5 and then SQL00104.
        std::map<std::string, Bytes> files = {{"SQL00002.DAT", SysTablesFile()}, {"SQL00003.DAT", SysColumnsFile()}};
        for (const UserTable& t : m_tables)
            files[t.file] = TableFileOf(t);
        return files;
    }
    // The files one after another, each at an odd sector behind some
    // sectors of filler; the sector of each file.
    Bytes FlatImage(std::map<std::string, size_t>* sectors = nullptr) const
    {
        Bytes image;
        // The gaps are 3, 2, 4, 6 and 8 sectors. The first file thus starts at sector 3, and as a
        // page is 16 sectors and the later gaps are even, each start stays odd. An odd gap later
        // on would break this.
        int gap = 3;
        for (const auto& [name, bytes] : Files()) {
            image.insert(image.end(), (size_t)gap * 512, (BYTE)0xE5);
            // Taken after the filler and before the file's bytes, so the number is that of the
            // file's first page.
            if (sectors)
                (*sectors)[name] = image.size() / 512;
            image.insert(image.end(), bytes.begin(), bytes.end());
            gap = gap == 3 ? 2 : gap + 2;
        }
        // Zeros behind the last file, so the image goes on after the last page and its end is not
        // a page's end.
        image.insert(image.end(), 7 * 512, 0);
        return image;
    }

private:
    int m_order;
    // The source of both the table files and the expected CSV texts; the catalogue rows below are
    // kept apart so that they can disagree with it on purpose.
    std::vector<UserTable> m_tables;
    std::vector<TableEntry> m_systables;
    std::vector<ColumnEntry> m_syscolumns;
};

} // namespace db2page
