// The Oracle data dictionary: the block geometry of a datafile found by its
// block headers, the segment headers of the object table and of the
// dictionary cluster, and table definitions made of their object, table and
// column rows.
#pragma once

#include "database/DbTableDef.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CCorvessaDoc;
class CDiskVolume;

// Column lists of the dictionary tables, by format generation.
extern const std::vector<CDbColumnDef> kOracleObjColumnsV1;
extern const std::vector<CDbColumnDef> kOracleTabColumnsV1;
extern const std::vector<CDbColumnDef> kOracleColColumnsV1;
extern const std::vector<CDbColumnDef> kOracleObjColumnsV2;
extern const std::vector<CDbColumnDef> kOracleTabColumnsV2;
extern const std::vector<CDbColumnDef> kOracleColColumnsV2;

struct OracleObjectEntry {
    char name[DB_NAME_SIZE];
    int objectNumber;
    int ownerNumber;
};

struct OracleTableEntry {
    int objectNumber;
    int columnCount;
    int clusterKey;
    int nextColumn;
};

struct OracleColumnEntry {
    char name[64];
    int objectNumber;
    int columnNumber;
    int typeNumber;
    int length;
    int scale;
    int precision;
    int nullable;
    int charsetId;
    int charsetForm;
};

bool IsOraclePageSize(int pageSize);
bool IsOracleSegmentHeaderType(int type);

// A segment header block at a byte position of the data file (block 0 at 0).
// A byte order of 0 is found from the block address and stored.
int CheckOracleSegmentHeader(ULONGLONG position, const BYTE* block, int pageSize, BYTE* type, BYTE* format,
                             int* blockAddress, int* byteOrder);
int FindOraclePageGeometry(CDiskVolume& volume, int* byteOrder, int* pageSize, int* format, ULONGLONG* dataStart);
int FindOracleDictionary(CDiskVolume& volume, int* objectHeader, int* clusterHeader, int* fileBase, int* byteOrder,
                         int* format, ULONGLONG* dataStart);

// The dictionary of the volume, or of a datafile opened as a flat file, into
// the document's table definitions. The list is replaced only when the read
// succeeded.
int ReadOracleDictionary(CCorvessaDoc& document, CDiskVolume* volume);
int ReadOracleDictionaryFile(CCorvessaDoc& document, const char* path);
int ReadOracleDictionaryV1(CCorvessaDoc& document, const char* name, CDiskVolume& volume, int objectHeader,
                           int clusterHeader, int fileBase, int byteOrder, int format, ULONGLONG dataStart);
int ReadOracleDictionaryV2(CCorvessaDoc& document, const char* name, CDiskVolume& volume, int objectHeader,
                           int clusterHeader, int fileBase, int byteOrder, int format, ULONGLONG dataStart);

bool CompareOracleObjectEntries(const OracleObjectEntry& a, const OracleObjectEntry& b);
bool CompareOracleColumnEntries(const OracleColumnEntry& a, const OracleColumnEntry& b);
const OracleObjectEntry* FindOracleObjectEntry(const std::vector<OracleObjectEntry>& entries, int objectNumber);
OracleTableEntry* FindOracleTableEntryByCluster(std::vector<OracleTableEntry>& entries, int clusterKey);
OracleTableEntry* FindOracleTableEntryByObject(std::vector<OracleTableEntry>& entries, int objectNumber);
bool HasOracleColumnEntry(const std::vector<OracleColumnEntry>& entries, int objectNumber, int columnNumber);
