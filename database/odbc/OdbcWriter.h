// COdbcWriter: the ODBC handles of one Excel or Access output of the table
// extractor, the INSERT text, one parameter value per column and the SQL
// type of each column type code. It knows nothing of files.
#pragma once

#include "platform/odbc/Odbc.h"

#include <string>
#include <vector>

class CDbTableExtractor;
class CDbColumnDef;

// Column type codes the tables go to 0..57.
const int DB_ODBC_TYPE_CODES = 58;

class COdbcWriter {
public:
    explicit COdbcWriter(CDbTableExtractor* extractor);
    virtual ~COdbcWriter();
    COdbcWriter(const COdbcWriter&) = delete;
    COdbcWriter& operator=(const COdbcWriter&) = delete;

    bool DriverConnect(const char* connection);
    bool ConnectDataSource(const char* dataSource, const char* user, const char* password);
    bool AllocateHandles();
    bool PrepareInsert();
    // false when the driver could not finish its file (its message shown).
    bool Disconnect();
    bool IsConnected() const { return m_dbc != nullptr && m_stmt != nullptr; }

    void SetInsertText(const std::string& text) { m_insertText = text; }
    const std::string& GetInsertText() const { return m_insertText; }
    bool SetValue(int column, const char* data, int length);
    bool SetNull(int column);
    void FreeValues();
    bool ExecuteInsert();
    // SQLExecDirect of any statement: its result.
    SQLRETURN ExecDirect(const std::string& text);

    SQLSMALLINT GetSqlType(int typeCode) const;
    bool NeedsLongDataLength() const { return m_needLongDataLength; }
    SQLHSTMT GetStatement() const { return m_stmt; }

    // Column classes.
    bool IsLongDataColumn(int typeCode) const;
    static bool IsCharacterLongData(int typeCode);
    bool IsBinaryValueColumn(int typeCode) const;
    static bool IsTimestampColumn(int typeCode);
    static bool IsScaledNumberColumn(int typeCode);

private:
    void BuildTypeTable();
    bool FinishConnect(SQLRETURN rc);
    bool ReadNeedLongDataLength();
    int TypeOf(int column) const;

    CDbTableExtractor* m_extractor;
    int m_engineType;
    SQLSMALLINT m_sqlTypes[DB_ODBC_TYPE_CODES];
    std::string m_insertText;
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;
    SQLHSTMT m_stmt = nullptr;
    bool m_needLongDataLength = false;
    const CDbColumnDef* m_columns;
    WORD m_columnCount;
    // A value per column (empty optional: NULL) and its length cell.
    std::vector<std::vector<char>> m_values;
    std::vector<bool> m_isSet;
    std::vector<SQLLEN> m_lengths;
};

// The first diagnostic of a statement handle in a plain message box
// (nothing when there is none).
void ShowStatementError(SQLHSTMT stmt);
// The same for a connection handle.
void ShowConnectionError(SQLHDBC dbc);
// The first column of the first row of a query, 0 when none.
DWORD QueryInteger(SQLHSTMT stmt, const char* query);
// "CURRENCY", "NUMBER" or "TEXT".
void GetExcelTypeWord(int typeCode, std::string& out);
// The next Excel part file for the records written so far.
void MakeExcelPartName(ULONGLONG recordsWritten, const char* basePath, std::string& out);
// Jet's name for a type code in an Access CREATE TABLE.
std::string GetJetTypeText(int typeCode, int length, int scale);
bool IsBinaryLongType(int typeCode);
// Names inside double quotes, a quote doubled.
std::string QuoteOdbcName(const char* name);
