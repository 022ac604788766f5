/*
 * Rebuilds the document's table definitions from DB2's own catalogue rows, read either from two
 * files of a folder or from two found objects. Both ways make an extractor with a fixed column
 * list, pass each record through TakeRow into the work lists, and end in PutDefinitions, which
 * sorts, builds and swaps. Tables must be read before columns, because a column row is kept only
 * if its table is already in the list. The page size comes from the global g_dbGeometry, which the
 * file path sets from the volume before it makes the extractor.
 */
#include "database/db2/Db2Catalog.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/db2/Db2Extractor.h"
#include "database/db2/Db2TypeNames.h"
#include "database/db2/Db2Values.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// One catalogue column in compact form; MakeList widens it to a CDbColumnDef, with 0 for the scale
// and the other arguments not held here.
struct ColumnRow {
    const char* name;
    int type;
    int length;
    int nullable;
};

// The order is fixed: values are fetched by position through the k constants below, so leaving out
// or moving an entry, even one that is not read, would shift FID and TID.
const ColumnRow kSysTables[] = {
    {"NAME", 3, 128, 0},          {"CREATOR", 3, 128, 0},       {"TYPE", 2, 1, 0},
    {"CTIME", 22, 10, 0},         {"REMARKS", 3, 254, 1},       {"PACKED_DESC", 28, 100, 1},
    {"VIEW_DESC", 28, 100, 1},    {"COLCOUNT", 10, 2, 0},       {"FID", 10, 2, 0},
    {"TID", 10, 2, 0},            {"CARD", 13, 8, 0},           {"NPAGES", 12, 4, 0},
    {"FPAGES", 12, 4, 0},         {"OVERFLOW", 12, 4, 0},       {"PARENTS", 10, 2, 1},
    {"CHILDREN", 10, 2, 1},       {"SELFREFS", 10, 2, 1},       {"KEYCOLUMNS", 10, 2, 1},
    {"KEYOBID", 10, 2, 1},        {"REL_DESC", 28, 100, 1},     {"BASE_NAME", 3, 128, 1},
    {"BASE_SCHEMA", 3, 128, 1},   {"TBSPACE", 3, 18, 1},        {"INDEX_TBSPACE", 3, 18, 1},
    {"LONG_TBSPACE", 3, 18, 1},   {"KEYUNIQUE", 10, 2, 0},      {"CHECKCOUNT", 10, 2, 0},
    {"CHECK_DESC", 28, 100, 1},   {"STATS_TIME", 22, 10, 1},    {"DEFINER", 3, 128, 0},
    {"TRIG_DESC", 28, 100, 1},    {"DATA_CAPTURE", 2, 1, 0},    {"STATUS", 2, 1, 0},
    {"CONST_CHECKED", 2, 32, 0},  {"PMAP_ID", 10, 2, 1},        {"LOG_ATTRIBUTE", 2, 1, 1},
    {"PCTFREE", 10, 2, 0},        {"ROWTYPESCHEMA", 3, 128, 1}, {"ROWTYPENAME", 3, 18, 1},
    {"APPEND_MODE", 2, 1, 0},     {"PARTITION_MODE", 2, 1, 0},  {"REFRESH", 2, 1, 0},
    {"REFRESH_TIME", 22, 10, 1},  {"LOCKSIZE", 2, 1, 0},        {"VOLATILE", 2, 1, 0},
    {"REMOTE_DESC", 28, 100, 1},
};

// Position matters here as well. The parser takes the type from TYPENAME and the length from
// LONGLENGTH, not from COLTYPE and LENGTH nearer the front.
const ColumnRow kSysColumns[] = {
    {"NAME", 3, 128, 0},          {"TBNAME", 3, 128, 0},          {"TBCREATOR", 3, 128, 0},
    {"REMARKS", 3, 254, 1},       {"COLTYPE", 2, 8, 0},           {"NULLS", 2, 1, 0},
    {"CODEPAGE", 10, 2, 0},       {"DBCSCODEPG", 10, 2, 0},       {"LENGTH", 10, 2, 0},
    {"SCALE", 10, 2, 0},          {"COLNO", 10, 2, 0},            {"COLCARD", 13, 8, 0},
    {"HIGH2KEY", 3, 254, 1},      {"LOW2KEY", 3, 254, 1},         {"AVGCOLLEN", 12, 4, 0},
    {"KEYSEQ", 10, 2, 1},         {"TYPENAME", 3, 18, 0},         {"TYPESCHEMA", 3, 128, 0},
    {"DEFAULT", 3, 254, 1},       {"LONGLENGTH", 12, 4, 0},       {"LOGGED", 2, 1, 0},
    {"COMPACT", 2, 1, 0},         {"NQUANTILES", 10, 2, 0},       {"NMOSTFREQ", 10, 2, 0},
    {"COMPOSITE_CODEPAGE", 10, 2, 0}, {"PARTKEYSEQ", 10, 2, 1},   {"SOURCE_TABSCHEMA", 3, 128, 1},
    {"SOURCE_TABNAME", 3, 128, 1}, {"HIDDEN", 2, 1, 0},           {"GENERATED", 2, 1, 0},
    {"INLINE_LENGTH", 12, 4, 0},  {"NUMNULLS", 13, 8, 0},         {"DATAMODEL", 12, 4, 0},
    {"SUB_COUNT", 10, 2, 0},      {"SUB_DELIM_LENGTH", 10, 2, 0}, {"IDENTITY", 2, 1, 0},
};

// N is deduced from the array, so the list length follows the rows without a separate count.
template <size_t N> std::vector<CDbColumnDef> MakeList(const ColumnRow (&rows)[N])
{
    std::vector<CDbColumnDef> list;
    for (const ColumnRow& r : rows) {
        CDbColumnDef c;
        c.Set(r.name, r.type, r.length, 0, r.nullable, 0, 0);
        list.push_back(c);
    }
    return list;
}

const std::vector<CDbColumnDef> g_sysTables = MakeList(kSysTables);
const std::vector<CDbColumnDef> g_sysColumns = MakeList(kSysColumns);

// Zero-based positions in the two lists. kName serves both; kType, kFid and kTid belong to
// kSysTables and the rest to kSysColumns, which is why kTid and kScale can both be 9.
const int kName = 0, kTbName = 1, kType = 2, kNulls = 5, kFid = 8, kTid = 9, kScale = 9, kColno = 10,
          kTypeName = 16, kLongLength = 19;

// Emptied before the fetch, so a failed read leaves an empty string, and terminated in the last
// byte after it, so callers can use the string functions. size must be at least 1.
bool ReadText(CDb2Extractor& x, int column, char* out, int size)
{
    out[0] = 0;
    if (!x.GetColumnText(column, out, size))
        return false;
    out[size - 1] = 0;
    return true;
}

// The leading digits of a column's text.
bool ReadNumber(CDb2Extractor& x, int column, int* value)
{
    char text[DB2_VALUE_TEXT + 8];
    if (!ReadText(x, column, text, sizeof text))
        return false;
    long n = 0;
    // The loop stops once n reaches 100000000, so the result is at most 999999999 and fits an int.
    // Text that does not start with a digit gives 0 and still counts as read; false means only
    // that the column had no text to give.
    for (const char* p = text; isdigit((unsigned char)*p) && n < 100000000; ++p)
        n = n * 10 + (*p - '0');
    *value = (int)n;
    return true;
}

// Filled over two passes, tables then columns, and handed to PutDefinitions when both are done.
struct CatalogLists {
    std::vector<Db2CatalogTable> tables;
    std::vector<Db2CatalogColumn> columns;
};

std::unique_ptr<CDb2Extractor> MakeCatalogExtractor(CCorvessaDoc& document, CDiskVolume* volume, bool tables)
{
    // The column pointer given to the extractor points into a global list, which outlives it. The
    // page size and byte order are those in force at this call, so the geometry has to be set
    // first.
    const std::vector<CDbColumnDef>& list = tables ? g_sysTables : g_sysColumns;
    return std::make_unique<CDb2Extractor>(volume, tables ? "syscat.tables" : "syscat.COLUMNS", list.data(),
                                           (int)list.size(), (int)list.size(), (int)document.m_dbByteOrder,
                                           (int)g_dbGeometry.pageSize, "\r\n");
}

// The extractor's current record into the work lists.
void TakeRow(CDb2Extractor& x, bool tables, std::vector<Db2CatalogTable>& tableList,
             std::vector<Db2CatalogColumn>& columnList)
{
    // An empty list of existing definitions: a full rebuild replaces the old ones, so their keys
    // must not keep a table out. Repeats within the new rows are still dropped.
    static const CDbTableList none;
    if (tables)
        ParseDb2SysTablesRow(none, x, tableList);
    else
        ParseDb2SysColumnsRow(x, tableList, columnList);
}

// The definitions made of the lists replace the document's.
int PutDefinitions(CatalogLists& lists)
{
    // MakeDb2TableDefs keeps the order it is given, so sorting first is what puts the tables in
    // name order and each table's columns in COLNO order.
    SortDb2CatalogTables(lists.tables);
    SortDb2CatalogColumns(lists.columns);
    CDbTableList made;
    // Everything is built in a local list, so a failure or an empty result returns 0 with the
    // document's definitions untouched. After the swap the local list holds the old ones.
    if (!MakeDb2TableDefs(lists.tables, lists.columns, made) || made.GetCount() == 0)
        return 0;
    made.m_engineType = DB_ENGINE_DB2;
    GetDbTableList().Swap(made);
    return 1;
}

// Reads a table file of the folder through the volume, from its start.
bool ReadCatalogFile(CCorvessaDoc& document, CDiskVolume* volume, const std::string& path, bool tables,
                     CatalogLists& lists)
{
    // A missing path or a directory is turned down before the volume is touched.
    DWORD attributes = GetFileAttributes(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The caller passes the same volume object for both files, so its state is reset before each
    // opening.
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), SOURCE_FLAT_FILE))
        return false;
    bool ok = ReadDb2CatalogVolume(document, volume, tables, lists.tables, lists.columns);
    // Closed whether or not the read succeeded, which leaves the volume free for the next file.
    volume->Close();
    return ok;
}

} // namespace

const std::vector<CDbColumnDef>& GetDb2SysTablesColumns()
{
    return g_sysTables;
}

const std::vector<CDbColumnDef>& GetDb2SysColumnsColumns()
{
    return g_sysColumns;
}

int ParseDb2SysTablesRow(const CDbTableList& defined, CDb2Extractor& x, std::vector<Db2CatalogTable>& tables)
{
    Db2CatalogTable t;
    char type[8];
    // Only rows whose TYPE starts with 'T' are kept. A value that can't be read drops the whole
    // row, so no table enters the list with half its keys.
    if (!ReadText(x, kName, t.name, sizeof t.name) || !ReadText(x, kType, type, sizeof type) || type[0] != 'T' ||
        !ReadNumber(x, kFid, &t.fid) || !ReadNumber(x, kTid, &t.tid))
        return 1;
    // A table is identified by TID and FID together: TID 2 with FID 4 and TID 2 with FID 5 are two
    // tables, while a second row with the same pair is ignored and the first stays.
    for (const Db2CatalogTable& e : tables)
        if (e.tid == t.tid && e.fid == t.fid)
            return 1;
    if (defined.FindByKeys(t.tid, t.fid) >= 0)
        return 1;
    tables.push_back(t);
    return 1;
}

int ParseDb2SysColumnsRow(CDb2Extractor& x, const std::vector<Db2CatalogTable>& tables,
                          std::vector<Db2CatalogColumn>& columns)
{
    Db2CatalogColumn c;
    char table[DB2_CATALOG_NAME], nulls[8], typeName[DB2_CATALOG_NAME];
    if (!ReadText(x, kName, c.name, sizeof c.name) || !ReadText(x, kTbName, table, sizeof table))
        return 1;
    // The owner is the first table with that name. Columns of anything the table pass left out,
    // such as rows of another TYPE, find no owner and are skipped.
    const Db2CatalogTable* owner = nullptr;
    for (const Db2CatalogTable& t : tables)
        if (std::strcmp(t.name, table) == 0) {
            owner = &t;
            break;
        }
    if (!owner)
        return 1;
    // Both arrays are DB2_CATALOG_NAME bytes, so the whole array can be copied, terminator
    // included.
    std::memcpy(c.table, owner->name, sizeof c.table);
    if (!ReadText(x, kNulls, nulls, sizeof nulls) || !ReadNumber(x, kScale, &c.scale) ||
        !ReadNumber(x, kColno, &c.colno) || !ReadText(x, kTypeName, typeName, sizeof typeName) ||
        !ReadNumber(x, kLongLength, &c.length))
        return 1;
    c.nullable = nulls[0] == 'Y' ? 1 : 0;
    c.typeCode = DbTypeCodeFromName(typeName);
    // A repeated COLNO within one table is ignored; otherwise a row found twice would add a second
    // column to the definition.
    for (const Db2CatalogColumn& e : columns)
        if (e.colno == c.colno && std::strcmp(e.table, c.table) == 0)
            return 1;
    columns.push_back(c);
    return 1;
}

void SortDb2CatalogTables(std::vector<Db2CatalogTable>& tables)
{
    // Names decide first, then TID, then FID, so tables sharing a name still get a fixed order
    // that does not depend on where their rows were found.
    std::stable_sort(tables.begin(), tables.end(), [](const Db2CatalogTable& a, const Db2CatalogTable& b) {
        int n = std::strcmp(a.name, b.name);
        if (n != 0)
            return n < 0;
        if (a.tid != b.tid)
            return (unsigned)a.tid < (unsigned)b.tid;
        return (unsigned)a.fid < (unsigned)b.fid;
    });
}

void SortDb2CatalogColumns(std::vector<Db2CatalogColumn>& columns)
{
    std::stable_sort(columns.begin(), columns.end(), [](const Db2CatalogColumn& a, const Db2CatalogColumn& b) {
        int n = std::strcmp(a.table, b.table);
        // COLNO counts only within one table name, which keeps each table's columns together.
        return n != 0 ? n < 0 : a.colno < b.colno;
    });
}

bool MakeDb2TableDefs(const std::vector<Db2CatalogTable>& tables, const std::vector<Db2CatalogColumn>& columns,
                      CDbTableList& out)
{
    // Columns are joined to tables by name, going through the whole column list for each table. A
    // table without columns still gets a definition. On false, out may already hold earlier
    // tables, so the caller has to discard it.
    for (const Db2CatalogTable& t : tables) {
        auto def = std::make_unique<CDbTableDef>();
        std::snprintf(def->name, sizeof def->name, "%s", t.name);
        def->objectKey2 = t.tid;
        def->objectId = t.fid;
        for (const Db2CatalogColumn& c : columns) {
            if (std::strcmp(c.table, t.name) != 0)
                continue;
            CDbColumnDef column;
            std::snprintf(column.name, sizeof column.name, "%s", c.name);
            column.typeCode = c.typeCode;
            column.length = c.length;
            column.scale = c.scale;
            column.nullable = c.nullable;
            if (!def->AddColumn(column))
                return false;
        }
        // Until release() the unique_ptr frees the definition on an early return; from here the
        // pointer is handed to the list.
        if (!out.Add(def.release()))
            return false;
    }
    return true;
}

bool ReadDb2CatalogVolume(CCorvessaDoc& document, CDiskVolume* volume, bool tables,
                          std::vector<Db2CatalogTable>& tableList, std::vector<Db2CatalogColumn>& columnList)
{
    // Must come before MakeCatalogExtractor, which reads the page size from the geometry set here.
    SetDbEnginePageSize(DB_ENGINE_DB2, volume->m_sectorSize);
    if (!IsDbGeometryUsable())
        return false;
    std::unique_ptr<CDb2Extractor> x = MakeCatalogExtractor(document, volume, tables);
    if (!x->StartFileScan(0))
        return false;
    // A successful StartFileScan already stands on the first record, so the row is taken before
    // moving on; a plain while loop would lose it.
    do {
        TakeRow(*x, tables, tableList, columnList);
    } while (x->MoveNextInFile());
    x->EndFileScan();
    return true;
}

int ReadDb2CatalogFiles(CCorvessaDoc& document, const char* folder)
{
    if (!folder)
        return 0;
    CDiskVolume* volume = document.CreateDiskVolume();
    if (!volume)
        return 0;
    // 'D:\cat' and 'D:\cat\' both lead to 'D:\cat\SQL00002.DAT'.
    std::string base = std::string(folder) + (EndsWithBackslash(folder) ? "" : "\\");
    CatalogLists lists;
    int result = 0;
    // The && keeps the needed order and skips the column file when the table file fails. Either
    // failure leaves result at 0 and still reaches DeleteDiskVolume.
    if (ReadCatalogFile(document, volume, base + "SQL00002.DAT", true, lists) &&
        ReadCatalogFile(document, volume, base + "SQL00003.DAT", false, lists))
        result = PutDefinitions(lists);
    document.DeleteDiskVolume(volume);
    return result;
}

int ReadDb2CatalogObjects(CCorvessaDoc& document, CDiskVolume* volume)
{
    if (!volume)
        return 0;
    CatalogLists lists;
    // true must come first: the column pass looks up its owners in the tables gathered by the
    // first pass. If either object can't be opened, the function returns before PutDefinitions and
    // changes nothing.
    for (bool tables : {true, false}) {
        CFileRecord record;
        if (!MakeDbObjectRecord(tables ? DB2_SYSTABLES_OBJECT : DB2_SYSCOLUMNS_OBJECT, &record))
            return 0;
        std::unique_ptr<CDb2Extractor> x = MakeCatalogExtractor(document, volume, tables);
        if (!x->OpenExtractorOutput(&record, nullptr, nullptr, DB_OUTPUT_SQLLOADER))
            return 0;
        for (ULONGLONG r = 0; r < x->GetRecordCount(); ++r) {
            // A failed seek ends this object's pass but keeps the rows taken so far, so
            // definitions can still be made from part of the catalogue.
            if (!x->SeekRecord(r))
                break;
            TakeRow(*x, tables, lists.tables, lists.columns);
        }
        x->Close();
    }
    return PutDefinitions(lists);
}
