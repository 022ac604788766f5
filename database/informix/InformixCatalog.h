// The Informix catalogue: the column lists of systables, syscolumns and the
// tblspace extent entries, the column type mapping, and the read of each
// database's systables and syscolumns partitions into table definitions.
#pragma once

#include "database/DbTableDef.h"

#include <vector>

class CCorvessaDoc;

const std::vector<CDbColumnDef>& GetInformixSystablesColumns();
const std::vector<CDbColumnDef>& GetInformixSyscolumnsColumns();
const std::vector<CDbColumnDef>& GetInformixTblspaceExtentColumns();

// coltype (its low 8 bits) to a column type code; 0 for none.
int InformixTypeToCode(int coltype);
// collength holds the precision (high byte) and the scale (low byte).
bool InformixLengthIsPacked(int typeCode);

struct InformixCatalogTable {
    char name[DB_NAME_SIZE] = {};
    DWORD tabid = 0;
    int partnum = 0;
    ULONGLONG rows = 0;
};

struct InformixCatalogColumn {
    char name[64] = {};
    DWORD tabid = 0;
    int colno = 0;
    int coltype = 0;
    int collength = 0;
};

class CDiskVolume;
// The tables ('T' rows) of a systables partition, sorted by name and tabid;
// false when the partition does not open.
bool ReadInformixSystables(CDiskVolume* volume, int byteOrder, int partnum, std::vector<InformixCatalogTable>& out);
// The columns of a syscolumns partition, sorted by tabid and colno.
bool ReadInformixSyscolumns(CDiskVolume* volume, int byteOrder, int partnum,
                            std::vector<InformixCatalogColumn>& out);
CDbColumnDef MakeInformixColumnDef(const InformixCatalogColumn& column);

// Rebuilds the document's table list from the catalogue of every database
// entry of the root information; 1 when at least one database was read. A
// table name that an earlier database gave is prefixed with its database's
// name and ".". The list is replaced only on success.
int ScanInformixCatalog(CCorvessaDoc& document, const char* path, int);
