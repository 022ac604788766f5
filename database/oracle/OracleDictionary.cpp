#include "database/oracle/OracleDictionary.h"

#include "core/DiskVolume.h"
#include "database/DatabaseCore.h"
#include "database/DbPageGeometry.h"
#include "database/oracle/OracleBytes.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/OracleValues.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using orabytes::Get16;
using orabytes::Get32;

namespace {

struct ColumnShape {
    const char* name;
    int type;
    int length;
    bool nullable;
    int repeat; // > 0: FIELDnnn columns from this number on, repeat of them
};

std::vector<CDbColumnDef> MakeColumns(std::initializer_list<ColumnShape> shapes)
{
    std::vector<CDbColumnDef> out;
    for (const ColumnShape& s : shapes) {
        int n = s.repeat > 0 ? s.repeat : 1;
        for (int i = 0; i < n; ++i) {
            char name[32];
            if (s.repeat > 0)
                std::snprintf(name, sizeof name, "FIELD%03d", (int)out.size() + 1);
            else
                std::snprintf(name, sizeof name, "%s", s.name);
            CDbColumnDef c;
            c.Set(name, s.type, s.length, 0, s.nullable ? 1 : 0, 0, 0);
            c.flags = 0;
            out.push_back(c);
        }
    }
    return out;
}

const int kNumber = 17, kVarchar = 4, kRaw = 7, kDate = 20, kLong = 5;

// Type numbers of the object rows that are tables (and table partitions).
bool IsTableObjectType(const char* text)
{
    return std::strcmp(text, "2") == 0 || std::strcmp(text, "19") == 0;
}

const int kReadSize = 1024;

// One column of the current record as text; false when it cannot be read.
bool ReadText(COracleExtractor& x, int column, char* out, int size)
{
    return x.GetColumnText(column, out, size) != 0;
}

bool ReadNumber(COracleExtractor& x, int column, int* value)
{
    char text[kReadSize];
    if (!ReadText(x, column, text, sizeof text))
        return false;
    *value = std::atoi(text);
    return true;
}

struct Location {
    int objectHeader;
    int clusterHeader;
    int fileBase;
    int byteOrder;
    int format;
    ULONGLONG dataStart;
};

void SetUpReader(COracleExtractor& x, const Location& at)
{
    x.SetDataStart(at.dataStart);
    x.SetFileBase((DWORD)at.fileBase);
    x.SetEngineVersion(at.format == 1 ? 1 : 2);
}

// The object-table pass: the tables of the dictionary, sorted by name and
// object number. False when the segment cannot be opened.
bool ReadObjectEntries(CDiskVolume& volume, const Location& at, int generation,
                       std::vector<OracleObjectEntry>& entries)
{
    const std::vector<CDbColumnDef>& columns = generation == 1 ? kOracleObjColumnsV1 : kOracleObjColumnsV2;
    COracleExtractor x(&volume, "sysobjects", columns.data(), (int)columns.size(), 11, at.byteOrder,
                       (int)g_dbGeometry.pageSize, "\r\n");
    SetUpReader(x, at);
    if (!x.OpenSegment((DWORD)at.objectHeader))
        return false;
    entries.clear();
    entries.reserve(1024);
    int typeColumn = generation == 1 ? 4 : 6;
    int ownerColumn = generation == 1 ? 1 : 2;
    int nameColumn = generation == 1 ? 2 : 3;
    do {
        char text[kReadSize];
        if (!ReadText(x, typeColumn, text, sizeof text))
            break;
        if (!IsTableObjectType(text))
            continue;
        OracleObjectEntry e{};
        if (!ReadNumber(x, 0, &e.objectNumber))
            break;
        if (e.objectNumber == 0)
            continue;
        if (!ReadNumber(x, ownerColumn, &e.ownerNumber))
            break;
        if (!ReadText(x, nameColumn, e.name, 131))
            break;
        if (!FindOracleObjectEntry(entries, e.objectNumber))
            entries.push_back(e);
    } while (x.NextSegmentRecord());
    x.CloseSegment();
    std::sort(entries.begin(), entries.end(), CompareOracleObjectEntries);
    return true;
}

std::unique_ptr<CDbTableDef> NewDefinition(const OracleObjectEntry& e)
{
    auto def = std::make_unique<CDbTableDef>();
    std::snprintf(def->name, sizeof def->name, "%s", e.name);
    def->objectId = e.objectNumber;
    return def;
}

// The definitions replace the document's only when the read succeeded.
void PutDefinitions(CDbTableList& made, int generation)
{
    CDbTableList& list = GetDbTableList();
    made.m_engineType = DB_ENGINE_ORACLE;
    made.m_engineVersion = generation;
    list.Swap(made);
}

// Reads the column rows of a cluster block (table directory entry 5) into
// the column entries.
void ReadColumnRows(COracleExtractor& x, std::vector<OracleTableEntry>& tables, const OracleTableEntry* carried,
                    std::vector<OracleColumnEntry>& columns)
{
    int first = 0, count = 0;
    if (!x.GetTableDirectoryEntry(5, &first, &count) || count <= 0 || first + count > x.GetBlockRowCount())
        return;
    x.SetColumns(kOracleColColumnsV2.data(), (int)kOracleColColumnsV2.size(), 15);
    bool firstRow = true;
    for (int slot = first; slot < first + count; ++slot) {
        if (!x.SelectDirectoryRow(slot))
            continue;
        int c = 0;
        if (!ReadNumber(x, 0, &c))
            return;
        if (c <= 0)
            continue;
        int key = x.GetClusterKey();
        if (firstRow && c > 1 && carried && c == carried->nextColumn && key == 0 &&
            !FindOracleTableEntryByCluster(tables, 0)) {
            // The table whose columns began in the previous block.
            if (OracleTableEntry* t = FindOracleTableEntryByObject(tables, carried->objectNumber))
                t->clusterKey = 0;
            else if (tables.size() < 512)
                tables.push_back(OracleTableEntry{carried->objectNumber, carried->columnCount, 0,
                                                  carried->nextColumn});
        }
        firstRow = false;
        OracleTableEntry* t = FindOracleTableEntryByCluster(tables, key);
        if (!t || t->objectNumber == 0 || t->nextColumn != c || c > t->columnCount)
            continue;
        OracleColumnEntry e{};
        e.objectNumber = t->objectNumber;
        e.columnNumber = c;
        int nullFlag = 0;
        if (!ReadText(x, 4, e.name, sizeof e.name) || !ReadNumber(x, 5, &e.typeNumber) ||
            !ReadNumber(x, 6, &e.length) || !ReadNumber(x, 8, &e.precision) || !ReadNumber(x, 9, &e.scale) ||
            !ReadNumber(x, 10, &nullFlag) || !ReadNumber(x, 15, &e.charsetId) || !ReadNumber(x, 16, &e.charsetForm))
            return;
        e.nullable = nullFlag != 0 ? 0 : 1;
        columns.push_back(e);
        t->nextColumn = c + 1;
    }
}

// Reads the table rows of a cluster block (table directory entry 1).
void ReadTableRows(COracleExtractor& x, std::vector<OracleTableEntry>& tables)
{
    int first = 0, count = 0;
    if (!x.GetTableDirectoryEntry(1, &first, &count) || count <= 0 || first + count > x.GetBlockRowCount())
        return;
    x.SetColumns(kOracleTabColumnsV2.data(), (int)kOracleTabColumnsV2.size(), 7);
    int key = 0;
    for (int slot = first; slot < first + count && tables.size() < 512; ++slot) {
        if (!x.SelectDirectoryRow(slot))
            continue;
        OracleTableEntry t{};
        if (!ReadNumber(x, 0, &t.objectNumber) || !ReadNumber(x, 6, &t.columnCount))
            return;
        if (x.GetRowFlag() == 0x6C)
            key = x.GetClusterKey();
        t.clusterKey = key;
        t.nextColumn = 1;
        tables.push_back(t);
    }
}

} // namespace

const std::vector<CDbColumnDef> kOracleObjColumnsV1 = MakeColumns({
    {"OBJ#", kNumber, 22, false, 0},       {"OWNER#", kNumber, 22, false, 0}, {"NAME", kVarchar, 30, false, 0},
    {"NAMESPACE", kNumber, 22, false, 0},  {"TYPE", kNumber, 22, false, 0},   {"CTIME", kDate, 7, false, 0},
    {"MTIME", kDate, 7, false, 0},         {"STIME", kDate, 7, false, 0},     {"STATUS", kNumber, 22, false, 0},
    {"REMOTEOWNER", kVarchar, 30, true, 0}, {"LINKNAME", kVarchar, 128, true, 0},
});

const std::vector<CDbColumnDef> kOracleTabColumnsV1 = MakeColumns({
    {"OBJ#", kNumber, 22, false, 0}, {"TS#", kNumber, 22, false, 0}, {"FILE#", kNumber, 22, false, 0},
    {"", kNumber, 22, true, 2},      {"COLS", kNumber, 22, false, 0}, {"", kNumber, 22, true, 7},
    {"", kVarchar, 32, true, 1},     {"", kNumber, 22, true, 7},
});

const std::vector<CDbColumnDef> kOracleColColumnsV1 = MakeColumns({
    {"COL#", kNumber, 22, false, 0},        {"SEGCOL#", kNumber, 22, false, 0}, {"SEGCOLLENGTH", kNumber, 22, false, 0},
    {"OFFSET", kNumber, 22, false, 0},      {"NAME", kVarchar, 30, false, 0},   {"TYPE#", kNumber, 22, false, 0},
    {"LENGTH", kNumber, 22, false, 0},      {"FIXEDSTORAGE", kNumber, 22, false, 0},
    {"PRECISION#", kNumber, 22, true, 0},   {"SCALE", kNumber, 22, true, 0},    {"NULL$", kNumber, 22, false, 0},
    {"DISTCNT", kNumber, 22, true, 0},      {"LOWVAL", kRaw, 32, true, 0},      {"HIVAL", kRaw, 32, true, 0},
    {"DEFLENGTH", kNumber, 22, true, 0},    {"DEFAULT$", kLong, 1000, true, 0}, {"SPARE2", kNumber, 22, true, 0},
    {"SPARE3", kNumber, 22, true, 0},
});

const std::vector<CDbColumnDef> kOracleObjColumnsV2 = MakeColumns({
    {"OBJ#", kNumber, 22, false, 0},       {"DATAOBJ#", kNumber, 22, true, 0},  {"OWNER#", kNumber, 22, true, 0},
    {"NAME", kVarchar, 30, true, 0},       {"NAMESPACE", kNumber, 22, true, 0}, {"SUBNAME", kVarchar, 30, true, 0},
    {"TYPE#", kNumber, 22, false, 0},      {"CTIME", kDate, 7, false, 0},       {"MTIME", kDate, 7, false, 0},
    {"STIME", kDate, 7, false, 0},         {"STATUS", kNumber, 22, false, 0},   {"REMOTEOWNER", kVarchar, 30, true, 0},
    {"LINKNAME", kVarchar, 128, true, 0},  {"FLAGS", kNumber, 22, true, 0},     {"OID$", kRaw, 16, true, 0},
    {"SPARE1", kNumber, 22, true, 0},      {"SPARE2", kNumber, 22, true, 0},    {"SPARE3", kNumber, 22, true, 0},
    {"SPARE4", kVarchar, 1000, true, 0},   {"SPARE5", kVarchar, 1000, true, 0}, {"SPARE6", kDate, 7, true, 0},
});

const std::vector<CDbColumnDef> kOracleTabColumnsV2 = MakeColumns({
    {"OBJ#", kNumber, 22, false, 0}, {"DATAOBJ#", kNumber, 22, true, 0}, {"TS#", kNumber, 22, false, 0},
    {"FILE#", kNumber, 22, false, 0}, {"", kNumber, 22, true, 2},         {"COLS", kNumber, 22, false, 0},
    {"", kNumber, 22, true, 6},       {"", kVarchar, 32, true, 1},         {"", kNumber, 22, true, 8},
    {"", kVarchar, 46, true, 1},      {"", kNumber, 22, true, 10},
});

const std::vector<CDbColumnDef> kOracleColColumnsV2 = MakeColumns({
    {"COL#", kNumber, 22, false, 0},       {"SEGCOL#", kNumber, 22, false, 0},  {"SEGCOLLENGTH", kNumber, 22, false, 0},
    {"OFFSET", kNumber, 22, false, 0},     {"NAME", kVarchar, 30, false, 0},    {"TYPE#", kNumber, 22, false, 0},
    {"LENGTH", kNumber, 22, false, 0},     {"FIXEDSTORAGE", kNumber, 22, false, 0},
    {"PRECISION#", kNumber, 22, true, 0},  {"SCALE", kNumber, 22, true, 0},     {"NULL$", kNumber, 22, false, 0},
    {"DEFLENGTH", kNumber, 22, true, 0},   {"DEFAULT$", kRaw, 0, true, 0},      {"INTCOL#", kNumber, 22, false, 0},
    {"PROPERTY", kNumber, 22, false, 0},   {"CHARSETID", kNumber, 22, true, 0}, {"CHARSETFORM", kNumber, 22, true, 0},
    {"SPARE1", kNumber, 22, true, 0},      {"SPARE2", kNumber, 22, true, 0},    {"SPARE3", kNumber, 22, true, 0},
    {"SPARE4", kVarchar, 1000, true, 0},   {"SPARE5", kVarchar, 1000, true, 0}, {"SPARE6", kDate, 7, true, 0},
});

bool IsOraclePageSize(int pageSize)
{
    return pageSize == 2048 || pageSize == 4096 || pageSize == 8192 || pageSize == 16384;
}

bool IsOracleSegmentHeaderType(int type)
{
    return type == 14 || type == 16 || type == 5 || type == 35 || type == 23;
}

int CheckOracleSegmentHeader(ULONGLONG position, const BYTE* block, int pageSize, BYTE* type, BYTE* format,
                             int* blockAddress, int* byteOrder)
{
    if (!block || pageSize < 112)
        return 0;
    if (!IsOracleSegmentHeaderType(block[0]))
        return 0;
    if (block[1] != 1 && block[1] != 2 && block[1] != 0xA2)
        return 0;
    BYTE t = block[0];
    int order = byteOrder ? *byteOrder : 0;
    DWORD address = 0;
    if (order != 1 && order != 2) {
        DWORD stored = Get32(block + 4, 1);
        DWORD swapped = Get32(block + 4, 2);
        if ((ULONGLONG)(stored & 0xFFFFF) * (ULONGLONG)pageSize == position)
            order = 1;
        else if ((ULONGLONG)(swapped & 0xFFFFF) * (ULONGLONG)pageSize == position)
            order = 2;
        else
            return 0;
    }
    address = Get32(block + 4, order);
    if (Get16(block + 2, order) != 0)
        return 0;
    DWORD tail = Get32(block + pageSize - 4, order);
    if (block[1] == 1) {
        if ((tail >> 16) != (Get32(block + 8, order) & 0xFFFF) ||
            (tail & 0xFFFF) != (Get32(block + 12, order) & 0xFFFF))
            return 0;
    } else {
        t = (BYTE)(tail >> 8);
        if (t != block[0] || (tail >> 16) != (Get32(block + 8, order) & 0xFFFF) || (tail & 0xFF) != block[14])
            return 0;
    }
    if (type)
        *type = t;
    if (format)
        *format = block[1];
    if (blockAddress)
        *blockAddress = (int)address;
    if (byteOrder)
        *byteOrder = order;
    return 1;
}

int FindOraclePageGeometry(CDiskVolume& volume, int* byteOrder, int* pageSize, int* format, ULONGLONG* dataStart)
{
    if (format)
        *format = 0;
    if (dataStart)
        *dataStart = 0;
    WORD sectorSize = volume.m_sectorSize;
    if (sectorSize == 0)
        return 0;
    std::vector<BYTE> sector((size_t)std::max<int>(sectorSize, 32768));
    ULONGLONG last = g_dbGeometry.sectorsPerPage * 1023;
    bool remembered = false;
    BYTE rememberedFormat = 0;
    DWORD rememberedWord = 0;
    ULONGLONG rememberedPos = 0;
    for (ULONGLONG s = 0; s <= last; ++s) {
        if (volume.ReadSectors(sector.data(), s, 1) != 1)
            return 0;
        ULONGLONG pos = s * sectorSize;
        BYTE b0 = sector[0], b1 = sector[1];
        bool typeOk = b0 == 2 || b0 == 11 || b0 == 6 || b0 == 27 || IsOracleSegmentHeaderType(b0);
        if (!typeOk || (b1 != 1 && b1 != 2 && b1 != 0xA2))
            continue;
        DWORD word = Get32(sector.data() + 4, 1);
        if (!remembered || b1 != rememberedFormat) {
            remembered = true;
            rememberedFormat = b1;
            rememberedWord = word;
            rememberedPos = pos;
            continue;
        }
        int order = (rememberedWord & 0xFFFF) == (word & 0xFFFF) ? 2 : 1;
        if (byteOrder)
            *byteOrder = order;
        BYTE firstWord[4], secondWord[4];
        for (int i = 0; i < 4; ++i) {
            firstWord[i] = (BYTE)(rememberedWord >> (8 * i));
            secondWord[i] = (BYTE)(word >> (8 * i));
        }
        DWORD n0 = Get32(firstWord, order) & 0xFFFF;
        DWORD n1 = Get32(secondWord, order) & 0xFFFF;
        if (n1 <= n0)
            continue;
        ULONGLONG size = (pos - rememberedPos) / (ULONGLONG)(n1 - n0);
        if (!IsOraclePageSize((int)std::min<ULONGLONG>(size, 1u << 30)))
            continue;
        if (pageSize)
            *pageSize = (int)size;
        if (dataStart)
            *dataStart = pos - (ULONGLONG)n1 * size;
        if (format)
            *format = rememberedFormat == 1 ? 1 : 2;
        return 1;
    }
    return 0;
}

int FindOracleDictionary(CDiskVolume& volume, int* objectHeader, int* clusterHeader, int* fileBase, int* byteOrder,
                         int* format, ULONGLONG* dataStart)
{
    int order = 0, size = 0, generation = 0;
    ULONGLONG start = 0;
    for (int* p : {objectHeader, clusterHeader, fileBase, byteOrder, format})
        if (p)
            *p = 0;
    if (dataStart)
        *dataStart = 0;
    if (!FindOraclePageGeometry(volume, &order, &size, &generation, &start))
        return 0;
    if (byteOrder)
        *byteOrder = order;
    if (dataStart)
        *dataStart = start;
    int pageSize = (int)g_dbGeometry.pageSize;
    ULONGLONG spp = g_dbGeometry.sectorsPerPage;
    WORD sectorSize = volume.m_sectorSize;
    if (spp == 0 || pageSize < 112)
        return 0;
    std::vector<BYTE> page((size_t)(spp * sectorSize));
    int objectBlock = -1, clusterBlock = -1, base = 0;
    bool first = true;
    int foundFormat = 0;
    for (ULONGLONG s = 0; s <= spp * 1023; ++s) {
        if (volume.ReadSectors(page.data(), s, (int)spp) != (int)spp)
            return 0;
        BYTE type = 0, blockFormat = 0;
        int address = 0, o = order;
        if (!CheckOracleSegmentHeader(s * sectorSize, page.data(), pageSize, &type, &blockFormat, &address, &o))
            continue;
        if (foundFormat == 0)
            foundFormat = blockFormat == 1 ? 1 : 2;
        int number = (int)Get32(page.data() + (foundFormat == 1 ? 28 : 100), o);
        if (first) {
            base = (int)((DWORD)address & ~0xFFFFu);
            first = false;
        }
        int objectTable = foundFormat == 1 ? 17 : 18;
        int cluster = foundFormat == 1 ? 1 : 2;
        if (number == objectTable && objectBlock < 0)
            objectBlock = address;
        else if (number == cluster && clusterBlock < 0)
            clusterBlock = address;
        if (objectBlock >= 0 && clusterBlock >= 0) {
            if (objectHeader)
                *objectHeader = objectBlock;
            if (clusterHeader)
                *clusterHeader = clusterBlock;
            if (fileBase)
                *fileBase = base;
            if (format)
                *format = foundFormat;
            if (byteOrder)
                *byteOrder = o;
            return 1;
        }
    }
    return 0;
}

int ReadOracleDictionary(CCorvessaDoc& document, CDiskVolume* volume)
{
    if (!volume)
        return 0;
    SetDbEnginePageSize((int)document.m_dbEngine, volume->m_sectorSize);
    if (!IsDbGeometryUsable())
        return 0;
    Location at{};
    if (!FindOracleDictionary(*volume, &at.objectHeader, &at.clusterHeader, &at.fileBase, &at.byteOrder, &at.format,
                              &at.dataStart))
        return 0;
    if (at.format == 1)
        return ReadOracleDictionaryV1(document, nullptr, *volume, at.objectHeader, at.clusterHeader, at.fileBase,
                                      at.byteOrder, at.format, at.dataStart);
    return ReadOracleDictionaryV2(document, nullptr, *volume, at.objectHeader, at.clusterHeader, at.fileBase,
                                  at.byteOrder, at.format, at.dataStart);
}

int ReadOracleDictionaryFile(CCorvessaDoc& document, const char* path)
{
    if (!path)
        return 0;
    CDiskVolume* volume = document.CreateDiskVolume();
    if (!volume)
        return 0;
    int result = 0;
    volume->ResetSourceState(FALSE);
    if (volume->OpenSource(path, SOURCE_FLAT_FILE))
        result = ReadOracleDictionary(document, volume);
    document.DeleteDiskVolume(volume);
    return result;
}

int ReadOracleDictionaryV1(CCorvessaDoc&, const char*, CDiskVolume& volume, int objectHeader, int clusterHeader,
                           int fileBase, int byteOrder, int format, ULONGLONG dataStart)
{
    Location at{objectHeader, clusterHeader, fileBase, byteOrder, format, dataStart};
    std::vector<OracleObjectEntry> entries;
    if (!ReadObjectEntries(volume, at, 1, entries) || entries.empty())
        return 0;
    CDbTableList made;
    for (const OracleObjectEntry& e : entries)
        made.Add(NewDefinition(e).release());
    PutDefinitions(made, 1);
    return 1;
}

int ReadOracleDictionaryV2(CCorvessaDoc&, const char*, CDiskVolume& volume, int objectHeader, int clusterHeader,
                           int fileBase, int byteOrder, int format, ULONGLONG dataStart)
{
    Location at{objectHeader, clusterHeader, fileBase, byteOrder, format, dataStart};
    std::vector<OracleObjectEntry> entries;
    if (!ReadObjectEntries(volume, at, 2, entries))
        return 0;
    std::vector<OracleColumnEntry> columns;
    {
        COracleExtractor x(&volume, "syscobj", kOracleTabColumnsV2.data(), (int)kOracleTabColumnsV2.size(), 7,
                           byteOrder, (int)g_dbGeometry.pageSize, "\r\n");
        SetUpReader(x, at);
        if (!x.OpenSegment((DWORD)clusterHeader))
            return 0;
        columns.reserve(1024);
        std::vector<OracleTableEntry> tables;
        tables.reserve(512);
        OracleTableEntry carried{};
        bool hasCarried = false;
        for (ULONGLONG i = 0; i < x.GetSegmentBlocks(); ++i) {
            if (i > 0 && !x.LoadNextSegmentBlock() && x.GetStatus() == DB_STATUS_PAGE_UNREAD)
                break;
            if (x.GetTableCount() < 6)
                continue;
            // A table whose columns go on in this block.
            hasCarried = false;
            if (!tables.empty()) {
                const OracleTableEntry& last = tables.back();
                if (last.nextColumn > 1 && last.nextColumn <= last.columnCount) {
                    carried = last;
                    hasCarried = true;
                }
            }
            tables.clear();
            ReadTableRows(x, tables);
            ReadColumnRows(x, tables, hasCarried ? &carried : nullptr, columns);
        }
        x.CloseSegment();
    }
    std::sort(columns.begin(), columns.end(), CompareOracleColumnEntries);
    CDbTableList made;
    for (const OracleObjectEntry& e : entries) {
        std::unique_ptr<CDbTableDef> def = NewDefinition(e);
        OracleColumnEntry key{};
        key.objectNumber = e.objectNumber;
        key.columnNumber = 1;
        auto from = std::lower_bound(columns.begin(), columns.end(), key, CompareOracleColumnEntries);
        auto to = from;
        while (to != columns.end() && to->objectNumber == e.objectNumber)
            ++to;
        int m = (int)(to - from);
        int last = 0, k = 0;
        int setAside = -1;
        CDbColumnDef aside;
        for (auto it = from; it != to; ++it, ++k) {
            if (it->columnNumber != last + 1)
                continue;
            last = it->columnNumber;
            CDbColumnDef c;
            int type = MapOracleColumnType(it->typeNumber, it->charsetForm);
            c.Set(it->name, type, it->length, it->scale, it->nullable, 0, 0);
            c.flags = it->charsetId;
            bool isLong = type == 5 || type == 8;
            bool isLast = k == m - 1;
            if (isLong && !isLast && setAside < 0) {
                // LONG columns are stored last: the last column takes its place.
                setAside = def->GetColumnCount();
                aside = c;
                continue;
            }
            if (isLast && setAside >= 0) {
                def->InsertColumn(setAside, c);
                def->AddColumn(aside);
                setAside = -1;
                continue;
            }
            def->AddColumn(c);
        }
        if (setAside >= 0)
            def->AddColumn(aside);
        made.Add(def.release());
    }
    if (entries.empty() || columns.empty())
        return 0;
    PutDefinitions(made, 2);
    return 1;
}

bool CompareOracleObjectEntries(const OracleObjectEntry& a, const OracleObjectEntry& b)
{
    int c = std::strcmp(a.name, b.name);
    if (c != 0)
        return c < 0;
    return a.objectNumber < b.objectNumber;
}

bool CompareOracleColumnEntries(const OracleColumnEntry& a, const OracleColumnEntry& b)
{
    if (a.objectNumber != b.objectNumber)
        return a.objectNumber < b.objectNumber;
    return a.columnNumber < b.columnNumber;
}

const OracleObjectEntry* FindOracleObjectEntry(const std::vector<OracleObjectEntry>& entries, int objectNumber)
{
    for (const OracleObjectEntry& e : entries)
        if (e.objectNumber == objectNumber)
            return &e;
    return nullptr;
}

OracleTableEntry* FindOracleTableEntryByCluster(std::vector<OracleTableEntry>& entries, int clusterKey)
{
    for (OracleTableEntry& e : entries)
        if (e.clusterKey == clusterKey)
            return &e;
    return nullptr;
}

OracleTableEntry* FindOracleTableEntryByObject(std::vector<OracleTableEntry>& entries, int objectNumber)
{
    for (OracleTableEntry& e : entries)
        if (e.objectNumber == objectNumber)
            return &e;
    return nullptr;
}

bool HasOracleColumnEntry(const std::vector<OracleColumnEntry>& entries, int objectNumber, int columnNumber)
{
    OracleColumnEntry key{};
    key.objectNumber = objectNumber;
    key.columnNumber = columnNumber;
    return std::binary_search(entries.begin(), entries.end(), key, CompareOracleColumnEntries);
}
