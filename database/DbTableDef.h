// Table and column definitions, the column type codes, the list of
// definitions the document keeps, the CREATE TABLE text and the table
// definition file (.TBL: big-endian, names of at most 135 bytes).
#pragma once

#include "engine/DocumentServices.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdio>
#include <memory>
#include <vector>

class CDbObjectPages;

const int DB_NAME_SIZE = 136; // name fields: 135 bytes and the terminator
const int DB_TYPE_CODE_MAX = 50;
// String ids of the type names: code n (1 to 50) has its own id below.
const UINT IDS_DB_TYPE_FIRST = 38000;

// Name of a type code ("" for 0 and codes without a name); out holds at
// least DB_NAME_SIZE bytes.
void GetDbTypeName(int typeCode, char* out);
const char* GetDbTypeNameText(int typeCode);
// The lowest code whose name equals the text exactly; 0 when none.
int GetDbTypeCode(const char* name);
int DefaultDbDisplayLength(int typeCode);
bool IsDbNumericType(int typeCode);
bool IsDbDateTimeType(int typeCode);
bool IsDbMoneyType(int typeCode);
bool IsDbCharType(int typeCode);
bool IsDbBinaryType(int typeCode);
bool IsDbLargeObjectType(int typeCode);
// Depends on the document's engine type (SQL Server and Access drop some lengths).
bool DbTypeTakesLength(int typeCode);

class CDbColumnDef {
public:
    CDbColumnDef();
    void Set(const char* columnName, int type, int columnLength, int columnScale, int isNullable, short a, short b);
    int GetDisplayLength() const;

    char name[DB_NAME_SIZE];
    int typeCode;
    int length;
    int scale;
    int nullable;
    int flags;
    short layoutA;
    short layoutB;
};

class CDbTableDef {
public:
    CDbTableDef();

    int GetColumnCount() const { return (int)m_columns.size(); }
    CDbColumnDef* GetColumns() { return m_columns.empty() ? nullptr : m_columns.data(); }
    const CDbColumnDef* GetColumns() const { return m_columns.empty() ? nullptr : m_columns.data(); }
    const CDbColumnDef* GetColumn(int index) const;
    int FindColumn(const char* columnName) const;
    bool AddColumn(const CDbColumnDef& column);
    bool InsertColumn(int index, const CDbColumnDef& column);
    bool SetColumn(int index, const CDbColumnDef& column);
    bool GetColumnCopy(int index, CDbColumnDef* out) const;
    bool RemoveColumn(int index);
    void RemoveAllColumns();
    // Every field but engineValue2, then copies of the columns.
    void CopyFrom(const CDbTableDef& other);
    // One table record of the .TBL file.
    bool Write(FILE* file) const;
    bool Read(FILE* file);
    // Names that are not plain are quoted as the engine's scripts quote them.
    CString BuildCreateTableText(const char* tableName, int engineType = 0) const;
    // The second object id is not 0 and both ids equal the given pair.
    bool MatchesObjectIds(int firstId, int secondId) const;
    // The last 32-bit figure of the definition (its required column count).
    int GetLastFigure() const { return requiredColumns; }

    char name[DB_NAME_SIZE];
    int objectKey1 = 0;
    int objectKey2 = 0;
    int objectId = 0;
    int objectId2 = 0;
    int engineValue1 = 0;
    ULONGLONG engineValue2 = 0;
    int engineValue3 = 0;
    int engineValue4 = 0;
    int engineValue5 = 0;
    short engineValue6 = 0;
    BYTE engineValue7 = 0;
    int engineValue8 = 0;
    int engineValue9 = 0;
    int engineValue10 = 0;
    ULONGLONG catalogRows = 0;
    ULONGLONG catalogPage = 0;
    int chainsMatched = 0;
    int singlePages[8] = {};
    int tableFlag = 1;
    int requiredColumns = 0;

private:
    std::vector<CDbColumnDef> m_columns;
};

class CDbTableList : public IDocumentModel {
public:
    int GetCount() const { return (int)m_defs.size(); }
    CDbTableDef* GetAt(int index) const;
    bool Add(CDbTableDef* def); // takes ownership
    bool InsertAt(int index, CDbTableDef* def);
    bool SetAt(int index, const CDbTableDef& def);
    bool GetCopy(int index, CDbTableDef* out) const;
    bool RemoveAt(int index);
    void RemoveAll() override;
    int FindByName(const char* tableName) const;
    int FindByObjectId(int id) const;
    int FindByKeys(int key2, int id) const;
    int FindByEitherId(int id) const;
    CDbTableDef* FindForObject(const CDbObjectPages* object) const;
    bool IsNameFree(int index, const char* tableName) const;
    bool MakeDefaultName(char* out) const;

    // Replaced only when the whole file was read (list and header untouched otherwise).
    bool WriteTableDefFile(const char* path) const;
    bool ReadTableDefFile(const char* path);
    // The same on open streams (the writer leaves closing and deleting to its caller).
    bool WriteTableDefStream(FILE* file) const;
    bool ReadTableDefStream(FILE* file);
    // Exchanges definitions and header with another list.
    void Swap(CDbTableList& other);

    int m_engineType = 0;
    int m_engineVersion = 0;

private:
    std::vector<std::unique_ptr<CDbTableDef>> m_defs;
};

// 64 bytes: the text and zeros.
extern const BYTE DB_TABLE_FILE_MAGIC[64];
