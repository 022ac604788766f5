#include "platform/odbc/OdbcConnectionString.h"

#include <strings.h>

namespace {

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}
}

std::vector<OdbcAttribute> ParseConnectionString(const std::string& text)
{
    std::vector<OdbcAttribute> out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A part without "=": skipped.
            if (semi == std::string::npos)
                break;
            i = semi + 1;
            continue;
        }
        OdbcAttribute a;
        a.key = Trim(text.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < n && (text[v] == ' ' || text[v] == '\t'))
            ++v;
        a.valueBegin = v;
        if (v < n && text[v] == '{') {
            size_t j = v + 1;
            while (j < n) {
                if (text[j] == '}') {
                    if (j + 1 < n && text[j + 1] == '}') {
                        a.value += '}';
                        j += 2;
                        continue;
                    }
                    break;
                }
                a.value += text[j++];
            }
            a.valueEnd = j < n ? j + 1 : n;
            i = a.valueEnd;
        } else if (v < n && (text[v] == '"' || text[v] == '\'')) {
            size_t close = text.find(text[v], v + 1);
            size_t end = close == std::string::npos ? n : close;
            a.value = text.substr(v + 1, end - v - 1);
            a.valueEnd = close == std::string::npos ? n : close + 1;
            i = a.valueEnd;
        } else {
            size_t end = semi == std::string::npos ? n : semi;
            a.value = Trim(text.substr(v, end - v));
            a.valueEnd = end;
            i = end;
        }
        // Up to the next separator.
        size_t next = text.find(';', i);
        i = next == std::string::npos ? n : next + 1;
        if (!a.key.empty())
            out.push_back(std::move(a));
    }
    return out;
}

const OdbcAttribute* FindAttribute(const std::vector<OdbcAttribute>& attributes, const char* key)
{
    for (const OdbcAttribute& a : attributes) {
        if (strcasecmp(a.key.c_str(), key) == 0)
            return &a;
    }
    return nullptr;
}

std::string QuoteAttributeValue(const std::string& value)
{
    bool plain = value.find_first_of(";{}\"'") == std::string::npos && !value.empty() && value.front() != ' '
                 && value.back() != ' ';
    if (plain)
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}
