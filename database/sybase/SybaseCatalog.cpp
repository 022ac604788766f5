/*
 * Rebuilds the table and column definitions of a Sybase database from its system tables, read
 * straight from the pages of a volume. PrepareSybaseScan fixes page size, byte order, base offset
 * and version, then runs the scan, which marks the pages of objects 1 to 3 in a shared page table
 * and reads sysobjects, sysindexes, systabstats and syscolumns in that order. Each row reader
 * fills a common state that later readers look up, so the order matters. Pages lose their mark as
 * they are read, and the marks left over start further chains. The document's table list is
 * replaced only once a complete new one exists.
 */
#include "database/sybase/SybaseCatalog.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/sybase/SybaseExtractor.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// One byte per page number: the system object (1 to 3) whose page it is, or 0 for none or already
// read. It is shared by the scan and the row readers, so only one scan can run at a time.
BYTE g_pageTable[SYBASE_CATALOG_PAGES];

const int kTextSize = 512;

bool ReadText(CSybaseExtractor& x, int column, char* out, int size)
{
    return x.GetColumnText(column, out, size) != 0;
}

// Parses the column's text as a double, so integers beyond 2^53 may lose their last digits. Empty
// or non-numeric text gives false and leaves the output untouched.
bool ReadNumber(CSybaseExtractor& x, int column, long long* value)
{
    char text[kTextSize];
    if (!ReadText(x, column, text, sizeof text) || !text[0])
        return false;
    char* end = nullptr;
    double d = std::strtod(text, &end);
    if (end == text)
        return false;
    *value = d >= 9.2e18 ? (long long)9.2e18 : d <= -9.2e18 ? (long long)-9.2e18 : (long long)d;
    return true;
}

bool ReadInt(CSybaseExtractor& x, int column, int* value)
{
    long long v = 0;
    if (!ReadNumber(x, column, &v))
        return false;
    *value = (int)v;
    return true;
}

// Cuts longer names to SYBASE_NAME_LENGTH characters; the target needs one byte more for the
// terminator.
void CopyName(char* out, const char* text)
{
    std::snprintf(out, SYBASE_NAME_LENGTH + 1, "%s", text);
}

// Ids 16777217 to 16777315 fold to their low byte, 1 to 99: 16777219 becomes 3. Other ids pass
// unchanged.
int ReduceObjectId(int id)
{
    return id > 16777216 && id < 16777316 ? (id & 0xFF) : id;
}

using RowReader = std::function<int(CSybaseExtractor&)>;

// Reads the rows of one page chain from its first page; false when the
// first page does not open.
bool WalkChain(CSybaseExtractor& x, DWORD page, ULONGLONG base, const RowReader& reader)
{
    // The mark goes before the open, so a page that fails to open is not offered again by
    // FindNextCatalogPage.
    ReleaseCatalogPage(page);
    if (!x.OpenCatalogPage(page, base))
        return false;
    do {
        // Pages reached through the chain lose their mark too, or they would later be started as
        // chains of their own.
        ReleaseCatalogPage(x.GetPageNumber());
        // A reader returning 0 ends this chain only, and the walk still counts as a success. Pages
        // not yet reached keep their marks and are picked up by WalkSystemTable.
        if (!reader(x))
            break;
    } while (x.NextCatalogRecord());
    x.Close();
    return true;
}

// Every chain of a system table: from its first page, then from each page
// the table still marks. False when the first page did not open.
bool WalkSystemTable(CSybaseExtractor& x, int first, int object, ULONGLONG base, const RowReader& reader)
{
    // A first page of 0 means that no chain start was found; the walk then relies on the marked
    // pages alone.
    if (first > 0 && !WalkChain(x, (DWORD)first, base, reader))
        return false;
    // Ends because WalkChain clears the mark of the page it is given, even when the open fails, so
    // each round leaves at least one mark fewer. Failures of these later chains are ignored.
    for (int guard = 0; guard < SYBASE_CATALOG_PAGES; ++guard) {
        int page = FindNextCatalogPage(object);
        if (page < 0)
            break;
        WalkChain(x, (DWORD)page, base, reader);
    }
    return true;
}

// The records of the found object of a system table's id, until one fails.
void ReadFoundObject(CSybaseExtractor& x, int objectId, const RowReader& reader)
{
    // Uses the same readers as the page walk, so rows may come a second time; the readers skip or
    // overwrite what they already hold. Nothing is reported when the object is absent or cannot be
    // opened.
    CDbObjectPagesArray& found = GetDbNormalObjects();
    if (!found.Find(objectId, 0))
        return;
    CFileRecord record;
    if (!MakeDbObjectRecord(objectId, &record) || !x.OpenExtractorOutput(&record, nullptr, nullptr, DB_OUTPUT_CSV))
        return;
    for (ULONGLONG r = 0; r < x.GetRecordCount(); ++r)
        if (!x.SeekRecord(r) || !reader(x))
            break;
    x.Close();
}

struct Lists {
    SybaseCatalogList objects, indexes, stats, columns;
};

// A negative version takes the newest lists. Version 2 differs from versions 0 and 1 only in its
// object and column lists.
Lists ChooseLists(int version)
{
    if (IsSybaseNewLayout(version) || version < 0)
        return {SYB_LIST_O3, SYB_LIST_I3, SYB_LIST_T3, SYB_LIST_C3};
    if (version == 2)
        return {SYB_LIST_O2, SYB_LIST_I1, SYB_LIST_T1, SYB_LIST_C2};
    return {SYB_LIST_O1, SYB_LIST_I1, SYB_LIST_T1, SYB_LIST_C1};
}

CDbColumnDef MakeColumnDef(const SybaseCatalogColumn& c, int tableId)
{
    CDbColumnDef d;
    // The user type decides and the storage type is asked only when it is unknown: user type 100
    // with storage type 0x38 gives 11. If neither is known, the type stays 0.
    int type = MapSybaseUserType(c.userType);
    if (type == 0)
        type = MapSybaseStorageType(c.storageType);
    // Decimals take their size from the precision.
    bool decimal = type == 17 || type == 18 || type == 19;
    // A decimal with precision 10 and length 6 is passed as 10; with precision 0 the length
    // stands. Status bit 0 turns the flag after the scale to 0. Only the low 16 bits of the table
    // id are kept.
    d.Set(c.name, type, decimal && c.precision > 0 ? c.precision : c.length, c.scale, (c.status & 1) ? 0 : 1,
          (short)(tableId & 0xFFFF), (short)c.offset);
    return d;
}

} // namespace

// ---- type maps ----

int MapSybaseUserType(int userType)
{
    switch (userType) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 47;
    case 4: return 38;
    case 5: return 9;
    case 6: return 10;
    case 7: return 11;
    case 8: return 14;
    case 10: return 19;
    case 11: return 26;
    case 12: return 24;
    case 16: return 31;
    case 18: return 39;
    case 19: return 35;
    case 20: return 34;
    case 21: return 25;
    case 22: return 23;
    case 23: return 16;
    case 24: return 32;
    case 25: return 33;
    case 26: return 18;
    case 80: return 22;
    default: return 0;
    }
}

// Fallback for user types that MapSybaseUserType does not know. Codes 22, 32, 33 and 39 come from
// that map alone, so a column resolved here never gets them.
int MapSybaseStorageType(int storageType)
{
    switch (storageType) {
    case 0x22: return 34;
    case 0x23: return 35;
    case 0x25: return 38;
    case 0x27: return 3;
    case 0x2D: return 47;
    case 0x2F: return 1;
    case 0x30: return 9;
    case 0x32: return 31;
    case 0x34: return 10;
    case 0x37: return 18;
    case 0x38: return 11;
    case 0x3A: return 23;
    case 0x3B: return 16;
    case 0x3C: return 26;
    case 0x3D: return 24;
    case 0x3E: return 14;
    case 0x3F: return 19;
    case 0x7A: return 25;
    default: return 0;
    }
}

// ---- the page table ----

void ReleaseCatalogPage(DWORD pageNumber)
{
    if (pageNumber < (DWORD)SYBASE_CATALOG_PAGES)
        g_pageTable[pageNumber] = 0;
}

// Gives the lowest page still marked, or -1. The object must not be 0, since that would match
// released pages.
int FindNextCatalogPage(int object)
{
    for (int n = 0; n < SYBASE_CATALOG_PAGES; ++n)
        if (g_pageTable[n] == object)
            return n;
    return -1;
}

// Page numbers beyond the table can carry no mark and so count as released.
bool IsCatalogPageReleased(DWORD pageNumber)
{
    return pageNumber >= (DWORD)SYBASE_CATALOG_PAGES || g_pageTable[pageNumber] == 0;
}

// Reads the first sector of each page and marks those that pass the header tests. Needs the page
// geometry, the base offset and the document's byte order set beforehand. The outputs may be null
// and are left unset when the volume or geometry is unusable.
int FindSybaseCatalogPages(CCorvessaDoc& document, CDiskVolume* volume, int* sysobjects, int* sysindexes,
                           int* syscolumns)
{
    int found[4] = {};
    // Marks from an earlier scan are dropped here, which is what allows a second attempt with
    // another version.
    std::memset(g_pageTable, 0, sizeof g_pageTable);
    if (!volume || !IsDbGeometryUsable())
        return 0;
    int order = document.m_dbScanByteOrder == 2 ? 2 : 1;
    WORD sectorSize = volume->m_sectorSize ? volume->m_sectorSize : 512;
    ULONGLONG spp = g_dbGeometry.sectorsPerPage;
    ULONGLONG first = GetSybaseBaseOffset() / sectorSize;
    ULONGLONG total = volume->GetTotalSectors();
    // Whole pages after the base offset, capped at the table size; this also keeps every index
    // into g_pageTable in range.
    ULONGLONG pages = total > first ? std::min<ULONGLONG>(SYBASE_CATALOG_PAGES, (total - first) / spp) : 0;
    std::vector<BYTE> sector(sectorSize);
    auto word = [&](int at) { return OrderWord(order, (WORD)(sector[(size_t)at] | sector[(size_t)at + 1] << 8)); };
    auto dword = [&](int at) {
        return OrderDword(order, (DWORD)sector[(size_t)at] | (DWORD)sector[(size_t)at + 1] << 8 |
                                     (DWORD)sector[(size_t)at + 2] << 16 | (DWORD)sector[(size_t)at + 3] << 24);
    };
    for (ULONGLONG n = 0; n < pages; ++n) {
        // With 4 sectors per page, page 10 is read at sector first + 40. A failed read ends the
        // search but keeps the marks made so far.
        if (volume->ReadSectors(sector.data(), first + n * spp, 1) != 1)
            break;
        int object = (int)dword(12);
        if (sector[23] != 0 || (word(28) & 1) == 0 || object < 1 || object > 3)
            continue;
        g_pageTable[n] = (BYTE)object;
        // The first page of a chain; page 0 counts as none.
        if (dword(8) == 0 && n > 0 && found[object] == 0)
            found[object] = (int)n;
    }
    if (sysobjects)
        *sysobjects = found[1];
    if (sysindexes)
        *sysindexes = found[2];
    if (syscolumns)
        *syscolumns = found[3];
    // A missing syscolumns start is tolerated, because its marked pages can still be walked; the
    // other two are required.
    return found[1] && found[2] ? 1 : 0;
}

// ---- lookups and orders ----

int FindCatalogTable(const std::vector<SybaseCatalogTable>& tables, int objectId)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].objectId == objectId)
            return (int)i;
    return -1;
}

bool HasCatalogColumn(const std::vector<SybaseCatalogColumn>& columns, int objectId, int columnId)
{
    for (const SybaseCatalogColumn& c : columns)
        if (c.objectId == objectId && c.columnId == columnId)
            return true;
    return false;
}

// Orders by name in byte order, with the object id breaking ties so that equal names keep a fixed
// order.
bool CompareCatalogTables(const SybaseCatalogTable& a, const SybaseCatalogTable& b)
{
    int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.objectId < b.objectId;
}

bool CompareCatalogColumns(const SybaseCatalogColumn& a, const SybaseCatalogColumn& b)
{
    return a.objectId != b.objectId ? a.objectId < b.objectId : a.columnId < b.columnId;
}

// ---- row readers ----

int ReadSysobjectsRow(CSybaseExtractor& x, SybaseCatalogState& state, const CDbTableList& defined)
{
    ReleaseCatalogPage(x.GetPageNumber());
    char type[kTextSize], name[kTextSize];
    if (!ReadText(x, 3, type, sizeof type))
        return 0;
    // Rows of other object types are skipped with 1, which carries on; 0 is kept for columns that
    // cannot be read.
    if (type[0] != 'U' && type[0] != 'S')
        return 1;
    int id = 0;
    if (!ReadText(x, 0, name, sizeof name) || !ReadInt(x, 1, &id))
        return 0;
    // The first row of an id wins, whether it came from a chain or from the found object.
    if (FindCatalogTable(state.tables, id) >= 0 || defined.FindByObjectId(id) >= 0)
        return 1;
    SybaseCatalogTable t;
    CopyName(t.name, name);
    t.objectId = id;
    state.tables.push_back(t);
    return 1;
}

int ReadSysindexesRow(CSybaseExtractor& x, SybaseCatalogState& state)
{
    ReleaseCatalogPage(x.GetPageNumber());
    int id = 0, indid = 0, first = 0, minlen = 0;
    if (!ReadInt(x, 1, &id))
        return 0;
    int t = FindCatalogTable(state.tables, id);
    // Needs the tables from sysobjects. Once a table has a nonzero first page, later rows for it
    // are ignored.
    if (t < 0 || state.tables[(size_t)t].firstPage != 0)
        return 1;
    if (!ReadInt(x, 2, &indid))
        return 0;
    if (indid != 0 && indid != 1)
        return 1;
    bool newer = state.newLists;
    char name[kTextSize];
    // The newer list holds both values one column further on.
    if (!ReadInt(x, newer ? 9 : 8, &first) || !ReadInt(x, newer ? 16 : 15, &minlen) ||
        !ReadText(x, 0, name, sizeof name))
        return 0;
    SybaseCatalogTable& table = state.tables[(size_t)t];
    table.firstPage = first;
    table.minLength = minlen;
    // Stays in place for tables that get no systabstats row.
    table.pageCount = -16;
    // This first page is the only way the scan learns where systabstats lies, so sysindexes has to
    // be read before it.
    if (std::strcmp(name, "systabstats") == 0 && state.systabstatsPage == 0)
        state.systabstatsPage = first;
    return 1;
}

int ReadSystabstatsRow(CSybaseExtractor& x, SybaseCatalogState& state)
{
    ReleaseCatalogPage(x.GetPageNumber());
    int id = 0, indid = 0, pages = 0;
    long long rows = 0;
    if (!ReadInt(x, 1, &id))
        return 0;
    int t = FindCatalogTable(state.tables, id);
    if (t < 0)
        return 1;
    if (!ReadInt(x, 0, &indid))
        return 0;
    if (indid != 0 && indid != 1)
        return 1;
    if (!ReadInt(x, 5, &pages) || !ReadNumber(x, 6, &rows))
        return 0;
    // Unlike the sysindexes reader, a later matching row overwrites an earlier one. Negative row
    // counts become 0.
    state.tables[(size_t)t].pageCount = pages;
    state.tables[(size_t)t].rowCount = rows > 0 ? (ULONGLONG)rows : 0;
    return 1;
}

int ReadSyscolumnsRow(CSybaseExtractor& x, SybaseCatalogState& state)
{
    ReleaseCatalogPage(x.GetPageNumber());
    SybaseCatalogColumn c;
    char name[kTextSize];
    if (!ReadInt(x, 0, &c.objectId) || !ReadInt(x, 2, &c.columnId) || !ReadInt(x, 3, &c.status) ||
        !ReadInt(x, 4, &c.storageType) || !ReadInt(x, 5, &c.length) || !ReadInt(x, 6, &c.offset) ||
        !ReadInt(x, 7, &c.userType) || !ReadText(x, 10, name, sizeof name))
        return 0;
    // Reduced before the duplicate check and storage, so that the id can match the table ids from
    // sysobjects.
    c.objectId = ReduceObjectId(c.objectId);
    CopyName(c.name, name);
    // Precision and scale are optional: a column that cannot be read counts as 0 and does not end
    // the chain.
    if (!ReadInt(x, 12, &c.precision))
        c.precision = 0;
    if (!ReadInt(x, 13, &c.scale))
        c.scale = 0;
    // Columns with offset 0 are left out, and of rows with the same table and column id the first
    // is kept.
    if (c.offset != 0 && !HasCatalogColumn(state.columns, c.objectId, c.columnId))
        state.columns.push_back(c);
    return 1;
}

// ---- the rebuild ----

int ScanSybaseCatalogVersion(CCorvessaDoc& document, CDiskVolume* volume, int version)
{
    int objects = 0, indexes = 0, columns = 0;
    if (!FindSybaseCatalogPages(document, volume, &objects, &indexes, &columns))
        return 0;
    Lists lists = ChooseLists(version);
    SybaseCatalogState state;
    state.newLists = lists.objects == SYB_LIST_O3;
    ULONGLONG base = GetSybaseBaseOffset();
    int order = (int)document.m_dbScanByteOrder, size = (int)g_dbGeometry.pageSize;
    // Each pass reads under its own copy of the list (the extractor keeps row layouts in it).
    auto pass = [&](SybaseCatalogList list, const char* name, int lessRequired, int first, int object,
                    bool foundObject, const RowReader& reader) {
        // Declared before the extractor, which works on this memory, and so destroyed after it.
        std::vector<CDbColumnDef> copy = GetSybaseCatalogColumns(list);
        int count = (int)copy.size();
        CSybaseExtractor x(volume, name, copy.data(), count, count - lessRequired, order, size, "\r\n");
        x.SetEngineVersion(version);
        x.SetBaseOffset(base);
        bool opened = WalkSystemTable(x, first, object, base, reader);
        if (opened && foundObject)
            ReadFoundObject(x, object, reader);
        return opened;
    };
    // An empty list, so ReadSysobjectsRow rejects only duplicates within this scan.
    CDbTableList none;
    if (!pass(lists.objects, "sysobjects", 0, objects, 1, true,
              [&](CSybaseExtractor& x) { return ReadSysobjectsRow(x, state, none); }))
        return 0;
    std::sort(state.tables.begin(), state.tables.end(), CompareCatalogTables);
    if (state.tables.empty())
        return 0;
    if (!pass(lists.indexes, "sysindexes", 1, indexes, 2, true,
              [&](CSybaseExtractor& x) { return ReadSysindexesRow(x, state); }))
        return 0;
    // Optional: without these rows the tables keep the page count of -16. The sysindexes walk has
    // already used up the marks of object 2, so this normally reads just the one chain.
    if (state.systabstatsPage > 0)
        pass(lists.stats, "systabstats", 1, state.systabstatsPage, 2, false,
             [&](CSybaseExtractor& x) { return ReadSystabstatsRow(x, state); });
    if (!pass(lists.columns, "syscolumns", 0, columns, 3, true,
              [&](CSybaseExtractor& x) { return ReadSyscolumnsRow(x, state); }))
        return 0;
    std::sort(state.columns.begin(), state.columns.end(), CompareCatalogColumns);
    if (state.columns.empty())
        return 0;
    // Definitions are made in a list of their own; the document's list is
    // replaced only now.
    CDbTableList made;
    for (const SybaseCatalogTable& t : state.tables) {
        auto def = std::make_unique<CDbTableDef>();
        std::snprintf(def->name, sizeof def->name, "%s", t.name);
        def->objectId = t.objectId;
        def->engineValue1 = t.firstPage;
        def->engineValue5 = t.minLength;
        def->engineValue9 = t.pageCount;
        def->catalogRows = t.rowCount;
        // The columns are sorted by table and column id, so each definition receives its own in
        // column order.
        for (const SybaseCatalogColumn& c : state.columns)
            if (c.objectId == t.objectId)
                def->AddColumn(MakeColumnDef(c, t.objectId));
        if (!made.Add(def.release()))
            return 0;
    }
    made.m_engineType = DB_ENGINE_SYBASE;
    made.m_engineVersion = version;
    GetDbTableList().Swap(made);
    document.m_dbEngineVersion = (DWORD)version;
    return 1;
}

int ScanSybaseCatalog(CCorvessaDoc& document, CDiskVolume* volume)
{
    return ScanSybaseCatalogVersion(document, volume, (int)document.m_dbSybaseVersion);
}

SybaseScanSetup PrepareSybaseScan(CCorvessaDoc& document, CDiskVolume* volume)
{
    SybaseScanSetup setup;
    WORD sectorSize = volume && volume->m_sectorSize ? volume->m_sectorSize : 512;
    SybaseGeometry found;
    setup.geometry = DetectSybaseGeometry(volume, &found) != 0;
    bool automatic = document.m_dbSybaseVersion == SYBASE_VERSION_AUTOMATIC;
    // Page size, base offset and byte order must be in place before the catalog scan, which reads
    // them from shared state and the document. Without a detected geometry the default page size,
    // byte order 1 and offset 0 apply.
    SetDbPageSize(setup.geometry ? (ULONGLONG)found.pageSize : (ULONGLONG)SYBASE_DEFAULT_PAGE_SIZE, sectorSize);
    setup.byteOrder = setup.geometry ? found.byteOrder : 1;
    setup.baseOffset = setup.geometry ? found.baseOffset : 0;
    // A version chosen by the user overrides the detected one; automatic without a geometry falls
    // back to 0.
    setup.version = automatic ? (setup.geometry ? found.version : 0) : (int)document.m_dbSybaseVersion;
    SetSybaseBaseOffset(setup.baseOffset);
    document.m_dbScanByteOrder = (DWORD)setup.byteOrder;
    document.m_dbByteOrder = (DWORD)setup.byteOrder;
    if (!IsDbGeometryUsable())
        return setup;
    setup.catalog = ScanSybaseCatalogVersion(document, volume, setup.version) != 0;
    // The older layout: the lists of version 2, else those of versions 0 and 1.
    if (!setup.catalog && automatic && setup.version == 2) {
        // Only an automatic version 2 is retried, and the setup then reports 0 even if the second
        // scan fails too.
        setup.version = 0;
        setup.catalog = ScanSybaseCatalogVersion(document, volume, 0) != 0;
    }
    document.m_dbEngineVersion = (DWORD)setup.version;
    return setup;
}
