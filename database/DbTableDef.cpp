#include "database/DbTableDef.h"

#include "database/DbObjectPages.h"
#include "database/DbTableExtractor.h"
#include "database/DbValueHelpers.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StdioFiles.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>

const BYTE DB_TABLE_FILE_MAGIC[64] = "Velmorant DB Table File V 1.1\n\r";

namespace {

struct DbTypeRow {
    UINT id;
    const char* name;
};

// Codes 1 to 50 in order.
const DbTypeRow kTypes[DB_TYPE_CODE_MAX] = {
    {38000, "CHAR"},     {38027, "CHARACTER"},     {38001, "VARCHAR"},   {38006, "VARCHAR2"},
    {38017, "LONG"},     {38002, "LONG VARCHAR"},  {38021, "RAW"},       {38018, "LONG RAW"},
    {38009, "TINYINT"},  {38003, "SMALLINT"},      {38004, "INT"},       {38022, "INTEGER"},
    {38023, "BIGINT"},   {38010, "FLOAT"},         {38011, "DOUBLE"},    {38005, "REAL"},
    {38007, "NUMBER"},   {38024, "DECIMAL"},       {38014, "NUMERIC"},   {38008, "DATE"},
    {38025, "TIME"},     {38026, "TIMESTAMP"},     {38015, "SMALLDATETIME"}, {38016, "DATETIME"},
    {38012, "SMALLMONEY"}, {38013, "MONEY"},       {38019, "CLOB"},      {38020, "BLOB"},
    {38028, "GRAPHIC"},  {38029, "VARGRAPHIC"},    {38030, "BIT"},       {38031, "NCHAR"},
    {38032, "NVARCHAR"}, {38033, "IMAGE"},         {38034, "TEXT"},      {38035, "SQL_VARIANT"},
    {38036, "NTEXT"},    {38037, "VARBINARY"},     {38038, "SYSNAME"},   {38039, "BYTE"},
    {38040, "INT8"},     {38041, "SMALLFLOAT"},    {38042, "SERIAL"},    {38043, "SERIAL8"},
    {38044, "BOOLEAN"},  {38045, "LVARCHAR"},      {38046, "BINARY"},    {38047, "NVARCHAR2"},
    {38048, "NCLOB"},    {38049, "BFILE"},
};

bool InList(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

int DocumentEngineType()
{
    CCorvessaDoc* document = GetDocument();
    return document ? (int)document->m_dbEngine : 0;
}

void CopyName(char* out, const char* text)
{
    size_t n = text ? strnlen(text, DB_NAME_SIZE - 1) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

bool WriteByte(FILE* file, BYTE b)
{
    return win_fwrite(&b, 1, 1, file) == 1;
}

bool WriteName(FILE* file, const char* text)
{
    size_t n = strnlen(text, DB_NAME_SIZE);
    if (n >= DB_NAME_SIZE)
        return false;
    return WriteByte(file, (BYTE)n) && (n == 0 || win_fwrite(text, 1, n, file) == n);
}

// A name of at most 135 bytes into a 136-byte field.
bool ReadName(FILE* file, char* out)
{
    BYTE n = 0;
    if (win_fread(&n, 1, 1, file) != 1 || n >= DB_NAME_SIZE)
        return false;
    if (n && win_fread(out, 1, n, file) != n)
        return false;
    out[n] = 0;
    return true;
}

bool ReadInt(FILE* file, int& value)
{
    return ReadBE32(file, &value);
}

// Bytes left in the stream after its position; -1 when it cannot tell.
LONGLONG BytesLeft(FILE* file)
{
    struct stat st;
    LONGLONG position = win_ftell(file);
    if (position < 0 || ::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return (LONGLONG)st.st_size - position;
}

// The smallest table and column records (empty names).
const LONGLONG kMinTableRecord = 1 + 8 * 4;
const LONGLONG kMinColumnRecord = 1 + 1 + 3 * 4 + 2 * 2;

} // namespace

void GetDbTypeName(int typeCode, char* out)
{
    CopyName(out, GetDbTypeNameText(typeCode));
}

const char* GetDbTypeNameText(int typeCode)
{
    if (typeCode < 1 || typeCode > DB_TYPE_CODE_MAX)
        return "";
    const DbTypeRow& row = kTypes[typeCode - 1];
    const char* text = FindStringText(row.id);
    return text ? text : row.name;
}

int GetDbTypeCode(const char* name)
{
    if (!name || !*name)
        return 0;
    for (int code = 1; code <= DB_TYPE_CODE_MAX; ++code)
        if (std::strcmp(GetDbTypeNameText(code), name) == 0)
            return code;
    return 0;
}

int DefaultDbDisplayLength(int typeCode)
{
    if (InList(typeCode, {5, 8, 27, 28, 49}))
        return 100;
    if (typeCode == 10)
        return 5;
    if (InList(typeCode, {11, 14, 16, 17}))
        return 10;
    if (typeCode == 20)
        return 13;
    return 0;
}

bool IsDbNumericType(int c)
{
    return (c >= 9 && c <= 19) || c == 41 || c == 43 || c == 44 || (c >= 52 && c <= 54);
}

bool IsDbDateTimeType(int c)
{
    return c >= 20 && c <= 24;
}

bool IsDbMoneyType(int c)
{
    return InList(c, {25, 26, 51});
}

bool IsDbCharType(int c)
{
    return InList(c, {1, 3, 4, 6, 32, 33, 35, 39});
}

bool IsDbBinaryType(int c)
{
    return InList(c, {7, 47, 100});
}

bool IsDbLargeObjectType(int c)
{
    return InList(c, {5, 8, 27, 28, 34, 49, 55, 56});
}

bool DbTypeTakesLength(int c)
{
    // NUMBER keeps its precision and scale too (NUMBER(10,2)).
    if (InList(c, {1, 2, 3, 4, 6, 7, 17, 18, 19, 32, 33, 38, 47, 48}))
        return true;
    if (InList(c, {10, 11, 14, 16, 25, 26}))
        return DocumentEngineType() != 4;
    if (c == 35)
        return DocumentEngineType() != 6;
    return false;
}

// ---- CDbColumnDef ----

CDbColumnDef::CDbColumnDef()
{
    Set("", 0, 0, 0, 1, 0, 0);
}

void CDbColumnDef::Set(const char* columnName, int type, int columnLength, int columnScale, int isNullable, short a,
                       short b)
{
    std::memset(name, 0, sizeof name);
    CopyName(name, columnName);
    typeCode = type;
    length = columnLength;
    scale = columnScale;
    nullable = isNullable;
    flags = 0;
    layoutA = a;
    layoutB = b;
}

int CDbColumnDef::GetDisplayLength() const
{
    return length ? length : DefaultDbDisplayLength(typeCode);
}

// ---- CDbTableDef ----

CDbTableDef::CDbTableDef()
{
    std::memset(name, 0, sizeof name);
}

const CDbColumnDef* CDbTableDef::GetColumn(int index) const
{
    if (index < 0 || index >= GetColumnCount())
        return nullptr;
    return &m_columns[(size_t)index];
}

int CDbTableDef::FindColumn(const char* columnName) const
{
    for (int i = 0; i < GetColumnCount(); ++i)
        if (columnName && std::strcmp(m_columns[(size_t)i].name, columnName) == 0)
            return i;
    return -1;
}

bool CDbTableDef::AddColumn(const CDbColumnDef& column)
{
    try {
        m_columns.push_back(column);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDbTableDef::InsertColumn(int index, const CDbColumnDef& column)
{
    if (index < 0)
        return false;
    index = std::min(index, GetColumnCount());
    try {
        m_columns.insert(m_columns.begin() + index, column);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDbTableDef::SetColumn(int index, const CDbColumnDef& column)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    m_columns[(size_t)index] = column;
    return true;
}

bool CDbTableDef::GetColumnCopy(int index, CDbColumnDef* out) const
{
    if (index < 0 || index >= GetColumnCount() || !out)
        return false;
    *out = m_columns[(size_t)index];
    return true;
}

bool CDbTableDef::RemoveColumn(int index)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    m_columns.erase(m_columns.begin() + index);
    return true;
}

void CDbTableDef::RemoveAllColumns()
{
    m_columns.clear();
    requiredColumns = 0;
}

void CDbTableDef::CopyFrom(const CDbTableDef& other)
{
    if (&other == this)
        return;
    RemoveAllColumns();
    ULONGLONG keep = engineValue2;
    std::vector<CDbColumnDef> columns = other.m_columns;
    *this = other;
    engineValue2 = keep;
    m_columns.swap(columns);
}

bool CDbTableDef::MatchesObjectIds(int firstId, int secondId) const
{
    return objectId2 != 0 && objectId == firstId && objectId2 == secondId;
}

bool CDbTableDef::Write(FILE* file) const
{
    if (!WriteName(file, name))
        return false;
    for (int v : {objectKey1, objectKey2, objectId, engineValue1, engineValue5, tableFlag, requiredColumns,
                  GetColumnCount()})
        if (!WriteBE32(file, (DWORD)v))
            return false;
    for (const CDbColumnDef& c : m_columns) {
        if (!WriteName(file, c.name) || !WriteName(file, GetDbTypeNameText(c.typeCode)) ||
            !WriteBE32(file, (DWORD)c.length) || !WriteBE32(file, (DWORD)c.scale) ||
            !WriteBE32(file, (DWORD)c.nullable) || !WriteBE16(file, (WORD)c.layoutA) ||
            !WriteBE16(file, (WORD)c.layoutB))
            return false;
    }
    return true;
}

bool CDbTableDef::Read(FILE* file)
{
    m_columns.clear();
    int count = 0;
    if (!ReadName(file, name) || !ReadInt(file, objectKey1) || !ReadInt(file, objectKey2) ||
        !ReadInt(file, objectId) || !ReadInt(file, engineValue1) || !ReadInt(file, engineValue5) ||
        !ReadInt(file, tableFlag) || !ReadInt(file, requiredColumns) || !ReadInt(file, count) || count < 0)
        return false;
    LONGLONG left = BytesLeft(file);
    if (left >= 0 && (LONGLONG)count > left / kMinColumnRecord)
        return false;
    for (int i = 0; i < count; ++i) {
        CDbColumnDef c;
        char typeName[DB_NAME_SIZE];
        short a = 0, b = 0;
        if (!ReadName(file, c.name) || !ReadName(file, typeName) || !ReadInt(file, c.length) ||
            !ReadInt(file, c.scale) || !ReadInt(file, c.nullable) || !ReadBE16(file, &a) || !ReadBE16(file, &b))
            return false;
        c.typeCode = GetDbTypeCode(typeName);
        c.layoutA = a;
        c.layoutB = b;
        if (!AddColumn(c))
            return false;
    }
    return true;
}

CString CDbTableDef::BuildCreateTableText(const char* tableName, int engineType) const
{
    std::string text = "CREATE TABLE ";
    text += QuoteDbIdentifier(tableName ? tableName : "", engineType);
    text += "\r\n(\r\n";
    for (int i = 0; i < GetColumnCount(); ++i) {
        const CDbColumnDef& c = m_columns[(size_t)i];
        text += '\t';
        text += QuoteDbIdentifier(c.name, engineType);
        text += '\t';
        text += GetDbTypeNameText(c.typeCode);
        if (DbTypeTakesLength(c.typeCode) && (c.length || c.scale)) {
            text += "(" + std::to_string(c.length);
            if (c.scale)
                text += "," + std::to_string(c.scale);
            text += ")";
        }
        if (c.nullable == 0)
            text += " NOT NULL";
        text += i + 1 < GetColumnCount() ? ",\r\n" : "\r\n";
    }
    text += ");\r\n";
    return CString(text.c_str());
}

// ---- CDbTableList ----

CDbTableDef* CDbTableList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_defs[(size_t)index].get();
}

bool CDbTableList::Add(CDbTableDef* def)
{
    std::unique_ptr<CDbTableDef> owned(def);
    try {
        m_defs.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDbTableList::InsertAt(int index, CDbTableDef* def)
{
    std::unique_ptr<CDbTableDef> owned(def);
    if (index < 0)
        return false;
    index = std::min(index, GetCount());
    try {
        m_defs.insert(m_defs.begin() + index, std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CDbTableList::SetAt(int index, const CDbTableDef& def)
{
    CDbTableDef* stored = GetAt(index);
    if (!stored)
        return false;
    stored->CopyFrom(def);
    return true;
}

bool CDbTableList::GetCopy(int index, CDbTableDef* out) const
{
    CDbTableDef* stored = GetAt(index);
    if (!stored || !out)
        return false;
    out->CopyFrom(*stored);
    return true;
}

bool CDbTableList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_defs.erase(m_defs.begin() + index);
    return true;
}

void CDbTableList::RemoveAll()
{
    m_defs.clear();
}

int CDbTableList::FindByName(const char* tableName) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (tableName && std::strcmp(m_defs[(size_t)i]->name, tableName) == 0)
            return i;
    return -1;
}

int CDbTableList::FindByObjectId(int id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_defs[(size_t)i]->objectId == id)
            return i;
    return -1;
}

int CDbTableList::FindByKeys(int key2, int id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_defs[(size_t)i]->objectKey2 == key2 && m_defs[(size_t)i]->objectId == id)
            return i;
    return -1;
}

int CDbTableList::FindByEitherId(int id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_defs[(size_t)i]->objectId2 != 0 && m_defs[(size_t)i]->objectId2 == id)
            return i;
    return FindByObjectId(id);
}

CDbTableDef* CDbTableList::FindForObject(const CDbObjectPages* object) const
{
    if (!object)
        return nullptr;
    int i = FindByName(object->tableName);
    return i < 0 ? nullptr : GetAt(i);
}

bool CDbTableList::IsNameFree(int index, const char* tableName) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (i != index && tableName && std::strcmp(m_defs[(size_t)i]->name, tableName) == 0)
            return false;
    return true;
}

bool CDbTableList::MakeDefaultName(char* out) const
{
    for (int n = 1; n <= 65534; ++n) {
        snprintf(out, DB_NAME_SIZE, "TABLE%03d", n);
        if (FindByName(out) < 0)
            return true;
    }
    return false;
}

bool CDbTableList::WriteTableDefStream(FILE* file) const
{
    if (!file || win_fwrite(DB_TABLE_FILE_MAGIC, 1, 64, file) != 64 || !WriteBE32(file, (DWORD)m_engineType) ||
        !WriteBE32(file, (DWORD)m_engineVersion) || !WriteBE32(file, (DWORD)GetCount()))
        return false;
    for (const auto& def : m_defs)
        if (!def->Write(file))
            return false;
    return true;
}

bool CDbTableList::WriteTableDefFile(const char* path) const
{
    FILE* file = win_fopen(path, "wb");
    if (!file)
        return false;
    bool ok = WriteTableDefStream(file) && fflush(file) == 0;
    if (win_fclose(file) != 0)
        ok = false;
    if (!ok)
        win_remove(path);
    return ok;
}

bool CDbTableList::ReadTableDefStream(FILE* file)
{
    BYTE magic[64];
    if (!file || win_fread(magic, 1, 64, file) != 64 || std::memcmp(magic, DB_TABLE_FILE_MAGIC, 64) != 0)
        return false;
    CDbTableList read;
    int count = 0;
    if (!ReadInt(file, read.m_engineType) || !ReadInt(file, read.m_engineVersion) || !ReadInt(file, count) ||
        count < 0)
        return false;
    LONGLONG left = BytesLeft(file);
    if (left >= 0 && (LONGLONG)count > left / kMinTableRecord)
        return false;
    for (int i = 0; i < count; ++i) {
        CDbTableDef* def = new (std::nothrow) CDbTableDef;
        if (!def)
            return false;
        if (!def->Read(file)) {
            delete def;
            return false;
        }
        if (!read.Add(def))
            return false;
    }
    Swap(read);
    return true;
}

bool CDbTableList::ReadTableDefFile(const char* path)
{
    FILE* file = win_fopen(path, "rb");
    if (!file)
        return false;
    bool ok = ReadTableDefStream(file);
    win_fclose(file);
    return ok;
}

void CDbTableList::Swap(CDbTableList& other)
{
    m_defs.swap(other.m_defs);
    std::swap(m_engineType, other.m_engineType);
    std::swap(m_engineVersion, other.m_engineVersion);
}
