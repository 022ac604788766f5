// The driver manager: handles of the layer's own, each connection bound to
// the back end its connection string or data source names.
#include "platform/odbc/Odbc.h"
#include "platform/odbc/OdbcConnectionString.h"
#include "platform/odbc/OdbcDriver.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t kEnvMark = 0x4F454E56;
const uint32_t kDbcMark = 0x4F444243;
const uint32_t kStmtMark = 0x4F53544D;

struct OdbcObject {
    uint32_t mark = 0;
    std::vector<OdbcDiag> diags;
};

struct OdbcEnv : OdbcObject {
    SQLULEN version = 0;
    int connections = 0;
};

struct OdbcDbc : OdbcObject {
    OdbcEnv* env = nullptr;
    std::unique_ptr<COdbcDriverConnection> driver;
    int statements = 0;
};

struct OdbcStmt : OdbcObject {
    OdbcDbc* dbc = nullptr;
    std::unique_ptr<COdbcDriverStatement> driver;
};

template <class T> T* Cast(SQLHANDLE handle, uint32_t mark)
{
    T* object = static_cast<T*>(handle);
    if (!object || object->mark != mark)
        return nullptr;
    return object;
}

void SetDiag(OdbcObject* object, const char* state, const char* text)
{
    object->diags.clear();
    OdbcDiag d;
    d.state = state;
    d.text = text;
    object->diags.push_back(std::move(d));
}

std::string Text(const SQLCHAR* text, SQLINTEGER length)
{
    if (!text)
        return std::string();
    if (length == SQL_NTS)
        return std::string(reinterpret_cast<const char*>(text));
    if (length < 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text), (size_t)length);
}

bool IsExcelDriver(const std::string& connection)
{
    std::vector<OdbcAttribute> attributes = ParseConnectionString(connection);
    const OdbcAttribute* driver = FindAttribute(attributes, "DRIVER");
    return driver && strcasecmp(driver->value.c_str(), ODBC_EXCEL_DRIVER_NAME) == 0;
}

// Copies text into a caller's buffer, cut to fit: SQL_SUCCESS_WITH_INFO
// (01004) when cut.
SQLRETURN CopyOut(OdbcObject* object, const std::string& text, SQLCHAR* out, SQLSMALLINT outMax,
                  SQLSMALLINT* outLength)
{
    if (outLength)
        *outLength = (SQLSMALLINT)std::min<size_t>(text.size(), 0x7FFF);
    if (!out || outMax <= 0)
        return SQL_SUCCESS;
    size_t n = std::min<size_t>(text.size(), (size_t)outMax - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
    if (n < text.size()) {
        SetDiag(object, "01004", "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// A connection handle that is free to connect, else null and why.
OdbcDbc* BeginConnect(SQLHDBC handle, SQLRETURN& refused)
{
    OdbcDbc* dbc = Cast<OdbcDbc>(handle, kDbcMark);
    if (!dbc) {
        refused = SQL_INVALID_HANDLE;
        return nullptr;
    }
    dbc->diags.clear();
    if (dbc->driver) {
        SetDiag(dbc, "08002", "Connection name in use");
        refused = SQL_ERROR;
        return nullptr;
    }
    return dbc;
}

SQLRETURN FromDriver(OdbcObject* object, SQLRETURN rc, std::vector<OdbcDiag> diags)
{
    object->diags = std::move(diags);
    return rc;
}
}

SQLRETURN SQLAllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle)
{
    if (!outputHandle)
        return SQL_ERROR;
    *outputHandle = SQL_NULL_HANDLE;
    switch (handleType) {
    case SQL_HANDLE_ENV: {
        auto* env = new OdbcEnv;
        env->mark = kEnvMark;
        *outputHandle = env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        OdbcEnv* env = Cast<OdbcEnv>(inputHandle, kEnvMark);
        if (!env)
            return SQL_INVALID_HANDLE;
        if (env->version == 0) {
            SetDiag(env, "HY010", "Function sequence error: no ODBC version set");
            return SQL_ERROR;
        }
        auto* dbc = new OdbcDbc;
        dbc->mark = kDbcMark;
        dbc->env = env;
        env->connections++;
        *outputHandle = dbc;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
        OdbcDbc* dbc = Cast<OdbcDbc>(inputHandle, kDbcMark);
        if (!dbc)
            return SQL_INVALID_HANDLE;
        if (!dbc->driver) {
            SetDiag(dbc, "08003", "Connection not open");
            return SQL_ERROR;
        }
        std::unique_ptr<COdbcDriverStatement> driver;
        SQLRETURN rc = dbc->driver->AllocStatement(driver);
        if (!SQL_SUCCEEDED(rc) || !driver)
            return FromDriver(dbc, SQL_ERROR, dbc->driver->Diagnostics());
        auto* stmt = new OdbcStmt;
        stmt->mark = kStmtMark;
        stmt->dbc = dbc;
        stmt->driver = std::move(driver);
        dbc->statements++;
        *outputHandle = stmt;
        return SQL_SUCCESS;
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQLFreeHandle(SQLSMALLINT handleType, SQLHANDLE handle)
{
    switch (handleType) {
    case SQL_HANDLE_ENV: {
        OdbcEnv* env = Cast<OdbcEnv>(handle, kEnvMark);
        if (!env)
            return SQL_INVALID_HANDLE;
        if (env->connections > 0) {
            SetDiag(env, "HY010", "Function sequence error: connections still allocated");
            return SQL_ERROR;
        }
        env->mark = 0;
        delete env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        OdbcDbc* dbc = Cast<OdbcDbc>(handle, kDbcMark);
        if (!dbc)
            return SQL_INVALID_HANDLE;
        if (dbc->driver) {
            SetDiag(dbc, "HY010", "Function sequence error: still connected");
            return SQL_ERROR;
        }
        dbc->env->connections--;
        dbc->mark = 0;
        delete dbc;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
        OdbcStmt* stmt = Cast<OdbcStmt>(handle, kStmtMark);
        if (!stmt)
            return SQL_INVALID_HANDLE;
        stmt->dbc->statements--;
        stmt->mark = 0;
        delete stmt;
        return SQL_SUCCESS;
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    OdbcEnv* env = Cast<OdbcEnv>(handle, kEnvMark);
    if (!env)
        return SQL_INVALID_HANDLE;
    if (attribute != SQL_ATTR_ODBC_VERSION) {
        SetDiag(env, "HYC00", "Optional feature not implemented");
        return SQL_ERROR;
    }
    env->version = (SQLULEN)(uintptr_t)value;
    return SQL_SUCCESS;
}

SQLRETURN SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* inString, SQLSMALLINT inLength, SQLCHAR* outString,
                           SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion)
{
    SQLRETURN refused = SQL_SUCCESS;
    OdbcDbc* dbc = BeginConnect(handle, refused);
    if (!dbc)
        return refused;
    std::string connection = Text(inString, inLength);
    std::vector<OdbcDiag> diags;
    std::string completed = connection;
    SQLRETURN rc;
    if (IsExcelDriver(connection)) {
        rc = ExcelDriverConnect(connection, dbc->driver, diags);
    } else if (completion != SQL_DRIVER_NOPROMPT && connection.empty()) {
        // No window to ask in: the user's choice of data source cannot be had.
        OdbcDiag d;
        d.state = "IM008";
        d.text = "Dialog failed: no data source was given";
        diags.push_back(d);
        rc = SQL_ERROR;
    } else {
        rc = UnixOdbcDriverConnect(connection, dbc->driver, completed, diags);
    }
    dbc->diags = std::move(diags);
    if (!SQL_SUCCEEDED(rc)) {
        dbc->driver.reset();
        return rc == SQL_SUCCESS ? SQL_ERROR : rc;
    }
    SQLRETURN copy = CopyOut(dbc, completed, outString, outMax, outLength);
    return copy == SQL_SUCCESS ? rc : copy;
}

SQLRETURN SQLConnect(SQLHDBC handle, SQLCHAR* dataSource, SQLSMALLINT dataSourceLength, SQLCHAR* user,
                     SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength)
{
    SQLRETURN refused = SQL_SUCCESS;
    OdbcDbc* dbc = BeginConnect(handle, refused);
    if (!dbc)
        return refused;
    std::vector<OdbcDiag> diags;
    SQLRETURN rc = UnixOdbcConnect(Text(dataSource, dataSourceLength), Text(user, userLength),
                                   Text(password, passwordLength), dbc->driver, diags);
    dbc->diags = std::move(diags);
    if (!SQL_SUCCEEDED(rc))
        dbc->driver.reset();
    return rc;
}

SQLRETURN SQLDisconnect(SQLHDBC handle)
{
    OdbcDbc* dbc = Cast<OdbcDbc>(handle, kDbcMark);
    if (!dbc)
        return SQL_INVALID_HANDLE;
    if (!dbc->driver) {
        SetDiag(dbc, "08003", "Connection not open");
        return SQL_ERROR;
    }
    if (dbc->statements > 0) {
        SetDiag(dbc, "HY010", "Function sequence error: statements still allocated");
        return SQL_ERROR;
    }
    SQLRETURN rc = dbc->driver->Disconnect();
    dbc->diags = dbc->driver->Diagnostics();
    // The connection is closed whatever the driver answered; a failure
    // stays readable in the diagnostics.
    dbc->driver.reset();
    return rc;
}

SQLRETURN SQLGetInfo(SQLHDBC handle, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* stringLength)
{
    OdbcDbc* dbc = Cast<OdbcDbc>(handle, kDbcMark);
    if (!dbc)
        return SQL_INVALID_HANDLE;
    if (!dbc->driver) {
        SetDiag(dbc, "08003", "Connection not open");
        return SQL_ERROR;
    }
    SQLRETURN rc = dbc->driver->GetInfo(infoType, value, bufferLength, stringLength);
    return FromDriver(dbc, rc, dbc->driver->Diagnostics());
}

#define STMT_OR_INVALID(handle)                                                                                   \
    OdbcStmt* stmt = Cast<OdbcStmt>(handle, kStmtMark);                                                           \
    if (!stmt)                                                                                                    \
        return SQL_INVALID_HANDLE;

SQLRETURN SQLPrepare(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER textLength)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->Prepare(Text(text, textLength));
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER textLength)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->ExecDirect(Text(text, textLength));
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT valueType,
                           SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                           SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->BindParameter(number, ioType, valueType, parameterType, columnSize, decimalDigits,
                                               value, bufferLength, indicator);
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLParamData(SQLHSTMT handle, SQLPOINTER* token)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->ParamData(token);
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->PutData(data, length);
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER target,
                     SQLLEN bufferLength, SQLLEN* indicator)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->BindCol(column, targetType, target, bufferLength, indicator);
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLFetch(SQLHSTMT handle)
{
    STMT_OR_INVALID(handle);
    SQLRETURN rc = stmt->driver->Fetch();
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    STMT_OR_INVALID(handle);
    if (option == SQL_DROP)
        return SQLFreeHandle(SQL_HANDLE_STMT, handle);
    SQLRETURN rc = stmt->driver->FreeStmt(option);
    return FromDriver(stmt, rc, stmt->driver->Diagnostics());
}

SQLRETURN SQLGetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* nativeError, SQLCHAR* text, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    OdbcObject* object = nullptr;
    switch (handleType) {
    case SQL_HANDLE_ENV:
        object = Cast<OdbcEnv>(handle, kEnvMark);
        break;
    case SQL_HANDLE_DBC:
        object = Cast<OdbcDbc>(handle, kDbcMark);
        break;
    case SQL_HANDLE_STMT:
        object = Cast<OdbcStmt>(handle, kStmtMark);
        break;
    default:
        return SQL_ERROR;
    }
    if (!object)
        return SQL_INVALID_HANDLE;
    if (record < 1)
        return SQL_ERROR;
    if ((size_t)record > object->diags.size())
        return SQL_NO_DATA;
    const OdbcDiag& d = object->diags[(size_t)record - 1];
    if (state) {
        memset(state, 0, 6);
        memcpy(state, d.state.data(), std::min<size_t>(d.state.size(), 5));
    }
    if (nativeError)
        *nativeError = d.native;
    if (textLength)
        *textLength = (SQLSMALLINT)std::min<size_t>(d.text.size(), 0x7FFF);
    if (text && bufferLength > 0) {
        size_t n = std::min<size_t>(d.text.size(), (size_t)bufferLength - 1);
        memcpy(text, d.text.data(), n);
        text[n] = 0;
        if (n < d.text.size())
            return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

BOOL SQLConfigDataSource(SQLHWND, WORD request, LPCSTR driver, LPCSTR attributes)
{
    if (!driver)
        return FALSE;
    if (strcasecmp(driver, ODBC_EXCEL_DRIVER_NAME) == 0)
        return FALSE;
    std::string list;
    if (attributes) {
        const char* p = attributes;
        while (*p) {
            size_t n = strlen(p);
            list.append(p, n + 1);
            p += n + 1;
        }
    }
    list.push_back('\0');
    return UnixOdbcConfigDataSource(request, driver, list) ? TRUE : FALSE;
}

BOOL SQLGetInstalledDrivers(LPSTR buffer, WORD bufferSize, WORD* written)
{
    std::string list = ODBC_EXCEL_DRIVER_NAME;
    list.push_back('\0');
    for (const std::string& name : UnixOdbcDriverNames()) {
        list += name;
        list.push_back('\0');
    }
    list.push_back('\0');
    if (written)
        *written = (WORD)std::min<size_t>(list.size(), 0xFFFF);
    if (!buffer || list.size() > bufferSize)
        return FALSE;
    memcpy(buffer, list.data(), list.size());
    return TRUE;
}

bool IsOdbcDriverInstalled(const char* name)
{
    if (!name)
        return false;
    if (strcasecmp(name, ODBC_EXCEL_DRIVER_NAME) == 0)
        return true;
    for (const std::string& installed : UnixOdbcDriverNames()) {
        if (strcasecmp(installed.c_str(), name) == 0)
            return true;
    }
    return false;
}
