// The Sybase system catalogue: the first pages of sysobjects, sysindexes
// and syscolumns among the database's first 128 pages, then their rows
// (and systabstats') read through page chains under fixed column lists of
// three server-version families, turned into table definitions. The
// document's list is replaced only when the read succeeded. Also the
// geometry detector, which finds page size, byte order, database base
// offset and layout version from the volume's first 512 KB.
#pragma once

#include "database/DbTableDef.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CSybaseExtractor;

const int SYBASE_CATALOG_PAGES = 128;
const int SYBASE_NAME_LENGTH = 30;
// The document's server-version setting that leaves the version to the
// geometry detector.
const DWORD SYBASE_VERSION_AUTOMATIC = 0x80000000u;

enum SybaseCatalogList : int {
    SYB_LIST_O1,
    SYB_LIST_O2,
    SYB_LIST_O3,
    SYB_LIST_I1,
    SYB_LIST_I3,
    SYB_LIST_T1,
    SYB_LIST_T3,
    SYB_LIST_C1,
    SYB_LIST_C2,
    SYB_LIST_C3,
};
const std::vector<CDbColumnDef>& GetSybaseCatalogColumns(SybaseCatalogList list);

struct SybaseCatalogTable {
    char name[SYBASE_NAME_LENGTH + 1] = {};
    int objectId = 0;
    int firstPage = 0;
    int minLength = 0;
    int pageCount = 0;
    ULONGLONG rowCount = 0;
};

struct SybaseCatalogColumn {
    char name[SYBASE_NAME_LENGTH + 1] = {};
    int objectId = 0;
    int columnId = 0;
    int status = 0;
    int storageType = 0;
    int length = 0;
    int offset = 0;
    int userType = 0;
    int precision = 0;
    int scale = 0;
};

// What the row readers fill.
struct SybaseCatalogState {
    std::vector<SybaseCatalogTable> tables;
    std::vector<SybaseCatalogColumn> columns;
    int systabstatsPage = 0;
    bool newLists = false; // the lists of versions 3 and above (I3: first is column 9)
};

int MapSybaseUserType(int userType);
int MapSybaseStorageType(int storageType);

// The page table of the first 128 pages.
void ReleaseCatalogPage(DWORD pageNumber);
int FindNextCatalogPage(int object);
bool IsCatalogPageReleased(DWORD pageNumber);
int FindSybaseCatalogPages(CCorvessaDoc& document, CDiskVolume* volume, int* sysobjects, int* sysindexes,
                           int* syscolumns);

int FindCatalogTable(const std::vector<SybaseCatalogTable>& tables, int objectId);
bool HasCatalogColumn(const std::vector<SybaseCatalogColumn>& columns, int objectId, int columnId);
bool CompareCatalogTables(const SybaseCatalogTable& a, const SybaseCatalogTable& b);
bool CompareCatalogColumns(const SybaseCatalogColumn& a, const SybaseCatalogColumn& b);

// Row readers: 0 only when a column of the row cannot be read.
int ReadSysobjectsRow(CSybaseExtractor& x, SybaseCatalogState& state, const CDbTableList& defined);
int ReadSysindexesRow(CSybaseExtractor& x, SybaseCatalogState& state);
int ReadSystabstatsRow(CSybaseExtractor& x, SybaseCatalogState& state);
int ReadSyscolumnsRow(CSybaseExtractor& x, SybaseCatalogState& state);

// Nonzero when the document's table list was rebuilt (at least one table
// and one column); the server version is the document's m_dbSybaseVersion.
int ScanSybaseCatalog(CCorvessaDoc& document, CDiskVolume* volume);
// The same with the version given.
int ScanSybaseCatalogVersion(CCorvessaDoc& document, CDiskVolume* volume, int version);

// ---- the geometry detector ----
struct SybaseGeometry {
    int version = 0;
    int pageSize = 0;
    int byteOrder = 0;
    ULONGLONG baseOffset = 0;
};
bool IsSybasePageSize(int size);
// The header's field tests in one byte order; the page number through pageNumber.
int TestSybaseHeader(const BYTE* page, int byteOrder, DWORD* pageNumber);
int DetectSybaseHeaderOrder(const BYTE* page, int* byteOrder, DWORD* pageNumber);
int GetSybasePageVersion(const BYTE* page, int pageSize, int byteOrder);
int DetectSybaseGeometry(CDiskVolume* volume, SybaseGeometry* geometry);

// What the Sybase scan starts with: the geometry of the volume (page size,
// byte order and base offset set for the scan and the extractors made
// later), the server version (the detector's under "automatic") and the
// catalogue read. The version and whether the catalogue was read.
struct SybaseScanSetup {
    bool geometry = false;
    bool catalog = false;
    int version = 0;
    int byteOrder = 1;
    ULONGLONG baseOffset = 0;
};
SybaseScanSetup PrepareSybaseScan(CCorvessaDoc& document, CDiskVolume* volume);
