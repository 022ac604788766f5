#include "database/sqlserver/SqlServerCatalog.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace {

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

const int kCatalogPageSize = 8192;
const int kTextSize = 1200;

struct ColumnEntry {
    const char* name;
    int type;
    int length;
    int scale;
    int nullable;
};

std::vector<CDbColumnDef> MakeColumns(std::initializer_list<ColumnEntry> shapes)
{
    std::vector<CDbColumnDef> columns;
    for (const ColumnEntry& s : shapes) {
        CDbColumnDef c;
        c.Set(s.name, s.type, s.length, s.scale, s.nullable, 0, 0);
        columns.push_back(c);
    }
    return columns;
}

int g_pageMarks[SQLSERVER_CATALOG_PAGES];

bool ReadText(CSqlServerExtractor& x, int column, char* out, int size)
{
    return x.GetColumnText(column, out, size) != 0;
}

bool ReadNumber(CSqlServerExtractor& x, int column, long long* value)
{
    char text[64];
    if (!ReadText(x, column, text, sizeof text) || !text[0])
        return false;
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end != text;
}

bool ReadInt(CSqlServerExtractor& x, int column, int* value)
{
    long long v = 0;
    if (!ReadNumber(x, column, &v))
        return false;
    *value = (int)v;
    return true;
}

// A BINARY(6) page pointer's text: the page number is its first four bytes,
// little-endian, and the file number the two after them, kept in the high
// 32 bits so that the file set can read the page. False for a text under
// 10 characters.
bool ReadPagePointer(CSqlServerExtractor& x, int column, ULONGLONG* page)
{
    char text[64];
    if (!ReadText(x, column, text, sizeof text) || std::strlen(text) < 10)
        return false;
    char digits[9];
    std::memcpy(digits, text + 2, 8);
    digits[8] = 0;
    DWORD v = (DWORD)std::strtoul(digits, nullptr, 16);
    DWORD number = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    DWORD file = 0;
    if (std::strlen(text) >= 14) {
        char fileDigits[5];
        std::memcpy(fileDigits, text + 10, 4);
        fileDigits[4] = 0;
        DWORD f = (DWORD)std::strtoul(fileDigits, nullptr, 16);
        file = (f >> 8) | ((f & 0xFF) << 8);
    }
    *page = (ULONGLONG)number | (ULONGLONG)file << 32;
    return true;
}

int ReduceObjectId(int id)
{
    return id > 16777216 && id < 16777316 ? (id & 0xFF) : id;
}

bool ReadPage(CDiskVolume* volume, DWORD page, BYTE* sector)
{
    WORD size = volume->m_sectorSize ? volume->m_sectorSize : 512;
    if (size > kCatalogPageSize)
        return false;
    return volume->ReadSectors(sector, (ULONGLONG)page * (kCatalogPageSize / size), 1) == 1;
}

DWORD CatalogPageLimit(CDiskVolume* volume)
{
    WORD size = volume->m_sectorSize ? volume->m_sectorSize : 512;
    ULONGLONG pages = volume->GetTotalSectors() / (kCatalogPageSize / size);
    return (DWORD)std::min<ULONGLONG>(pages, SQLSERVER_CATALOG_PAGES);
}

using RowReader = std::function<void(CSqlServerExtractor&)>;

// The data pages of a system table's leaf level along their next-page links
// from its first data page: pages of its own id and kind 0 that carry their
// own number, each once, within the pages the volume holds.
std::vector<DWORD> LeafChainPages(CDiskVolume* volume, DWORD first, int objectId)
{
    std::vector<DWORD> pages;
    if (!volume || first == 0)
        return pages;
    WORD size = volume->m_sectorSize ? volume->m_sectorSize : 512;
    ULONGLONG limit = volume->GetTotalSectors() / (kCatalogPageSize / size);
    std::vector<BYTE> sector(std::max<size_t>(size, 512));
    std::unordered_set<DWORD> seen;
    for (DWORD page = first; page != 0 && page < limit && seen.insert(page).second;) {
        const BYTE* p = sector.data();
        if (!ReadPage(volume, page, sector.data()) || p[0] != 1 || p[1] != 1 || p[7] != 0 ||
            (int)Get32(p + 24) != objectId || Get32(p + 32) != page)
            break;
        pages.push_back(page);
        page = Get32(p + 16);
    }
    return pages;
}

// The rows of an index tree (or of one data page) read into the entries; false when it gave no page.
bool ReadListedRows(CSqlServerExtractor& x, DWORD page, const RowReader& reader)
{
    bool read = false;
    if (x.OpenByIndexTree(page)) {
        // A list of at most every page of the volume, read once each.
        read = true;
        do
            reader(x);
        while (x.MoveNextListed());
    }
    x.EndPageListRead();
    return read;
}

// Every pass over a system table: its index tree from the first index page;
// when that gives nothing, its leaf pages along their links from the first
// data page (the index pages of the 2005 system tables carry index id 0,
// which the tree walk does not follow); then the found object of its object
// id.
void ReadSystemTable(CCorvessaDoc& document, CDiskVolume* volume, SqlCatalogList list, int required,
                     DWORD indexPage, DWORD firstData, int objectId, const RowReader& reader)
{
    const std::vector<CDbColumnDef>& columns = GetSqlCatalogColumns(list);
    // The extractor writes its row layout into its own copy of the list.
    std::vector<CDbColumnDef> copy = columns;
    CSqlServerExtractor x(volume, "", copy.data(), (int)copy.size(), required, 1, kCatalogPageSize, "\r\n");
    if (!ReadListedRows(x, indexPage, reader))
        for (DWORD page : LeafChainPages(volume, firstData, objectId))
            ReadListedRows(x, page, reader);
    (void)document;
    CDbObjectPagesArray& found = GetDbNormalObjects();
    for (int i = 0; i < found.GetCount(); ++i) {
        if (found.GetAt(i)->objectId != objectId)
            continue;
        CFileRecord record;
        if (!MakeDbObjectRecord(objectId, &record))
            break;
        CSqlServerExtractor y(volume, "", copy.data(), (int)copy.size(), required, 1, kCatalogPageSize, "\r\n");
        if (!y.OpenExtractorOutput(&record, nullptr, nullptr, DB_OUTPUT_CSV))
            break;
        for (ULONGLONG r = 0; r < y.GetRecordCount(); ++r) {
            if (!y.SeekRecord(r))
                break;
            reader(y);
        }
        y.Close();
        break;
    }
}

CDbColumnDef CatalogColumnDef(const SqlCatalogColumn& c, bool version2005)
{
    CDbColumnDef d;
    int type = MapSqlServerTypeId(c.userType);
    if (type == 0)
        type = MapSqlServerTypeId(c.systemType);
    d.Set(c.name, type, c.precision != 0 ? c.precision : c.length, c.scale, (c.status & 1) ? 0 : 1,
          (short)c.columnId, version2005 ? (short)0 : (short)c.rowOffset);
    return d;
}

// The definitions of the entries, put into the document's list only when at
// least one table and one column were read.
int PutDefinitions(CCorvessaDoc& document, std::vector<SqlCatalogTable>& tables,
                   std::vector<SqlCatalogColumn>& columns, int version)
{
    if (tables.empty() || columns.empty())
        return 0;
    std::sort(columns.begin(), columns.end(), CompareCatalogColumns);
    CDbTableList made;
    for (const SqlCatalogTable& t : tables) {
        auto def = std::make_unique<CDbTableDef>();
        std::snprintf(def->name, sizeof def->name, "%s", t.name);
        def->objectId = t.objectId;
        def->objectId2 = version == 2005 ? t.pageObjectId : t.objectId;
        def->objectKey1 = version == 2005 ? t.pageKind : 0;
        def->engineValue1 = (int)t.firstPage;
        def->engineValue2 = t.firstPage;
        def->engineValue3 = (int)(t.rootPage & 0xFFFFFFFF);
        def->engineValue4 = (int)(t.rootPage >> 32);
        def->engineValue5 = t.minLength;
        def->engineValue6 = t.keyLength;
        def->engineValue7 = t.indexKind;
        def->engineValue9 = t.dataPages;
        def->engineValue10 = t.usedPages;
        def->catalogRows = t.rows;
        def->catalogPage = t.firstIam;
        for (const SqlCatalogColumn& c : columns)
            if (c.objectId == t.objectId)
                def->AddColumn(CatalogColumnDef(c, version == 2005));
        def->requiredColumns = 0;
        if (!made.Add(def.release()))
            return 0;
    }
    made.m_engineType = DB_ENGINE_SQLSERVER;
    made.m_engineVersion = version;
    GetDbTableList().Swap(made);
    document.m_dbEngineVersion = (DWORD)version;
    return 1;
}

} // namespace

int MapSqlServerTypeId(int id)
{
    switch (id) {
    case 34:
        return 34;
    // uniqueidentifier: 16 fixed bytes, not a text pointer.
    case 36:
        return 47;
    // xml and the CLR types of 2005 and later are variable-length bytes.
    case 240:
    case 241:
        return 38;
    case 35:
        return 35;
    case 37:
    case 165:
        return 38;
    case 39:
    case 98:
    case 167:
        return 3;
    case 45:
    case 189:
        return 22;
    case 47:
    case 239:
        return 32;
    case 48:
        return 9;
    case 50:
    case 104:
        return 31;
    case 52:
        return 10;
    case 55:
    case 106:
        return 18;
    case 56:
        return 11;
    case 58:
        return 23;
    case 59:
        return 16;
    case 60:
        return 26;
    case 61:
        return 24;
    case 62:
        return 14;
    case 63:
    case 108:
        return 19;
    case 99:
        return 37;
    case 122:
        return 25;
    case 127:
        return 13;
    case 173:
        return 47;
    case 175:
        return 1;
    case 231:
        return 33;
    case 256:
        return 39;
    default:
        return 0;
    }
}

bool IsNumericColumnType(int t)
{
    return (t >= 9 && t <= 11) || t == 13 || t == 14 || (t >= 16 && t <= 19) || t == 23 || t == 24 || t == 26 ||
           t == 31;
}

const std::vector<CDbColumnDef>& GetSqlCatalogColumns(SqlCatalogList list)
{
    static const std::vector<CDbColumnDef> sysobjects = MakeColumns({
        {"name", 39, 128, 0, 0}, {"id", 11, 10, 0, 0}, {"xtype", 1, 4, 0, 0}, {"uid", 10, 5, 0, 0},
        {"info", 10, 5, 0, 0}, {"status", 11, 10, 0, 0}, {"base_schema_ver", 11, 10, 0, 0},
        {"replinfo", 11, 10, 0, 0}, {"parent_obj", 11, 10, 0, 0}, {"crdate", 24, 23, 3, 0},
        {"ftcatid", 10, 5, 0, 0},
    });
    static const std::vector<CDbColumnDef> sysschobjs = MakeColumns({
        {"id", 11, 10, 0, 0}, {"name", 39, 256, 0, 0}, {"nsid", 11, 10, 0, 0}, {"nsclass", 9, 3, 0, 0},
        {"status", 11, 10, 0, 0}, {"type", 1, 2, 0, 0}, {"pid", 11, 10, 0, 0}, {"pclass", 9, 3, 0, 0},
        {"intprop", 11, 10, 0, 0}, {"created", 24, 23, 3, 0}, {"modified", 24, 23, 3, 0},
    });
    static const std::vector<CDbColumnDef> sysindexes = MakeColumns({
        {"id", 11, 10, 0, 0},           {"status", 11, 10, 0, 0},     {"first", 47, 6, 0, 0},
        {"indid", 10, 5, 0, 0},         {"root", 47, 6, 0, 0},        {"minlen", 10, 5, 0, 0},
        {"keycnt", 10, 5, 0, 0},        {"groupid", 10, 5, 0, 0},     {"dpages", 11, 10, 0, 0},
        {"reserved", 11, 10, 0, 0},     {"used", 11, 10, 0, 0},       {"rowcnt", 13, 19, 0, 0},
        {"rowmodctr", 11, 10, 0, 0},    {"reserved3", 9, 3, 0, 0},    {"reserved4", 9, 3, 0, 0},
        {"xmaxlen", 10, 5, 0, 0},       {"maxirow", 10, 5, 0, 0},     {"OrigFillFactor", 9, 3, 0, 0},
        {"StatVersion", 9, 3, 0, 0},    {"reserved2", 11, 10, 0, 0},  {"FirstIAM", 47, 6, 0, 0},
        {"impid", 10, 5, 0, 0},         {"lockflags", 10, 5, 0, 0},   {"pgmodctr", 11, 10, 0, 0},
        {"keys", 3, 1088, 0, 1},        {"name", 39, 128, 0, 0},
    });
    static const std::vector<CDbColumnDef> syscolumns70 = MakeColumns({
        {"name", 39, 128, 0, 0},   {"id", 11, 10, 0, 0},        {"xtype", 9, 3, 0, 0},     {"typestat", 9, 3, 0, 0},
        {"xusertype", 10, 5, 0, 0}, {"length", 10, 5, 0, 0},    {"xprec", 9, 3, 0, 0},     {"xscale", 9, 3, 0, 0},
        {"colid", 10, 5, 0, 0},    {"xoffset", 10, 5, 0, 0},    {"bitpos", 9, 3, 0, 0},    {"reserved", 9, 3, 0, 0},
        {"colstat", 10, 5, 0, 0},  {"cdefault", 11, 10, 0, 0},  {"domain", 11, 10, 0, 0},  {"number", 10, 5, 0, 0},
        {"colorder", 10, 5, 0, 0}, {"autoval", 3, 8000, 0, 1},  {"offset", 10, 5, 0, 0},
    });
    static const std::vector<CDbColumnDef> syscolumns2000 = [] {
        std::vector<CDbColumnDef> c = syscolumns70;
        std::vector<CDbColumnDef> more = MakeColumns({{"collationid", 11, 10, 0, 1}, {"language", 11, 10, 0, 0}});
        c.insert(c.end(), more.begin(), more.end());
        return c;
    }();
    static const std::vector<CDbColumnDef> columns2005 = MakeColumns({
        {"id", 11, 10, 0, 0},     {"number", 10, 5, 0, 0},     {"colid", 11, 10, 0, 0},   {"name", 39, 256, 0, 1},
        {"xtype", 9, 3, 0, 0},    {"utype", 11, 10, 0, 0},     {"length", 10, 5, 0, 0},   {"prec", 9, 3, 0, 0},
        {"scale", 9, 3, 0, 0},    {"collationid", 11, 10, 0, 1}, {"status", 11, 10, 0, 0}, {"maxinrow", 10, 5, 0, 0},
        {"xmlns", 11, 10, 0, 0},  {"dflt", 11, 10, 0, 0},      {"chk", 11, 10, 0, 0},     {"idtval", 38, 64, 0, 1},
    });
    static const std::vector<CDbColumnDef> sysallocunits = MakeColumns({
        {"auid", 13, 19, 0, 0},    {"type", 9, 3, 0, 0},        {"ownerid", 13, 19, 0, 0}, {"status", 11, 10, 0, 0},
        {"fgid", 10, 5, 0, 0},     {"pgfirst", 47, 6, 0, 0},    {"pgroot", 47, 6, 0, 0},   {"pgfirstiam", 47, 6, 0, 0},
        {"pcused", 13, 19, 0, 0},  {"pcdata", 13, 19, 0, 0},    {"pcreserved", 13, 19, 0, 0},
    });
    static const std::vector<CDbColumnDef> sysrowsets = MakeColumns({
        {"rowsetid", 13, 19, 0, 0}, {"ownertype", 9, 3, 0, 0}, {"idmajor", 11, 10, 0, 0}, {"idminor", 11, 10, 0, 0},
        {"numpart", 11, 10, 0, 0},  {"status", 11, 10, 0, 0},  {"fgidfs", 10, 5, 0, 0},   {"rcrows", 13, 19, 0, 0},
    });
    switch (list) {
    case SQL_LIST_SYSOBJECTS:
        return sysobjects;
    case SQL_LIST_SYSSCHOBJS:
        return sysschobjs;
    case SQL_LIST_SYSINDEXES:
        return sysindexes;
    case SQL_LIST_SYSCOLUMNS70:
        return syscolumns70;
    case SQL_LIST_SYSCOLUMNS2000:
        return syscolumns2000;
    case SQL_LIST_COLUMNS2005:
        return columns2005;
    case SQL_LIST_SYSALLOCUNITS:
        return sysallocunits;
    default:
        return sysrowsets;
    }
}

void ClearCatalogPageMark(int page)
{
    if (page >= 0 && page < SQLSERVER_CATALOG_PAGES)
        g_pageMarks[page] = 0;
}

bool IsCatalogPageUnmarked(int page)
{
    return page < 0 || page >= SQLSERVER_CATALOG_PAGES || g_pageMarks[page] == 0;
}

int FindCatalogPageMark(int objectId)
{
    for (int i = 0; i < SQLSERVER_CATALOG_PAGES; ++i)
        if (g_pageMarks[i] == objectId)
            return i;
    return -1;
}

int FindCatalogTableById(const std::vector<SqlCatalogTable>& tables, int objectId)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].objectId == objectId)
            return (int)i;
    return -1;
}

int FindCatalogTableByRowset(const std::vector<SqlCatalogTable>& tables, ULONGLONG rowsetId)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].rowsetId == rowsetId)
            return (int)i;
    return -1;
}

bool HasCatalogColumn(const std::vector<SqlCatalogColumn>& columns, int objectId, int columnId)
{
    for (const SqlCatalogColumn& c : columns)
        if (c.objectId == objectId && c.columnId == columnId)
            return true;
    return false;
}

bool CompareCatalogTables(const SqlCatalogTable& a, const SqlCatalogTable& b)
{
    int c = std::strcmp(a.name, b.name);
    return c != 0 ? c < 0 : a.objectId < b.objectId;
}

bool CompareCatalogColumns(const SqlCatalogColumn& a, const SqlCatalogColumn& b)
{
    return a.objectId != b.objectId ? a.objectId < b.objectId : a.columnId < b.columnId;
}

int DetectSqlServer2005(CDiskVolume* volume, int* version)
{
    *version = 0;
    if (!volume)
        return 0;
    std::vector<BYTE> sector(std::max<size_t>(volume->m_sectorSize, 512));
    DWORD limit = CatalogPageLimit(volume);
    for (DWORD i = 0; i < limit; ++i) {
        if (!ReadPage(volume, i, sector.data()))
            break;
        const BYTE* p = sector.data();
        // Pages of user tables of 2005 and later (kind 1) may carry the same ids.
        if (p[0] != 1 || p[7] != 0 || !((p[1] == 2 && p[6] == 1) || p[1] == 1))
            continue;
        DWORD id = Get32(p + 24);
        if (id == 34 || id == 7 || id == 41 || id == 5) {
            *version = 2005;
            return 1;
        }
    }
    return 0;
}

int LocateSqlServerCatalogPages(CDiskVolume* volume, SqlCatalogPages* out)
{
    *out = SqlCatalogPages();
    std::fill(std::begin(g_pageMarks), std::end(g_pageMarks), 0);
    if (!volume)
        return 0;
    DetectSqlServer2005(volume, &out->version);
    std::vector<BYTE> sector(std::max<size_t>(volume->m_sectorSize, 512));
    DWORD limit = CatalogPageLimit(volume);
    static const DWORD k2005Ids[4] = {34, 7, 41, 5};
    static const DWORD k2000Ids[4] = {1, 2, 3, 0};
    const DWORD* ids = out->version == 2005 ? k2005Ids : k2000Ids;
    for (DWORD i = 0; i < limit; ++i) {
        if (!ReadPage(volume, i, sector.data()))
            break;
        const BYTE* p = sector.data();
        if (p[0] != 1 || p[7] != 0)
            continue;
        DWORD id = Get32(p + 24);
        DWORD previous = Get32(p + 8);
        for (int t = 0; t < 4; ++t) {
            if (ids[t] == 0 || ids[t] != id || previous != 0)
                continue;
            if (p[1] == 2 && p[6] == 1 && out->firstIndex[t] == 0)
                out->firstIndex[t] = i;
            if (p[1] == 1 && out->firstData[t] == 0)
                out->firstData[t] = i;
        }
        if (out->version != 2005 && p[1] == 1 && id >= 1 && id <= 3)
            g_pageMarks[i] = (int)id;
    }
    if (out->firstData[0] == 5)
        out->version = 700;
    else if (out->version == 0)
        out->version = 2000;
    if (out->version == 2005)
        return out->firstData[0] != 0 && out->firstData[2] != 0;
    return out->firstData[0] != 0 && out->firstData[1] != 0 && out->firstData[2] != 0;
}

int ReadSysobjectsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables, int typeColumn, int idColumn,
                      int nameColumn, const CDbTableList& defined)
{
    char text[kTextSize];
    if (!ReadText(x, typeColumn, text, sizeof text) || (text[0] != 'U' && text[0] != 'S'))
        return 1;
    int id = 0;
    if (!ReadInt(x, idColumn, &id))
        return 1;
    SqlCatalogTable t;
    if (!ReadText(x, nameColumn, text, sizeof text))
        return 1;
    std::snprintf(t.name, sizeof t.name, "%.130s", text);
    t.objectId = id;
    if (FindCatalogTableById(tables, id) < 0 && defined.FindByObjectId(id) < 0)
        tables.push_back(t);
    return 1;
}

int ReadSysindexesRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables)
{
    int id = 0, indid = 0;
    if (!ReadInt(x, 0, &id))
        return 1;
    int i = FindCatalogTableById(tables, id);
    if (i < 0)
        return 1;
    SqlCatalogTable& t = tables[(size_t)i];
    if (t.rootPage != 0 || !ReadInt(x, 3, &indid) || indid > 2 || indid < 0)
        return 1;
    if (indid == 2) {
        ULONGLONG root = 0;
        if (!ReadPagePointer(x, 4, &root))
            return 1;
        t.rootPage = root;
        int minlen = 0;
        if (!ReadInt(x, 5, &minlen)) {
            t.rootPage = 0;
            return 1;
        }
        t.keyLength = (short)minlen;
        t.indexKind = 2;
        return 1;
    }
    if (indid == 1)
        t.indexKind = 1;
    if (t.firstPage != 0)
        return 1;
    ULONGLONG page = 0;
    if (!ReadPagePointer(x, 2, &page))
        return 1;
    t.firstPage = t.firstPageCopy = (DWORD)page;
    if (indid == 1) {
        if (!ReadPagePointer(x, 4, &page))
            return 1;
        t.rootPage = page;
    }
    long long v = 0;
    if (!ReadNumber(x, 5, &v))
        return 1;
    t.minLength = (int)v;
    if (!ReadNumber(x, 8, &v))
        return 1;
    t.dataPages = (int)v;
    if (!ReadNumber(x, 10, &v))
        return 1;
    t.usedPages = (int)v;
    if (!ReadNumber(x, 11, &v))
        return 1;
    ULONGLONG rows = (ULONGLONG)v;
    rows = (rows & 0xFFFFFFFFull) | (((rows >> 32) & 0xFFFFFF) << 32);
    t.rows = std::min<ULONGLONG>(rows, 2147483647ull);
    if (!ReadPagePointer(x, 20, &page))
        return 1;
    t.firstIam = page;
    return 1;
}

int ReadSysrowsetsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables)
{
    long long rowset = 0, owner = 0, major = 0, minor = 0, rows = 0;
    if (!ReadNumber(x, 0, &rowset) || !ReadNumber(x, 1, &owner) || owner != 1 || !ReadNumber(x, 2, &major))
        return 1;
    int i = FindCatalogTableById(tables, (int)major);
    if (i < 0 || tables[(size_t)i].rowsetId != 0)
        return 1;
    // The rowset of the heap (index id 0) or the clustered index (1) holds
    // the table's rows; those of its other indexes never become its rowset.
    if (!ReadNumber(x, 3, &minor) || minor < 0 || minor > 1)
        return 1;
    SqlCatalogTable& t = tables[(size_t)i];
    t.rowsetId = (ULONGLONG)rowset;
    if (ReadNumber(x, 7, &rows))
        t.rows = (ULONGLONG)(LONGLONG)(int)rows;
    return 1;
}

int ReadSysallocunitsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables)
{
    long long auid = 0, type = 0, owner = 0;
    if (!ReadNumber(x, 0, &auid) || !ReadNumber(x, 1, &type) || type != 1 || !ReadNumber(x, 2, &owner))
        return 1;
    int i = FindCatalogTableByRowset(tables, (ULONGLONG)owner);
    if (i < 0 || tables[(size_t)i].pageObjectId != 0)
        return 1;
    SqlCatalogTable& t = tables[(size_t)i];
    t.pageObjectId = (int)(((ULONGLONG)auid >> 16) & 0xFFFFFFFF);
    t.pageKind = (BYTE)((ULONGLONG)auid >> 56);
    ULONGLONG page = 0;
    if (!ReadPagePointer(x, 6, &page))
        return 1;
    t.rootPage = page;
    if (t.firstPage != 0)
        return 1;
    if (!ReadPagePointer(x, 5, &page))
        return 1;
    t.firstPage = t.firstPageCopy = (DWORD)page;
    long long v = 0;
    if (!ReadNumber(x, 9, &v))
        return 1;
    t.dataPages = (int)v;
    if (!ReadNumber(x, 8, &v))
        return 1;
    t.usedPages = (int)v;
    if (!ReadPagePointer(x, 7, &page))
        return 1;
    t.firstIam = page;
    return 1;
}

int ReadSyscolumnsRow(CSqlServerExtractor& x, std::vector<SqlCatalogColumn>& columns, int nameColumn,
                      bool version2005)
{
    SqlCatalogColumn c;
    static const int k2000[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16};
    static const int k2005[8] = {0, 4, 10, 5, 6, 7, 8, 2};
    int values[10] = {};
    const int* order = version2005 ? k2005 : k2000;
    int count = version2005 ? 8 : 10;
    for (int i = 0; i < count; ++i)
        if (!ReadInt(x, order[i], &values[i]))
            return 1;
    char text[kTextSize];
    if (!ReadText(x, nameColumn, text, sizeof text))
        return 1;
    std::snprintf(c.name, sizeof c.name, "%.136s", text);
    c.objectId = ReduceObjectId(values[0]);
    c.systemType = values[1];
    c.status = values[2];
    c.userType = values[3];
    c.length = values[4];
    c.precision = values[5];
    c.scale = values[6];
    c.columnId = values[7];
    if (!version2005) {
        c.rowOffset = values[8];
        c.columnOrder = values[9];
        if (c.rowOffset == 0)
            return 1;
    }
    if (!HasCatalogColumn(columns, c.objectId, c.columnId))
        columns.push_back(c);
    return 1;
}

int ReadSqlServerCatalog2000(CCorvessaDoc& document, CDiskVolume* volume, int version, DWORD sysobjects,
                             DWORD sysindexes, DWORD syscolumns)
{
    std::vector<SqlCatalogTable> tables;
    std::vector<SqlCatalogColumn> columns;
    // Definitions are made in a list of their own; the document's list is
    // replaced only on success.
    CDbTableList none;
    ReadSystemTable(document, volume, SQL_LIST_SYSOBJECTS, 11, sysobjects, 0, 1,
                    [&](CSqlServerExtractor& x) { ReadSysobjectsRow(x, tables, 2, 1, 0, none); });
    std::sort(tables.begin(), tables.end(), CompareCatalogTables);
    ReadSystemTable(document, volume, SQL_LIST_SYSINDEXES, 25, sysindexes, 0, 2,
                    [&](CSqlServerExtractor& x) { ReadSysindexesRow(x, tables); });
    SqlCatalogList list = version == 700 ? SQL_LIST_SYSCOLUMNS70 : SQL_LIST_SYSCOLUMNS2000;
    int count = (int)GetSqlCatalogColumns(list).size();
    ReadSystemTable(document, volume, list, count, syscolumns, 0, 3,
                    [&](CSqlServerExtractor& x) { ReadSyscolumnsRow(x, columns, 0, false); });
    return PutDefinitions(document, tables, columns, version);
}

int ReadSqlServerCatalog2005(CCorvessaDoc& document, CDiskVolume* volume, DWORD sysschobjs, DWORD sysallocunits,
                             DWORD columnTable, DWORD sysrowsets, const DWORD* firstData)
{
    std::vector<SqlCatalogTable> tables;
    std::vector<SqlCatalogColumn> columns;
    CDbTableList none;
    auto first = [&](int table) { return firstData ? firstData[table] : 0; };
    ReadSystemTable(document, volume, SQL_LIST_SYSSCHOBJS, 11, sysschobjs, first(0), 34,
                    [&](CSqlServerExtractor& x) { ReadSysobjectsRow(x, tables, 5, 0, 1, none); });
    std::sort(tables.begin(), tables.end(), CompareCatalogTables);
    ReadSystemTable(document, volume, SQL_LIST_SYSROWSETS, 8, sysrowsets, first(3), 5,
                    [&](CSqlServerExtractor& x) { ReadSysrowsetsRow(x, tables); });
    ReadSystemTable(document, volume, SQL_LIST_SYSALLOCUNITS, 11, sysallocunits, first(1), 7,
                    [&](CSqlServerExtractor& x) { ReadSysallocunitsRow(x, tables); });
    ReadSystemTable(document, volume, SQL_LIST_COLUMNS2005, 16, columnTable, first(2), 41,
                    [&](CSqlServerExtractor& x) { ReadSyscolumnsRow(x, columns, 3, true); });
    return PutDefinitions(document, tables, columns, 2005);
}

int FindSqlServerTableDef(const CDbTableList& list, int objectId, BYTE kind)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDbTableDef* def = list.GetAt(i);
        if (def->objectId2 != 0 && def->objectId2 == objectId && def->objectKey1 == kind)
            return i;
    }
    return kind == 0 ? list.FindByObjectId(objectId) : -1;
}

int ScanSqlServerCatalog(CCorvessaDoc& document, CDiskVolume* volume)
{
    SqlCatalogPages pages;
    LocateSqlServerCatalogPages(volume, &pages);
    if (pages.version == 2005)
        return ReadSqlServerCatalog2005(document, volume, pages.firstIndex[0], pages.firstIndex[1],
                                        pages.firstIndex[2], pages.firstIndex[3], pages.firstData);
    return ReadSqlServerCatalog2000(document, volume, pages.version, pages.firstIndex[0], pages.firstIndex[1],
                                    pages.firstIndex[2]);
}
