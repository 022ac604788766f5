#include "database/odbc/OdbcWriter.h"

#include "database/DbTableDef.h"
#include "database/DbTableExtractor.h"
#include "platform/win32/Prompt.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const int kAccessEngine = 6;
const int kDb2Engine = 2;

bool InList(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string DiagText(SQLSMALLINT type, SQLHANDLE handle, bool& found)
{
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    found = rc != SQL_NO_DATA && SQL_SUCCEEDED(rc);
    return found ? std::string(reinterpret_cast<char*>(text)) : std::string();
}
}

COdbcWriter::COdbcWriter(CDbTableExtractor* extractor)
    : m_extractor(extractor), m_engineType(extractor ? extractor->GetEngineType() : 0),
      m_columns(extractor ? extractor->GetColumnDefs() : nullptr),
      m_columnCount(extractor ? (WORD)std::clamp(extractor->GetColumnCount(), 0, 0xFFFF) : 0)
{
    m_values.resize(m_columnCount);
    m_isSet.assign(m_columnCount, false);
    m_lengths.assign(m_columnCount, 0);
    BuildTypeTable();
}

COdbcWriter::~COdbcWriter()
{
    Disconnect();
}

void COdbcWriter::BuildTypeTable()
{
    struct Row {
        SQLSMALLINT type;
        std::initializer_list<int> codes;
    };
    const Row rows[] = {
        {SQL_CHAR, {0, 1, 2, 29, 30, 32, 36, 45, 57}},
        {SQL_VARCHAR, {3, 4, 33, 39, 46, 48, 50}},
        {SQL_LONGVARCHAR, {5, 6, 27, 35, 37, 49, 56}},
        {SQL_VARBINARY, {7, 38}},
        {SQL_LONGVARBINARY, {8, 28, 34, 55}},
        {SQL_BINARY, {22, 47}},
        {SQL_TINYINT, {9}},
        {SQL_SMALLINT, {10, 52}},
        {SQL_INTEGER, {11, 12, 43, 53}},
        {SQL_BIGINT, {13, 41, 44}},
        {SQL_FLOAT, {14, 42}},
        {SQL_DOUBLE, {15}},
        {SQL_REAL, {16, 54}},
        {SQL_DECIMAL, {17, 18, 25, 26}},
        {SQL_NUMERIC, {19, 51}},
        {SQL_TYPE_TIME, {21}},
        {SQL_TYPE_TIMESTAMP, {23, 24}},
        {SQL_BIT, {31}},
    };
    std::fill(std::begin(m_sqlTypes), std::end(m_sqlTypes), (SQLSMALLINT)SQL_CHAR);
    for (const Row& row : rows) {
        for (int code : row.codes)
            m_sqlTypes[code] = row.type;
    }
    m_sqlTypes[20] = m_engineType == kDb2Engine ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP;
    m_sqlTypes[40] = m_engineType == kAccessEngine ? SQL_CHAR : SQL_VARBINARY;
}

SQLSMALLINT COdbcWriter::GetSqlType(int typeCode) const
{
    return typeCode >= 0 && typeCode < DB_ODBC_TYPE_CODES ? m_sqlTypes[typeCode] : (SQLSMALLINT)SQL_CHAR;
}

bool COdbcWriter::IsLongDataColumn(int code) const
{
    if (!m_needLongDataLength)
        return false;
    return InList(code, {8, 27, 28, 34, 37, 55, 56}) || ((code == 5 || code == 35) && m_engineType != kAccessEngine);
}

bool COdbcWriter::IsCharacterLongData(int code)
{
    return InList(code, {5, 27, 35, 37, 56});
}

bool COdbcWriter::IsBinaryValueColumn(int code) const
{
    return InList(code, {7, 38, 47}) || (!m_needLongDataLength && InList(code, {8, 28, 34, 55}));
}

bool COdbcWriter::IsTimestampColumn(int code)
{
    return InList(code, {22, 23, 24});
}

bool COdbcWriter::IsScaledNumberColumn(int code)
{
    return InList(code, {17, 18, 19, 25, 26, 51});
}

bool IsBinaryLongType(int code)
{
    return InList(code, {8, 28, 34});
}

int COdbcWriter::TypeOf(int column) const
{
    return m_columns && column >= 0 && column < m_columnCount ? m_columns[column].typeCode : 0;
}

bool COdbcWriter::AllocateHandles()
{
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env) != SQL_SUCCESS)
        return false;
    if (SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) != SQL_SUCCESS)
        return false;
    return SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc) == SQL_SUCCESS;
}

bool COdbcWriter::ReadNeedLongDataLength()
{
    char answer[512] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetInfo(m_dbc, SQL_NEED_LONG_DATA_LEN, answer, sizeof answer, &length);
    m_needLongDataLength = SQL_SUCCEEDED(rc) && answer[0] == 'Y';
    return SQL_SUCCEEDED(rc);
}

bool COdbcWriter::FinishConnect(SQLRETURN rc)
{
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        // The driver's reason, then the caller's own message.
        ShowConnectionError(m_dbc);
        return false;
    }
    if (SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt) != SQL_SUCCESS) {
        m_stmt = nullptr;
        return false;
    }
    ReadNeedLongDataLength();
    return true;
}

bool COdbcWriter::DriverConnect(const char* connection)
{
    Disconnect();
    if (!AllocateHandles())
        return false;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connection, SQL_NTS, out, sizeof out, &outLength,
                                    SQL_DRIVER_NOPROMPT);
    if (!FinishConnect(rc)) {
        Disconnect();
        return false;
    }
    return true;
}

bool COdbcWriter::ConnectDataSource(const char* dataSource, const char* user, const char* password)
{
    Disconnect();
    if (!AllocateHandles())
        return false;
    SQLRETURN rc;
    if (dataSource && *dataSource) {
        rc = SQLConnect(m_dbc, (SQLCHAR*)dataSource, SQL_NTS, (SQLCHAR*)(user ? user : ""), SQL_NTS,
                        (SQLCHAR*)(password ? password : ""), SQL_NTS);
    } else {
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)"", SQL_NTS, out, sizeof out, &outLength,
                              SQL_DRIVER_PROMPT);
    }
    if (!FinishConnect(rc)) {
        Disconnect();
        return false;
    }
    return true;
}

bool COdbcWriter::PrepareInsert()
{
    if (!m_extractor || m_extractor->GetRecordCount() == 0 || !m_stmt)
        return false;
    ReadNeedLongDataLength();
    SQLRETURN rc = SQLPrepare(m_stmt, (SQLCHAR*)m_insertText.c_str(), SQL_NTS);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

bool COdbcWriter::Disconnect()
{
    bool ok = true;
    if (m_stmt) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = nullptr;
    }
    if (m_dbc) {
        SQLRETURN rc = SQLDisconnect(m_dbc);
        // A driver that writes its file at the end fails here when it cannot.
        if (rc == SQL_ERROR) {
            bool found = false;
            std::string text = DiagText(SQL_HANDLE_DBC, m_dbc, found);
            if (found && text.find("not open") == std::string::npos) {
                PromptMessage(0, text, MB_OK | MB_ICONEXCLAMATION);
                ok = false;
            }
        }
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
    if (m_env) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
    return ok;
}

bool COdbcWriter::SetValue(int column, const char* data, int length)
{
    if (column < 0 || column >= m_columnCount)
        return true;
    SetNull(column);
    const int code = TypeOf(column);
    const bool excel = m_extractor && m_extractor->GetOutputMode() == DB_OUTPUT_EXCEL;
    std::vector<char>& value = m_values[column];
    if (IsLongDataColumn(code)) {
        // A text's terminator is no part of its data.
        if (IsCharacterLongData(code) && data && length > 0)
            length = (int)strnlen(data, (size_t)length);
        m_lengths[column] = length;
        if (length <= 0 || !data)
            return true;
        value.assign(data, data + length);
    } else if (!excel && IsTimestampColumn(code)) {
        size_t n = data ? strnlen(data, (size_t)std::max(length, 0)) : 0;
        std::string text = "{ts '" + std::string(data ? data : "", n) + "'}";
        value.assign(text.begin(), text.end());
        value.push_back(0);
        m_lengths[column] = SQL_NTS;
    } else if (!excel && IsBinaryValueColumn(code)) {
        m_lengths[column] = std::max(length, 0);
        if (data && length > 0)
            value.assign(data, data + length);
    } else {
        size_t n = data ? strnlen(data, (size_t)std::max(length, 0)) : 0;
        value.assign(data ? data : "", (data ? data : "") + n);
        value.push_back(0);
        m_lengths[column] = SQL_NTS;
    }
    m_isSet[column] = true;
    return true;
}

bool COdbcWriter::SetNull(int column)
{
    if (column >= 0 && column < m_columnCount) {
        m_values[column].clear();
        m_values[column].shrink_to_fit();
        m_isSet[column] = false;
    }
    return true;
}

void COdbcWriter::FreeValues()
{
    for (int i = 0; i < m_columnCount; ++i)
        SetNull(i);
}

SQLRETURN COdbcWriter::ExecDirect(const std::string& text)
{
    if (!m_stmt)
        return SQL_ERROR;
    return SQLExecDirect(m_stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
}

bool COdbcWriter::ExecuteInsert()
{
    if (!m_stmt)
        return false;
    const bool excel = m_extractor && m_extractor->GetOutputMode() == DB_OUTPUT_EXCEL;
    for (int i = 0; i < m_columnCount; ++i) {
        const SQLUSMALLINT number = (SQLUSMALLINT)(i + 1);
        const int code = TypeOf(i);
        std::vector<char>& value = m_values[i];
        const SQLSMALLINT sqlType = GetSqlType(code);
        if (!m_isSet[i]) {
            m_lengths[i] = SQL_NULL_DATA;
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, excel ? (SQLSMALLINT)SQL_CHAR : sqlType, 1,
                             0, nullptr, 0, &m_lengths[i]);
            continue;
        }
        const SQLULEN textLength = value.empty() ? 0 : strnlen(value.data(), value.size());
        if (excel) {
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, std::max<SQLULEN>(textLength, 1),
                             0, value.data(), (SQLLEN)value.size(), &m_lengths[i]);
            continue;
        }
        if (IsLongDataColumn(code)) {
            const SQLLEN length = (SQLLEN)value.size();
            if (length == 0) {
                m_lengths[i] = SQL_NULL_DATA;
                SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, 1, 0, nullptr, 0,
                                 &m_lengths[i]);
                continue;
            }
            const bool character = IsCharacterLongData(code);
            m_lengths[i] = SQL_LEN_DATA_AT_EXEC(length);
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, character ? SQL_C_CHAR : SQL_C_BINARY,
                             character ? SQL_LONGVARCHAR : SQL_LONGVARBINARY, (SQLULEN)length, 0,
                             (SQLPOINTER)(uintptr_t)number, 0, &m_lengths[i]);
        } else if (IsBinaryValueColumn(code)) {
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_BINARY, sqlType, (SQLULEN)m_lengths[i], 0,
                             value.data(), m_lengths[i], &m_lengths[i]);
        } else if (IsTimestampColumn(code)) {
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, textLength, 0,
                             value.data(), (SQLLEN)value.size(), &m_lengths[i]);
        } else if (IsScaledNumberColumn(code)) {
            const char* point = strrchr(value.data(), '.');
            SQLSMALLINT digits = point ? (SQLSMALLINT)strlen(point + 1) : 0;
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, textLength, digits, value.data(),
                             (SQLLEN)value.size(), &m_lengths[i]);
        } else {
            SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, std::max<SQLULEN>(textLength, 1),
                             0, value.data(), (SQLLEN)value.size(), &m_lengths[i]);
        }
    }
    SQLRETURN rc = SQLExecDirect(m_stmt, (SQLCHAR*)m_insertText.c_str(), SQL_NTS);
    if (rc == SQL_ERROR) {
        FreeValues();
        ShowStatementError(m_stmt);
        return false;
    }
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(m_stmt, &token);
        if (rc == SQL_ERROR) {
            FreeValues();
            ShowStatementError(m_stmt);
            return false;
        }
        if (rc != SQL_NEED_DATA)
            break;
        uintptr_t number = (uintptr_t)token;
        if (number < 1 || number > m_columnCount)
            break;
        const int column = (int)number - 1;
        if (IsLongDataColumn(TypeOf(column))) {
            std::vector<char>& value = m_values[column];
            SQLPutData(m_stmt, value.data(), (SQLLEN)value.size());
        }
    }
    FreeValues();
    return rc != SQL_ERROR;
}

void ShowStatementError(SQLHSTMT stmt)
{
    bool found = false;
    std::string text = DiagText(SQL_HANDLE_STMT, stmt, found);
    if (found)
        PromptMessage(0, text, MB_OK);
}

void ShowConnectionError(SQLHDBC dbc)
{
    bool found = false;
    std::string text = DiagText(SQL_HANDLE_DBC, dbc, found);
    if (found)
        PromptMessage(0, text, MB_OK);
}

DWORD QueryInteger(SQLHSTMT stmt, const char* query)
{
    DWORD value = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS)))
        return 0;
    SQLBindCol(stmt, 1, SQL_C_ULONG, &value, sizeof value, &indicator);
    SQLRETURN rc = SQLFetch(stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc) ? value : 0;
}

void GetExcelTypeWord(int code, std::string& out)
{
    if (IsDbMoneyType(code))
        out = "CURRENCY";
    else if (IsDbNumericType(code))
        out = "NUMBER";
    else
        out = "TEXT";
}

void MakeExcelPartName(ULONGLONG recordsWritten, const char* basePath, std::string& out)
{
    const std::string base = basePath ? basePath : "";
    const ULONGLONG n = recordsWritten / DB_EXCEL_PART_RECORDS;
    char number[32];
    if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".xls") == 0) {
        snprintf(number, sizeof number, "-%llu.xls", (unsigned long long)(n + 1));
        out = base.substr(0, base.size() - 4) + number;
    } else {
        snprintf(number, sizeof number, "-%03llu.xls", (unsigned long long)n);
        out = base + number;
    }
}

std::string GetJetTypeText(int code, int length, int scale)
{
    if (InList(code, {0, 1, 2, 3, 4, 29, 30, 32, 33, 39, 46, 48, 50, 57})) {
        if (length > 0 && length <= 255)
            return "TEXT(" + std::to_string(length) + ")";
        return "MEMO";
    }
    if (InList(code, {5, 6, 27, 35, 36, 37, 49, 56}))
        return "MEMO";
    if (InList(code, {7, 8, 22, 28, 34, 38, 47, 55}))
        return "LONGBINARY";
    if (InList(code, {9, 40}))
        return "BYTE";
    if (InList(code, {10, 52}))
        return "SHORT";
    if (InList(code, {11, 12, 43, 53}))
        return "LONG";
    if (InList(code, {13, 41, 44}))
        return "DECIMAL(19,0)";
    if (InList(code, {14, 15}))
        return "DOUBLE";
    if (InList(code, {16, 42, 54}))
        return "SINGLE";
    if (InList(code, {17, 18, 19, 51})) {
        // Jet keeps at most 28 digits.
        if (length > 0 && length <= 28 && scale >= 0 && scale <= length)
            return "DECIMAL(" + std::to_string(length) + "," + std::to_string(scale) + ")";
        return "DOUBLE";
    }
    if (InList(code, {25, 26}))
        return "CURRENCY";
    if (InList(code, {20, 21, 23, 24}))
        return "DATETIME";
    if (InList(code, {31, 45}))
        return "BIT";
    return "MEMO";
}

std::string QuoteOdbcName(const char* name)
{
    std::string out = "\"";
    for (const char* p = name ? name : ""; *p; ++p) {
        out += *p;
        if (*p == '"')
            out += '"';
    }
    return out + "\"";
}
