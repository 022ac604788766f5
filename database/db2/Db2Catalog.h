// The DB2 catalogue: the rows of SYSTABLES (one a table) and SYSCOLUMNS
// (one a column), read under fixed column lists, rebuild the table
// definitions, each keyed by its table's TID (objectKey2) and FID
// (objectId) as the found objects are by their page-header keys 2 and 3.
// The two tables come from the catalogue's table files "SQL00002.DAT" and
// "SQL00003.DAT" of a folder, or from the found objects of ids 5 and 6.
// Definitions replace the document's only when a read made some.
#pragma once

#include "database/DbTableDef.h"

#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CDb2Extractor;

const int DB2_SYSTABLES_OBJECT = 5;
const int DB2_SYSCOLUMNS_OBJECT = 6;
const int DB2_CATALOG_NAME = 128; // names of at most 127 characters

// The column lists of SYSTABLES (46 columns) and SYSCOLUMNS (36).
const std::vector<CDbColumnDef>& GetDb2SysTablesColumns();
const std::vector<CDbColumnDef>& GetDb2SysColumnsColumns();

struct Db2CatalogTable {
    char name[DB2_CATALOG_NAME] = {};
    int fid = 0;
    int tid = 0;
};

struct Db2CatalogColumn {
    char name[DB2_CATALOG_NAME] = {};
    char table[DB2_CATALOG_NAME] = {};
    int colno = 0;
    int typeCode = 0;
    int length = 0;
    int scale = 0;
    int nullable = 0;
};

// The current record of a SYSTABLES or SYSCOLUMNS extractor into a work
// list; 1 always (a row that does not read or qualify is passed over).
// defined: the definitions already made, whose keys a table must not repeat.
int ParseDb2SysTablesRow(const CDbTableList& defined, CDb2Extractor& x, std::vector<Db2CatalogTable>& tables);
int ParseDb2SysColumnsRow(CDb2Extractor& x, const std::vector<Db2CatalogTable>& tables,
                          std::vector<Db2CatalogColumn>& columns);
// Tables by name, TID and FID; columns by table name and COLNO.
void SortDb2CatalogTables(std::vector<Db2CatalogTable>& tables);
void SortDb2CatalogColumns(std::vector<Db2CatalogColumn>& columns);
// One definition a table, with its columns in COLNO order.
bool MakeDb2TableDefs(const std::vector<Db2CatalogTable>& tables, const std::vector<Db2CatalogColumn>& columns,
                      CDbTableList& out);

// The rows of SYSTABLES (tables) or SYSCOLUMNS read page by page from the
// start of a volume holding its table file, into the work lists.
bool ReadDb2CatalogVolume(CCorvessaDoc& document, CDiskVolume* volume, bool tables,
                          std::vector<Db2CatalogTable>& tableList, std::vector<Db2CatalogColumn>& columnList);

// 1 when the document's table list was rebuilt from the two catalogue
// files of the folder (given with or without its trailing '\'); each file
// is read through a volume of its own.
int ReadDb2CatalogFiles(CCorvessaDoc& document, const char* folder);
// 1 when it was rebuilt from the found objects 5 and 6 on the volume.
int ReadDb2CatalogObjects(CCorvessaDoc& document, CDiskVolume* volume);
