// A test driver that stands for an Access driver over SQLite ODBC: it
// takes DBQ as SQLite's Database, asks for long-data lengths (so data goes
// at execution), and its setup entry creates the file CREATE_DB names.
// Every other call is SQLite ODBC's own, reached through this library's
// dependency on it.
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

void* Real(const char* name)
{
    static void* library = dlopen(SQLITE_ODBC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

// "DBQ=path" becomes "Database=path"; every other part stays.
std::string MapDbq(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(at, end - at);
        if (strncasecmp(part.c_str(), "DBQ=", 4) == 0)
            part = "Database=" + part.substr(4);
        out += part;
        if (end < text.size())
            out += ';';
        at = end + 1;
    }
    return out;
}
}

extern "C" {

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion)
{
    using Fn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                             SQLUSMALLINT);
    auto real = reinterpret_cast<Fn>(Real("SQLDriverConnect"));
    if (!real)
        return SQL_ERROR;
    std::string text = inLength == SQL_NTS ? std::string((const char*)in) : std::string((const char*)in, inLength);
    std::string mapped = MapDbq(text);
    return real(dbc, window, (SQLCHAR*)mapped.c_str(), SQL_NTS, out, outMax, outLength, completion);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                             SQLSMALLINT* written)
{
    if (type == SQL_NEED_LONG_DATA_LEN) {
        if (value && length >= 2)
            memcpy(value, "Y", 2);
        if (written)
            *written = 1;
        return SQL_SUCCESS;
    }
    using Fn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
    auto real = reinterpret_cast<Fn>(Real("SQLGetInfo"));
    return real ? real(dbc, type, value, length, written) : SQL_ERROR;
}

BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR, LPCSTR attributes)
{
    if (request != ODBC_ADD_DSN || !attributes)
        return 0;
    for (const char* p = attributes; *p; p += strlen(p) + 1) {
        if (strncasecmp(p, "CREATE_DB=", 10) != 0)
            continue;
        std::string path = p + 10;
        if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
            path = path.substr(1, path.size() - 2);
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return 0;
        close(fd);
        return 1;
    }
    return 0;
}
}
