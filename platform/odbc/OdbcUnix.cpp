// The unixODBC back end. Statement texts, character parameters and
// diagnostics cross between code page 932 and the driver's UTF-8 here.
// Character data sent at execution is gathered first, so that the driver
// gets the exact length of the converted text; binary data goes to the
// driver as it comes.
#include "platform/odbc/OdbcDriver.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <algorithm>
#include <cstring>

static_assert(sizeof(SQLLEN) == sizeof(int64_t), "SQLLEN is 64-bit");
static_assert(sizeof(SQLULEN) == sizeof(uint64_t), "SQLULEN is 64-bit");

namespace {

std::vector<OdbcDiag> ReadDiags(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<OdbcDiag> out;
    if (!handle)
        return out;
    for (SQLSMALLINT record = 1; record <= 16; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024];
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        OdbcDiag d;
        d.state = reinterpret_cast<const char*>(state);
        d.native = native;
        d.text = OdbcTextFromHost(reinterpret_cast<const char*>(text));
        out.push_back(std::move(d));
    }
    return out;
}

OdbcDiag MakeDiag(const char* state, const char* text)
{
    OdbcDiag d;
    d.state = state;
    d.text = text;
    return d;
}

bool IsDataAtExec(const SQLLEN* indicator)
{
    return indicator && (*indicator == SQL_DATA_AT_EXEC || *indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

struct Parameter {
    bool bound = false;
    SQLSMALLINT ioType = SQL_PARAM_INPUT;
    SQLSMALLINT valueType = SQL_C_CHAR;
    SQLSMALLINT parameterType = SQL_CHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    void* value = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
    // At execution: the converted text and the cell the driver reads.
    std::string text;
    SQLLEN length = 0;
    bool gathering = false; // character data at execution, gathered by the layer
};

class UnixStatement : public COdbcDriverStatement {
public:
    explicit UnixStatement(SQLHSTMT stmt) : m_stmt(stmt) {}
    ~UnixStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }

    int16_t Prepare(const std::string& text) override
    {
        std::string host = OdbcTextToHost(text);
        return Result(SQLPrepare(m_stmt, (SQLCHAR*)host.c_str(), SQL_NTS));
    }

    int16_t ExecDirect(const std::string& text) override
    {
        m_diags.clear();
        m_text = OdbcTextToHost(text);
        m_gather.clear();
        m_gatherAt = 0;
        m_phase = Phase::None;
        for (size_t i = 0; i < m_params.size(); ++i) {
            Parameter& p = m_params[i];
            p.gathering = p.bound && p.valueType == SQL_C_CHAR && IsDataAtExec(p.indicator);
            p.text.clear();
            if (p.gathering)
                m_gather.push_back(i);
        }
        if (!m_gather.empty()) {
            m_phase = Phase::Gathering;
            return SQL_NEED_DATA;
        }
        return Execute();
    }

    int16_t BindParameter(uint16_t number, int16_t ioType, int16_t valueType, int16_t parameterType,
                          uint64_t columnSize, int16_t decimalDigits, void* value, int64_t bufferLength,
                          int64_t* indicator) override
    {
        m_diags.clear();
        if (number == 0 || number > 4096) {
            m_diags.push_back(MakeDiag("07009", "Invalid descriptor index"));
            return SQL_ERROR;
        }
        if (m_params.size() < number)
            m_params.resize(number);
        Parameter& p = m_params[number - 1];
        p.bound = true;
        p.ioType = ioType;
        p.valueType = valueType;
        p.parameterType = parameterType;
        p.columnSize = columnSize;
        p.decimalDigits = decimalDigits;
        p.value = value;
        p.bufferLength = bufferLength;
        p.indicator = reinterpret_cast<SQLLEN*>(indicator);
        return SQL_SUCCESS;
    }

    int16_t ParamData(void** token) override
    {
        m_diags.clear();
        if (m_phase == Phase::Gathering) {
            if (m_gatherAt < m_gather.size()) {
                if (token)
                    *token = m_params[m_gather[m_gatherAt]].value;
                m_current = (int)m_gather[m_gatherAt];
                ++m_gatherAt;
                return SQL_NEED_DATA;
            }
            m_current = -1;
            void* unused = nullptr;
            return Execute(token ? token : &unused);
        }
        if (m_phase != Phase::Driver) {
            m_diags.push_back(MakeDiag("HY010", "Function sequence error"));
            return SQL_ERROR;
        }
        return DriverParamData(token);
    }

    int16_t PutData(void* data, int64_t length) override
    {
        m_diags.clear();
        if (m_phase == Phase::Gathering) {
            if (m_current < 0) {
                m_diags.push_back(MakeDiag("HY010", "Function sequence error"));
                return SQL_ERROR;
            }
            if (length == SQL_NULL_DATA) {
                m_params[(size_t)m_current].length = SQL_NULL_DATA;
                return SQL_SUCCESS;
            }
            const char* bytes = static_cast<const char*>(data);
            if (length == SQL_NTS)
                length = bytes ? (int64_t)strlen(bytes) : 0;
            if (length < 0 || (!bytes && length > 0)) {
                m_diags.push_back(MakeDiag("HY090", "Invalid string or buffer length"));
                return SQL_ERROR;
            }
            m_params[(size_t)m_current].text.append(bytes ? bytes : "", (size_t)length);
            return SQL_SUCCESS;
        }
        return Result(SQLPutData(m_stmt, data, (SQLLEN)length));
    }

    int16_t BindCol(uint16_t column, int16_t targetType, void* target, int64_t bufferLength,
                    int64_t* indicator) override
    {
        return Result(SQLBindCol(m_stmt, column, targetType, target, (SQLLEN)bufferLength,
                                 reinterpret_cast<SQLLEN*>(indicator)));
    }

    int16_t Fetch() override { return Result(SQLFetch(m_stmt)); }

    int16_t FreeStmt(uint16_t option) override
    {
        if (option == SQL_RESET_PARAMS)
            m_params.clear();
        return Result(SQLFreeStmt(m_stmt, option));
    }

    std::vector<OdbcDiag> Diagnostics() override { return m_diags; }

private:
    enum class Phase { None, Gathering, Driver };

    int16_t Result(SQLRETURN rc)
    {
        m_diags = rc == SQL_SUCCESS ? std::vector<OdbcDiag>() : ReadDiags(SQL_HANDLE_STMT, m_stmt);
        return rc;
    }

    // Binds every parameter for the driver and runs the statement.
    int16_t Execute(void** token = nullptr)
    {
        m_phase = Phase::None;
        for (size_t i = 0; i < m_params.size(); ++i) {
            Parameter& p = m_params[i];
            if (!p.bound)
                continue;
            SQLRETURN rc;
            if (p.gathering) {
                if (p.length != SQL_NULL_DATA) {
                    p.text = OdbcTextToHost(p.text);
                    p.length = SQL_LEN_DATA_AT_EXEC((SQLLEN)p.text.size());
                }
                rc = SQLBindParameter(m_stmt, (SQLUSMALLINT)(i + 1), p.ioType, p.valueType, p.parameterType,
                                      std::max<SQLULEN>(p.columnSize, p.text.size()), p.decimalDigits,
                                      (SQLPOINTER)(uintptr_t)(i + 1), 0, &p.length);
            } else if (p.valueType == SQL_C_CHAR && !IsDataAtExec(p.indicator)) {
                SQLLEN given = p.indicator ? *p.indicator : SQL_NTS;
                if (given == SQL_NULL_DATA || !p.value) {
                    p.length = SQL_NULL_DATA;
                    p.text.clear();
                } else {
                    const char* bytes = static_cast<const char*>(p.value);
                    size_t n = given == SQL_NTS ? strnlen(bytes, p.bufferLength > 0 ? (size_t)p.bufferLength
                                                                                    : (size_t)-1)
                                                : (size_t)std::max<SQLLEN>(given, 0);
                    p.text = OdbcTextToHost(std::string(bytes, n));
                    p.length = (SQLLEN)p.text.size();
                }
                rc = SQLBindParameter(m_stmt, (SQLUSMALLINT)(i + 1), p.ioType, p.valueType, p.parameterType,
                                      std::max<SQLULEN>({p.columnSize, (SQLULEN)p.text.size(), 1}),
                                      p.decimalDigits, (SQLPOINTER)p.text.data(), (SQLLEN)p.text.size(),
                                      &p.length);
            } else {
                rc = SQLBindParameter(m_stmt, (SQLUSMALLINT)(i + 1), p.ioType, p.valueType, p.parameterType,
                                      p.columnSize, p.decimalDigits, p.value, p.bufferLength, p.indicator);
            }
            if (!SQL_SUCCEEDED(rc))
                return Result(rc);
        }
        SQLRETURN rc = SQLExecDirect(m_stmt, (SQLCHAR*)m_text.c_str(), SQL_NTS);
        if (rc != SQL_NEED_DATA)
            return Result(rc);
        m_phase = Phase::Driver;
        // From ExecDirect nothing was gathered: the caller's next ParamData
        // asks the driver which value it wants.
        if (!token) {
            m_diags.clear();
            return SQL_NEED_DATA;
        }
        return DriverParamData(token);
    }

    // Asks the driver which value it wants next, serving the gathered
    // texts itself; a caller's value is handed back as the caller's token.
    int16_t DriverParamData(void** token)
    {
        for (;;) {
            SQLPOINTER driverToken = nullptr;
            SQLRETURN rc = SQLParamData(m_stmt, &driverToken);
            if (rc != SQL_NEED_DATA) {
                m_phase = Phase::None;
                return Result(rc);
            }
            uintptr_t number = (uintptr_t)driverToken;
            if (number >= 1 && number <= m_params.size() && m_params[number - 1].gathering) {
                Parameter& p = m_params[number - 1];
                SQLRETURN put = SQLPutData(m_stmt, (SQLPOINTER)p.text.data(), (SQLLEN)p.text.size());
                if (!SQL_SUCCEEDED(put)) {
                    m_phase = Phase::None;
                    return Result(put);
                }
                continue;
            }
            if (token)
                *token = driverToken;
            m_diags.clear();
            return SQL_NEED_DATA;
        }
    }

    SQLHSTMT m_stmt;
    std::vector<Parameter> m_params;
    std::vector<size_t> m_gather;
    size_t m_gatherAt = 0;
    int m_current = -1;
    std::string m_text;
    Phase m_phase = Phase::None;
    std::vector<OdbcDiag> m_diags;
};

class UnixConnection : public COdbcDriverConnection {
public:
    UnixConnection(SQLHENV env, SQLHDBC dbc) : m_env(env), m_dbc(dbc) {}
    ~UnixConnection() override
    {
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    int16_t AllocStatement(std::unique_ptr<COdbcDriverStatement>& statement) override
    {
        SQLHSTMT stmt = nullptr;
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        m_diags = ReadDiags(SQL_HANDLE_DBC, m_dbc);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        statement = std::make_unique<UnixStatement>(stmt);
        return rc;
    }

    int16_t GetInfo(uint16_t infoType, void* value, int16_t bufferLength, int16_t* stringLength) override
    {
        SQLRETURN rc = SQLGetInfo(m_dbc, infoType, value, bufferLength, stringLength);
        m_diags = rc == SQL_SUCCESS ? std::vector<OdbcDiag>() : ReadDiags(SQL_HANDLE_DBC, m_dbc);
        return rc;
    }

    int16_t Disconnect() override
    {
        SQLRETURN rc = SQLDisconnect(m_dbc);
        m_diags = rc == SQL_SUCCESS ? std::vector<OdbcDiag>() : ReadDiags(SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
        return rc;
    }

    std::vector<OdbcDiag> Diagnostics() override { return m_diags; }
    SQLHDBC Dbc() const { return m_dbc; }

    bool m_connected = false;
    std::vector<OdbcDiag> m_diags;

private:
    SQLHENV m_env;
    SQLHDBC m_dbc;
};

// A fresh environment (ODBC 3) and connection handle.
std::unique_ptr<UnixConnection> NewConnection(std::vector<OdbcDiag>& diags)
{
    SQLHENV env = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        diags.push_back(MakeDiag("HY001", "The ODBC driver manager could not be started"));
        return nullptr;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        diags = ReadDiags(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return nullptr;
    }
    return std::make_unique<UnixConnection>(env, dbc);
}
}

int16_t UnixOdbcDriverConnect(const std::string& connection, std::unique_ptr<COdbcDriverConnection>& out,
                              std::string& completed, std::vector<OdbcDiag>& diags)
{
    std::unique_ptr<UnixConnection> c = NewConnection(diags);
    if (!c)
        return SQL_ERROR;
    SQLHDBC dbc = c->Dbc();
    std::string host = MapConnectionPaths(connection);
    SQLCHAR result[1024] = {};
    SQLSMALLINT resultLength = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)host.c_str(), SQL_NTS, result, sizeof result,
                                    &resultLength, SQL_DRIVER_NOPROMPT);
    diags = ReadDiags(SQL_HANDLE_DBC, dbc);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    c->m_connected = true;
    completed = OdbcTextFromHost(reinterpret_cast<const char*>(result));
    out = std::move(c);
    return rc;
}

int16_t UnixOdbcConnect(const std::string& dataSource, const std::string& user, const std::string& password,
                        std::unique_ptr<COdbcDriverConnection>& out, std::vector<OdbcDiag>& diags)
{
    std::unique_ptr<UnixConnection> c = NewConnection(diags);
    if (!c)
        return SQL_ERROR;
    SQLHDBC dbc = c->Dbc();
    std::string hostSource = OdbcTextToHost(dataSource);
    std::string hostUser = OdbcTextToHost(user);
    std::string hostPassword = OdbcTextToHost(password);
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)hostSource.c_str(), SQL_NTS, (SQLCHAR*)hostUser.c_str(), SQL_NTS,
                              (SQLCHAR*)hostPassword.c_str(), SQL_NTS);
    diags = ReadDiags(SQL_HANDLE_DBC, dbc);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    c->m_connected = true;
    out = std::move(c);
    return rc;
}

bool UnixOdbcConfigDataSource(uint16_t request, const std::string& driver, const std::string& attributes)
{
    // Each attribute converted and its Windows path mapped, as a connection
    // string's would be.
    std::string host;
    size_t at = 0;
    while (at < attributes.size() && attributes[at] != '\0') {
        size_t end = attributes.find('\0', at);
        if (end == std::string::npos)
            end = attributes.size();
        host += MapConnectionPaths(attributes.substr(at, end - at));
        host.push_back('\0');
        at = end + 1;
    }
    host.push_back('\0');
    std::string hostDriver = OdbcTextToHost(driver);
    return SQLConfigDataSource(nullptr, request, hostDriver.c_str(), host.c_str()) != 0;
}

std::vector<std::string> UnixOdbcDriverNames()
{
    std::vector<std::string> out;
    std::vector<char> buffer(65536);
    WORD written = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), (WORD)(buffer.size() - 2), &written))
        return out;
    buffer[std::min<size_t>(written, buffer.size() - 2)] = '\0';
    buffer[std::min<size_t>(written, buffer.size() - 2) + 1] = '\0';
    const char* p = buffer.data();
    while (*p) {
        out.push_back(OdbcTextFromHost(p));
        p += strlen(p) + 1;
    }
    return out;
}
