// What the back ends need of the rest of the layer, kept apart from any
// ODBC headers.
#include "platform/odbc/OdbcConnectionString.h"
#include "platform/odbc/OdbcDriver.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

#include <strings.h>

std::string OdbcTextToHost(const std::string& text)
{
    return AnsiToUtf8(text);
}

std::string OdbcTextFromHost(const std::string& text)
{
    return Utf8ToAnsi(text);
}

std::string MapConnectionPaths(const std::string& connection)
{
    std::vector<OdbcAttribute> attributes = ParseConnectionString(connection);
    std::string out;
    size_t at = 0;
    for (const OdbcAttribute& a : attributes) {
        if (strcasecmp(a.key.c_str(), "DBQ") != 0 && strcasecmp(a.key.c_str(), "CREATE_DB") != 0)
            continue;
        MappedPath mapped;
        std::string value = a.value;
        if (MapWindowsPath(value.c_str(), mapped) && mapped.kind == PathKind::File)
            value = mapped.hostPath;
        else
            value = AnsiToUtf8(value);
        out += AnsiToUtf8(connection.substr(at, a.valueBegin - at));
        out += QuoteAttributeValue(value);
        at = a.valueEnd;
    }
    out += AnsiToUtf8(connection.substr(at));
    return out;
}
