// The Excel and Access outputs of CDbTableExtractor: one table through an
// ODBC connection to the target file, one parameterised INSERT per record.
#include "core/SafeName.h"
#include "database/DbTableDef.h"
#include "database/DbTableExtractor.h"
#include "database/DbValueHelpers.h"
#include "database/odbc/OdbcWriter.h"
#include "platform/odbc/OdbcConnectionString.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <cstdio>
#include <cstring>

namespace {

const char kAccessDriver[] = DB_ACCESS_DRIVER_NAME;
const UINT IDS_DB_OVERWRITE_PART = 51395;

std::string ExcelConnection(const std::string& file, bool create)
{
    const std::string dbq = QuoteAttributeValue(file);
    if (create)
        return std::string("DRIVER={") + ODBC_EXCEL_DRIVER_NAME
               + "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;CREATE_DB=\"" + file + "\";DBQ=" + dbq;
    return std::string("DRIVER={") + ODBC_EXCEL_DRIVER_NAME + "};DSN='';FIRSTROWHASNAMES=1;READONLY=FALSE;DBQ=" + dbq;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A binary value as the text outputs write it.
std::string HexText(const char* data, int length)
{
    std::string out((size_t)length * 2 + 3, '\0');
    FormatHexLiteral(reinterpret_cast<const BYTE*>(data), &out[0], length);
    out.resize(strlen(out.c_str()));
    return out;
}

bool IsBinaryTypeCode(int code)
{
    return code == 7 || code == 8 || code == 22 || code == 28 || code == 34 || code == 38 || code == 47 || code == 55;
}
}

std::string CDbTableExtractor::BuildInsertText() const
{
    if (m_columnCount > 0 && !m_columns)
        return std::string();
    std::string text = "INSERT INTO " + QuoteOdbcName(m_tableName) + "(";
    for (int i = 0; i < m_columnCount; ++i)
        text += QuoteOdbcName(m_columns[i].name) + (i + 1 < m_columnCount ? "," : "");
    text += ") VALUES(";
    for (int i = 0; i < m_columnCount; ++i)
        text += i + 1 < m_columnCount ? "?," : "?";
    return text + ")";
}

namespace {
// The CREATE TABLE frame of both outputs; column gives each column's text
// after its quoted name.
std::string CreateTableText(const char* tableName, const CDbColumnDef* columns, int count,
                            std::string (*column)(const CDbColumnDef&))
{
    std::string text = "CREATE TABLE " + QuoteOdbcName(tableName) + "\r\n(\r\n";
    for (int i = 0; i < count; ++i)
        text += "\t" + QuoteOdbcName(columns[i].name) + "\t" + column(columns[i]) + (i + 1 < count ? ",\r\n" : "\r\n");
    return text + ");\r\n";
}

std::string AccessColumnText(const CDbColumnDef& c)
{
    return GetJetTypeText(c.typeCode, c.length, c.scale) + (c.nullable ? "" : " NOT NULL");
}

std::string ExcelColumnText(const CDbColumnDef& c)
{
    std::string word;
    GetExcelTypeWord(c.typeCode, word);
    return word;
}
}

std::string CDbTableExtractor::BuildAccessCreateTable(const char* tableName) const
{
    if (m_columnCount > 0 && !m_columns)
        return std::string();
    return CreateTableText(tableName, m_columns, m_columnCount, AccessColumnText);
}

std::string CDbTableExtractor::BuildExcelCreateTable(const char* tableName) const
{
    if (m_columnCount > 0 && !m_columns)
        return std::string();
    return CreateTableText(tableName, m_columns, m_columnCount, ExcelColumnText);
}

bool CDbTableExtractor::BeginOdbcOutput(const char* path)
{
    if (!m_odbc)
        m_odbc = std::make_unique<COdbcWriter>(this);
    std::string insert = BuildInsertText();
    if (insert.empty()) {
        CloseOdbcOutput();
        return false;
    }
    m_odbc->SetInsertText(insert);
    m_odbcFile = path;
    return true;
}

bool CDbTableExtractor::CreateOdbcTable()
{
    m_odbc->PrepareInsert();
    std::string createTable = m_outputMode == DB_OUTPUT_ACCESS ? BuildAccessCreateTable(m_tableName)
                                                               : BuildExcelCreateTable(m_tableName);
    if (!createTable.empty() && m_odbc->ExecDirect(createTable) != SQL_ERROR)
        return true;
    ShowStatementError(m_odbc->GetStatement());
    return false;
}

bool CDbTableExtractor::FinishOdbcOpen(bool ok)
{
    if (ok) {
        m_odbcValueBuffer.assign(DB_ODBC_VALUE_BUFFER, 0);
        return true;
    }
    m_odbc->Disconnect();
    m_odbc.reset();
    return false;
}

bool CDbTableExtractor::OpenExcelOutput(const char* path)
{
    if (!BeginOdbcOutput(path))
        return false;
    // From the second table on, the file exists and takes one more sheet.
    const bool create = !FileExists(m_odbcFile);
    bool ok = m_odbc->DriverConnect(ExcelConnection(m_odbcFile, create).c_str()) && CreateOdbcTable();
    return FinishOdbcOpen(ok);
}

bool CDbTableExtractor::OpenAccessOutput(const char* path)
{
    if (!BeginOdbcOutput(path))
        return false;
    bool ok = true;
    if (!FileExists(m_odbcFile)) {
        std::string attributes = "CREATE_DB=\"" + m_odbcFile + "\"";
        attributes.push_back('\0');
        attributes.push_back('\0');
        ok = SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kAccessDriver, attributes.data()) != FALSE;
    }
    ok = ok
         && m_odbc->DriverConnect(
             (std::string("DRIVER={") + kAccessDriver + "};DBQ=" + QuoteAttributeValue(m_odbcFile)).c_str())
         && CreateOdbcTable();
    return FinishOdbcOpen(ok);
}

bool CDbTableExtractor::WriteExcelRecord()
{
    if (m_recordsWritten > 0 && m_recordsWritten % DB_EXCEL_PART_RECORDS == 0) {
        if (!m_odbc)
            return false;
        if (!m_odbc->Disconnect()) {
            m_status = DB_STATUS_ODBC_FAILED;
            return false;
        }
        std::string part;
        MakeExcelPartName(m_recordsWritten, m_outputPath.c_str(), part);
        if (!m_outputDir.empty() && !IsPathInsideFolder(m_outputDir.c_str(), part.c_str())) {
            m_status = DB_STATUS_WRITE_FAILED;
            return false;
        }
        if (FileExists(part)) {
            // An older part file goes only when the user says so.
            CString question;
            question.Format(LoadStringText(IDS_DB_OVERWRITE_PART).c_str(), part.c_str(), part.c_str());
            if (PromptMessage(IDS_DB_OVERWRITE_PART, question.Str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                m_status = DB_STATUS_ODBC_FAILED;
                return false;
            }
            SetFileAttributes(part.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFile(part.c_str())) {
                m_status = DB_STATUS_WRITE_FAILED;
                return false;
            }
        }
        m_odbcFile = part;
        if (!m_odbc->DriverConnect(ExcelConnection(part, true).c_str()) || !CreateOdbcTable()) {
            m_status = DB_STATUS_ODBC_FAILED;
            return false;
        }
    }
    if (!m_odbc || m_odbcValueBuffer.empty())
        return false;
    char* buffer = m_odbcValueBuffer.data();
    const int size = (int)m_odbcValueBuffer.size();
    for (int i = 0; i < m_columnCount; ++i) {
        if (!GetColumnText(i, buffer, size))
            break;
        if (m_valueLength > 0) {
            int length = std::min(m_valueLength, size);
            if (IsBinaryTypeCode(m_columns[i].typeCode)) {
                std::string hex = HexText(buffer, length);
                m_odbc->SetValue(i, hex.c_str(), (int)hex.size() + 1);
            } else {
                m_odbc->SetValue(i, buffer, length);
            }
        } else if (buffer[0] == '\0') {
            m_odbc->SetNull(i);
        } else {
            m_odbc->SetValue(i, buffer, (int)strnlen(buffer, (size_t)size) + 1);
        }
    }
    if (!m_odbc->ExecuteInsert()) {
        m_status = DB_STATUS_ODBC_FAILED;
        return false;
    }
    return true;
}

bool CDbTableExtractor::WriteAccessRecord()
{
    if (!m_odbc || m_odbcValueBuffer.empty())
        return false;
    char* buffer = m_odbcValueBuffer.data();
    const int size = (int)m_odbcValueBuffer.size();
    // Every column is read: a row slot's exclusion says nothing of a column.
    for (int i = 0; i < m_columnCount; ++i) {
        if (!GetColumnText(i, buffer, size))
            break;
        // A binary value's length comes from the engine: without one the
        // text has no terminator to send (an empty value stays empty).
        const int text = (int)strnlen(buffer, (size_t)size);
        int length = m_valueLength > 0 ? std::min(m_valueLength, size)
                                       : IsBinaryTypeCode(m_columns[i].typeCode) ? text : text + 1;
        m_odbc->SetValue(i, buffer, length);
    }
    if (!m_odbc->ExecuteInsert()) {
        m_status = DB_STATUS_ODBC_FAILED;
        return false;
    }
    return true;
}

bool CDbTableExtractor::CloseOdbcOutput()
{
    bool ok = true;
    if (m_odbc) {
        if (!m_odbc->Disconnect()) {
            m_status = DB_STATUS_ODBC_FAILED;
            ok = false;
        }
        m_odbc.reset();
    }
    m_odbcValueBuffer.clear();
    m_odbcValueBuffer.shrink_to_fit();
    m_odbcFile.clear();
    return ok;
}
