#include "database/ui/DbColumnText.h"

#include "database/DbTableDef.h"
#include "database/db2/Db2TypeNames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const int kLong = 5;
const int kLongRaw = 8;

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool Is(const std::string& token, const char* word)
{
    return strcasecmp(token.c_str(), word) == 0;
}

bool HasScale(int type)
{
    return type == 17 || type == 18 || type == 19 || type == 26 || type == 51;
}

bool NeedsLength(int type)
{
    return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 32 || type == 33 || type == 35 ||
           type == 38 || type == 47 || type == 48;
}

// A decimal value as the line gives it; what does not fit an int is cut to its range.
int Decimal(const std::string& token)
{
    long long value = std::strtoll(token.c_str(), nullptr, 10);
    return (int)std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL);
}

enum class LineResult { Column, NoColumn, NameTooLong };

// One line: the column it gives, if any.
LineResult ReadColumnLine(const char* line, size_t end, CDbColumnDef& column)
{
    size_t pos = 0;
    std::string token;
    if (!NextDbToken(line, end, pos, token))
        return LineResult::NoColumn;
    if (token.size() > kDbColumnTextNameMax)
        return LineResult::NameTooLong;
    std::snprintf(column.name, sizeof column.name, "%s", token.c_str());
    if (!NextDbToken(line, end, pos, token))
        return LineResult::NoColumn;
    if (Is(token, "not")) {
        if (!NextDbToken(line, end, pos, token))
            return LineResult::Column;
        if (!Is(token, "null"))
            return LineResult::NoColumn;
        column.nullable = 0;
        if (!NextDbToken(line, end, pos, token))
            return LineResult::NoColumn;
    }
    int type = DbTypeCodeFromName(token.c_str());
    if (type == 0)
        return LineResult::NoColumn;
    column.typeCode = type;
    bool more = NextDbToken(line, end, pos, token);
    if (type == kLong && more && Is(token, "raw")) {
        column.typeCode = type = kLongRaw;
        more = NextDbToken(line, end, pos, token);
    }
    if (more && token == "(") {
        if (!NextDbToken(line, end, pos, token))
            return LineResult::Column;
        column.length = Decimal(token);
        more = NextDbToken(line, end, pos, token);
        if (HasScale(type) && more && token == ",") {
            if (!NextDbToken(line, end, pos, token))
                return LineResult::Column;
            column.scale = Decimal(token);
            more = NextDbToken(line, end, pos, token);
        }
        if (!more || token != ")")
            return LineResult::Column;
        if (!NextDbToken(line, end, pos, token))
            return LineResult::Column;
        more = true;
    } else if (NeedsLength(type)) {
        return LineResult::NoColumn;
    }
    if (more && Is(token, "not") && NextDbToken(line, end, pos, token) && Is(token, "null"))
        column.nullable = 0;
    return LineResult::Column;
}

} // namespace

bool IsDbNameChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x7F)
        return true;
    if (std::strchr("#$[\\]^_`{}~", (char)c) && c != 0)
        return true;
    return c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x19) || (c >= 0x1B && c <= 0x1F);
}

bool IsDbNameStartChar(unsigned char c)
{
    return IsDbNameChar(c) && !(c >= '0' && c <= '9');
}

bool NextDbToken(const char* line, size_t end, size_t& pos, std::string& token)
{
    token.clear();
    while (pos < end && IsSeparator(line[pos]))
        ++pos;
    if (pos >= end)
        return false;
    const char first = line[pos];
    if (first == '"' || first == '\'') {
        const void* close = std::memchr(line + pos + 1, first, end - pos - 1);
        if (!close) {
            pos = end;
            return false;
        }
        size_t stop = (size_t)((const char*)close - line) + 1;
        token.assign(line + pos, stop - pos);
        pos = stop;
        return true;
    }
    if (IsDbNameChar((unsigned char)first)) {
        size_t start = pos;
        while (pos < end && IsDbNameChar((unsigned char)line[pos]))
            ++pos;
        token.assign(line + start, pos - start);
        return true;
    }
    token.assign(1, first);
    ++pos;
    return true;
}

DbColumnTextResult ApplyDbColumnText(const char* text, size_t length, CDbTableDef& def)
{
    if (!text || length <= 2)
        return DbColumnTextResult::Unchanged;
    def.RemoveAllColumns();
    for (size_t place = 0; place < length;) {
        // The look-ahead from here decides where the line lies.
        const size_t window = std::min(length, place + kDbColumnTextLookAhead);
        size_t start = place;
        while (start < window && IsLineBreak(text[start]))
            ++start;
        if (start >= window) {
            place = window;
            continue;
        }
        size_t stop = start;
        while (stop < window && !IsLineBreak(text[stop]))
            ++stop;
        place = stop;
        CDbColumnDef column;
        LineResult line = ReadColumnLine(text + start, stop - start, column);
        if (line == LineResult::NameTooLong)
            return DbColumnTextResult::NameTooLong;
        if (line == LineResult::Column)
            def.AddColumn(column);
    }
    int required = 0;
    for (int i = 0; i < def.GetColumnCount(); ++i)
        if (def.GetColumn(i)->nullable == 0)
            required = i + 1;
    def.requiredColumns = required;
    return DbColumnTextResult::Applied;
}
