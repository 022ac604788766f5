/*
 * Builds the shared table list from the catalogue partitions of the databases named in the root
 * information. ScanInformixCatalog walks the database entries: ReadInformixSystables gives the
 * tables, the row named syscolumns gives the partition for ReadInformixSyscolumns, and
 * MakeInformixColumnDef turns that partition's rows into column definitions. Both readers decode
 * rows with fixed column lists, whose positions serve as column numbers. GetInformixRootInfo must
 * already hold the database entries, and it receives the partition numbers last tried. New tables
 * gather in a local list that is swapped in at the end.
 */
#include "database/informix/InformixCatalog.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/DbValueHelpers.h"
#include "database/informix/InformixExtractor.h"
#include "database/informix/InformixRootInfo.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct ColumnShape {
    const char* name;
    int type;
    int length;
};

std::vector<CDbColumnDef> MakeList(std::initializer_list<ColumnShape> shapes)
{
    std::vector<CDbColumnDef> list;
    for (const ColumnShape& s : shapes) {
        CDbColumnDef c;
        c.Set(s.name, s.type, s.length, 0, 0, 0, 0);
        list.push_back(c);
    }
    return list;
}

// Numbers come as decimal text. Only a column that gives no text is a failure; text without digits
// counts as 0.
bool ReadNumber(CInformixExtractor& x, int column, long long* value)
{
    char text[64];
    if (!x.GetColumnText(column, text, sizeof text))
        return false;
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return true;
}

// Cuts the text to limit characters, drops trailing blanks and copies it. out must have room for
// limit + 1 bytes, as a 64-byte name has for a limit of 63.
bool ReadName(CInformixExtractor& x, int column, char* out, int limit)
{
    char text[256];
    if (!x.GetColumnText(column, text, sizeof text))
        return false;
    text[std::min(limit, (int)sizeof text - 1)] = 0;
    TrimTrailingBlanks(text, limit);
    std::snprintf(out, (size_t)limit + 1, "%s", text);
    return true;
}

// The current page size of the geometry, for extractors on a volume of their own.
int PageSize()
{
    return (int)g_dbGeometry.pageSize;
}

} // namespace

const std::vector<CDbColumnDef>& GetInformixSystablesColumns()
{
    // Positions matter: ReadInformixSystables asks for columns 0, 1, 2, 3, 7 and 10 by number, so
    // an entry added or moved here shifts what it reads.
    static const std::vector<CDbColumnDef> list = MakeList({
        {"tabname", 33, 128}, {"owner", 32, 32},    {"partnum", 12, 10},  {"tabid", 43, 10},
        {"rowsize", 10, 5},   {"ncols", 10, 5},     {"nindexes", 10, 5},  {"nrows", 12, 10},
        {"created", 20, 7},   {"version", 12, 10},  {"tabtype", 32, 1},   {"locklevel", 32, 1},
        {"npused", 12, 10},   {"fextsize", 12, 10}, {"nextsize", 12, 10}, {"flags", 10, 5},
        {"site", 33, 128},    {"dbname", 33, 128},  {"type_xid", 12, 10}, {"am_id", 12, 10},
    });
    return list;
}

const std::vector<CDbColumnDef>& GetInformixSyscolumnsColumns()
{
    static const std::vector<CDbColumnDef> list = MakeList({
        {"colname", 33, 128},
        {"tabid", 12, 10},
        {"colno", 10, 5},
        {"coltype", 10, 5},
        {"collength", 10, 5},
        {"colmin", 12, 10},
        {"colmax", 12, 10},
        {"extended_id", 12, 10},
    });
    return list;
}

const std::vector<CDbColumnDef>& GetInformixTblspaceExtentColumns()
{
    static const std::vector<CDbColumnDef> list = MakeList({
        {"te_partnum", 12, 10},
        {"te_extnum", 10, 5},
        {"te_physaddr", 12, 10},
        {"te_size", 12, 10},
        {"te_pagenum", 12, 10},
    });
    return list;
}

int InformixTypeToCode(int coltype)
{
    // Bits above the low byte are ignored: 261 is 0x105, so it maps like 5 to 18. Unlisted values
    // such as 9 give 0.
    switch (coltype & 0xFF) {
    case 0: return 1;
    case 1: return 10;
    case 2: return 12;
    case 3: return 14;
    case 4: return 42;
    case 5: return 18;
    case 6: return 43;
    case 7: return 20;
    case 8: return 26;
    case 10: return 24;
    case 11: return 40;
    case 12: return 35;
    case 13: return 3;
    case 15: return 32;
    case 16: return 33;
    case 17: return 41;
    case 18: return 44;
    case 40: return 46;
    case 41: return 45;
    default: return 0;
    }
}

bool InformixLengthIsPacked(int typeCode)
{
    return typeCode == 14 || typeCode == 18 || typeCode == 26 || typeCode == 42;
}

bool ReadInformixSystables(CDiskVolume* volume, int byteOrder, int partnum, std::vector<InformixCatalogTable>& out)
{
    const std::vector<CDbColumnDef>& list = GetInformixSystablesColumns();
    CInformixExtractor x(volume, "systables", list.data(), (int)list.size(), (int)list.size(), byteOrder, PageSize(),
                         "\r\n");
    // out is cleared only after the partition opens, so a false return leaves the caller's list as
    // it was.
    if (!x.OpenPartition(partnum))
        return false;
    out.clear();
    do {
        char tabtype[8];
        if (!x.GetColumnText(10, tabtype, sizeof tabtype))
            break;
        // In a do loop, continue goes on to the condition, so a row of another type is passed over
        // and the walk still moves to the next row.
        if (tabtype[0] != 'T')
            continue;
        InformixCatalogTable t;
        char owner[40];
        long long tabid = 0, part = 0, rows = 0;
        // A field that cannot be read ends the walk, and the rows gathered so far are still
        // returned with true.
        if (!ReadName(x, 0, t.name, 129) || !ReadName(x, 1, owner, 32) || !ReadNumber(x, 3, &tabid) ||
            !ReadNumber(x, 2, &part) || !ReadNumber(x, 7, &rows))
            break;
        t.tabid = (DWORD)tabid;
        t.partnum = (int)part;
        // A negative count would become huge as an unsigned value, so it is stored as 0.
        t.rows = rows > 0 ? (ULONGLONG)rows : 0;
        // The first row with a given tabid or name wins; a later one that repeats either is
        // dropped.
        bool known = std::any_of(out.begin(), out.end(), [&](const InformixCatalogTable& o) {
            return o.tabid == t.tabid || std::strcmp(o.name, t.name) == 0;
        });
        if (!known)
            out.push_back(t);
    } while (x.MoveNextInPartition());
    x.ClosePartition();
    std::sort(out.begin(), out.end(), [](const InformixCatalogTable& a, const InformixCatalogTable& b) {
        int c = std::strcmp(a.name, b.name);
        return c != 0 ? c < 0 : a.tabid < b.tabid;
    });
    return true;
}

bool ReadInformixSyscolumns(CDiskVolume* volume, int byteOrder, int partnum,
                            std::vector<InformixCatalogColumn>& out)
{
    const std::vector<CDbColumnDef>& list = GetInformixSyscolumnsColumns();
    CInformixExtractor x(volume, "syscolumns", list.data(), (int)list.size(), (int)list.size(), byteOrder,
                         PageSize(), "\r\n");
    if (!x.OpenPartition(partnum))
        return false;
    out.clear();
    do {
        InformixCatalogColumn c;
        long long tabid = 0, colno = 0, coltype = 0, collength = 0;
        if (!ReadName(x, 0, c.name, 63) || !ReadNumber(x, 1, &tabid) || !ReadNumber(x, 2, &colno) ||
            !ReadNumber(x, 3, &coltype) || !ReadNumber(x, 4, &collength))
            break;
        c.tabid = (DWORD)tabid;
        c.colno = (int)colno;
        // Keeps 16 bits, so a negative number in the text turns into its unsigned form: -1 becomes
        // 65535.
        c.coltype = (int)coltype & 0xFFFF;
        c.collength = (int)collength & 0xFFFF;
        bool known = std::any_of(out.begin(), out.end(), [&](const InformixCatalogColumn& o) {
            return o.tabid == c.tabid && o.colno == c.colno;
        });
        if (c.tabid != 0 && !known)
            out.push_back(c);
    } while (x.MoveNextInPartition());
    x.ClosePartition();
    // ScanInformixCatalog adds columns in the order found here, so this sort is what puts each
    // table's columns in colno order.
    std::stable_sort(out.begin(), out.end(), [](const InformixCatalogColumn& a, const InformixCatalogColumn& b) {
        return a.tabid != b.tabid ? a.tabid < b.tabid : a.colno < b.colno;
    });
    return true;
}

CDbColumnDef MakeInformixColumnDef(const InformixCatalogColumn& column)
{
    int type = InformixTypeToCode(column.coltype);
    int length = column.collength, scale = 0;
    // A packed length is split: 0x0A02 gives length 10 and scale 2. For other types collength is
    // the length as it stands.
    if (InformixLengthIsPacked(type)) {
        length = (column.collength >> 8) & 0xFF;
        scale = column.collength & 0xFF;
    }
    CDbColumnDef d;
    d.Set(column.name, type, length, scale, 0, 0, 0);
    return d;
}

int ScanInformixCatalog(CCorvessaDoc& document, const char* path, int)
{
    CInformixRootInfo& info = GetInformixRootInfo();
    if (info.databases.empty())
        return 0;
    CInformixSourceVolume source(document, path);
    CDiskVolume* volume = source.Get();
    if (!volume)
        return 0;
    // Set before an extractor is built, since the readers take their page size from g_dbGeometry
    // through PageSize().
    SetDbEnginePageSize(DB_ENGINE_INFORMIX, volume->m_sectorSize);
    int order = GetInformixDocumentByteOrder(document);
    CDbTableList made;
    int databasesRead = 0;
    for (const InformixDatabaseEntry& database : info.databases) {
        std::vector<InformixCatalogTable> tables;
        info.systablesPartition = (int)database.partnum;
        if (!ReadInformixSystables(volume, order, info.systablesPartition, tables))
            continue;
        // systables lists syscolumns like other tables, and that row is where its partition number
        // comes from. Without it the database is skipped and not counted.
        auto syscolumns = std::find_if(tables.begin(), tables.end(), [](const InformixCatalogTable& t) {
            return std::strcmp(t.name, "syscolumns") == 0;
        });
        if (syscolumns == tables.end())
            continue;
        info.syscolumnsPartition = syscolumns->partnum;
        std::vector<InformixCatalogColumn> columns;
        if (!ReadInformixSyscolumns(volume, order, info.syscolumnsPartition, columns))
            continue;
        for (const InformixCatalogTable& t : tables) {
            auto def = std::make_unique<CDbTableDef>();
            std::snprintf(def->name, sizeof def->name, "%s", t.name);
            // A name an earlier database gave: this database's name in front.
            if (made.FindByName(def->name) >= 0) {
                // With customer already taken, the customer of a database sales becomes
                // sales.customer. The result is cut to fit def->name with its ending zero; if that
                // name is taken too, the table is left out.
                std::string prefixed = std::string(database.name) + "." + t.name;
                prefixed.resize(std::min(prefixed.size(), sizeof def->name - 1));
                std::memcpy(def->name, prefixed.c_str(), prefixed.size() + 1);
            }
            if (made.FindByName(def->name) >= 0)
                continue;
            def->objectId = (int)t.tabid;
            def->engineValue1 = t.partnum;
            def->catalogRows = t.rows;
            // A table without matching rows is still added, with no columns.
            for (const InformixCatalogColumn& c : columns)
                if (c.tabid == t.tabid)
                    def->AddColumn(MakeInformixColumnDef(c));
            // Ownership passes to made here. A refused table ends the whole scan, and the tables
            // collected so far are dropped.
            if (!made.Add(def.release()))
                return 0;
        }
        ++databasesRead;
    }
    if (databasesRead == 0)
        return 0;
    // Each return of 0 comes before this point, so the shared list changes only here, once the new
    // one is complete.
    made.m_engineType = DB_ENGINE_INFORMIX;
    GetDbTableList().Swap(made);
    return 1;
}
