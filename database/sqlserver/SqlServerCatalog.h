// The SQL Server system catalogue: the server version from the first pages
// of the database file, then the rows of the system tables that describe
// tables, their storage and their columns, turned into table definitions.
// The volume holds the database file from its first sector (page n at byte
// n × 8192). Definitions replace the document's only when the read
// succeeded.
#pragma once

#include "database/DbTableDef.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CSqlServerExtractor;

const int SQLSERVER_CATALOG_PAGES = 1024;

// System type id to column type code; 0 for ids without one.
int MapSqlServerTypeId(int typeId);
bool IsNumericColumnType(int typeCode);

// The fixed column lists of the system tables.
enum SqlCatalogList : int {
    SQL_LIST_SYSOBJECTS,
    SQL_LIST_SYSSCHOBJS,
    SQL_LIST_SYSINDEXES,
    SQL_LIST_SYSCOLUMNS70,
    SQL_LIST_SYSCOLUMNS2000,
    SQL_LIST_COLUMNS2005,
    SQL_LIST_SYSALLOCUNITS,
    SQL_LIST_SYSROWSETS,
};
const std::vector<CDbColumnDef>& GetSqlCatalogColumns(SqlCatalogList list);

struct SqlCatalogTable {
    char name[131] = {};
    int objectId = 0;
    DWORD firstPage = 0;
    DWORD firstPageCopy = 0;
    ULONGLONG rootPage = 0;
    int minLength = 0;
    int dataPages = 0;
    int usedPages = 0;
    ULONGLONG rows = 0;
    ULONGLONG firstIam = 0;
    short keyLength = 0;
    BYTE indexKind = 0;
    ULONGLONG rowsetId = 0;
    int pageObjectId = 0;
    // The kind byte of the allocation unit's pages (the high byte of its index id).
    BYTE pageKind = 0;
};

struct SqlCatalogColumn {
    char name[137] = {};
    int objectId = 0;
    int systemType = 0;
    int status = 0;
    int userType = 0;
    int length = 0;
    int precision = 0;
    int scale = 0;
    int columnId = 0;
    int rowOffset = 0;
    int columnOrder = 0;
};

struct SqlCatalogPages {
    int version = 0; // 700, 2000 or 2005
    DWORD firstIndex[4] = {};
    DWORD firstData[4] = {};
};

int DetectSqlServer2005(CDiskVolume* volume, int* version);
int LocateSqlServerCatalogPages(CDiskVolume* volume, SqlCatalogPages* pages);
int ReadSqlServerCatalog2000(CCorvessaDoc& document, CDiskVolume* volume, int version, DWORD sysobjects,
                             DWORD sysindexes, DWORD syscolumns);
int ReadSqlServerCatalog2005(CCorvessaDoc& document, CDiskVolume* volume, DWORD sysschobjs, DWORD sysallocunits,
                             DWORD columns, DWORD sysrowsets, const DWORD* firstData = nullptr);
// The definition of the pages of a found object (its page object id and
// kind byte): the one whose allocation unit carries them (2005 and later,
// objectId2 and objectKey1), else for kind 0 the one of that object id
// (7.0 and 2000, the system tables of every version, and the tables of files
// made by 2000 and attached to a later version, whose pages carry the
// table's own id); -1 for none.
int FindSqlServerTableDef(const CDbTableList& list, int objectId, BYTE kind);
// Nonzero when the document's table list was rebuilt; the document's
// engine version is then 700, 2000 or 2005.
int ScanSqlServerCatalog(CCorvessaDoc& document, CDiskVolume* volume);

// Row readers: 1 always (a row failing a test is skipped).
int ReadSysobjectsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables, int typeColumn,
                      int idColumn, int nameColumn, const CDbTableList& defined);
int ReadSysindexesRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables);
int ReadSysrowsetsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables);
int ReadSysallocunitsRow(CSqlServerExtractor& x, std::vector<SqlCatalogTable>& tables);
int ReadSyscolumnsRow(CSqlServerExtractor& x, std::vector<SqlCatalogColumn>& columns, int nameColumn,
                      bool version2005);

int FindCatalogTableById(const std::vector<SqlCatalogTable>& tables, int objectId);
int FindCatalogTableByRowset(const std::vector<SqlCatalogTable>& tables, ULONGLONG rowsetId);
bool HasCatalogColumn(const std::vector<SqlCatalogColumn>& columns, int objectId, int columnId);
bool CompareCatalogTables(const SqlCatalogTable& a, const SqlCatalogTable& b);
bool CompareCatalogColumns(const SqlCatalogColumn& a, const SqlCatalogColumn& b);

// Marks of the 7.0/2000 catalogue data pages among the first 1,024 pages.
void ClearCatalogPageMark(int page);
bool IsCatalogPageUnmarked(int page);
int FindCatalogPageMark(int objectId);
