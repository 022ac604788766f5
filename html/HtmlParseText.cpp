/*
 * Scans NUL-terminated page text by index and reads parsed attribute tables, both without regard
 * to case. Position searches report a miss by returning their limit, so one result can be fed
 * straight into the next search. Tag matching is the prefix test plus a look at the character
 * behind the name, and the attribute helpers share one row search in which the first of duplicate
 * names wins.
 */
#include "html/HtmlParseText.h"

#include <climits>
#include <cstring>

#include <strings.h>

namespace htmlparse {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

} // namespace

bool StartsNoCase(const char* text, size_t pos, const char* prefix)
{
    const char* t = text + pos;
    // A text that ends inside the prefix fails on its NUL, so nothing behind the end is read.
    for (; *prefix; ++prefix, ++t)
        if (!*t || Lower(*t) != Lower(*prefix))
            return false;
    return true;
}

bool MatchTag(const char* text, size_t pos, const char* tag, NameEnd mode)
{
    if (!StartsNoCase(text, pos, tag))
        return false;
    char next = text[pos + strlen(tag)];
    // The name must end here: the tag text for b matches a b tag but not br, where the next
    // character is r.
    if (next == 0 || next == ' ' || next == '>')
        return true;
    return mode == NameEnd::TextPass && (next == '\t' || next == '\r' || next == '\n');
}

size_t FindNoCase(const char* text, size_t from, size_t limit, const char* needle)
{
    const char first = Lower(needle[0]);
    const char firstUpper = first >= 'a' && first <= 'z' ? (char)(first - 'a' + 'A') : first;
    for (size_t i = from; i < limit && text[i]; ++i)
        if ((text[i] == first || text[i] == firstUpper) && StartsNoCase(text, i, needle))
            return i;
    return limit;
}

size_t FindTag(const char* text, size_t from, size_t limit, const char* tag)
{
    for (size_t i = from; i < limit;) {
        i = FindNoCase(text, i, limit, tag);
        if (i >= limit || MatchTag(text, i, tag))
            return i;
        // The hit was the start of a longer name, so the search goes on one character later.
        ++i;
    }
    return limit;
}

size_t AfterTag(const char* text, size_t pos, size_t limit)
{
    for (size_t i = pos; i < limit && text[i]; ++i)
        if (text[i] == '>')
            return i + 1;
    return limit;
}

int FindAttribute(const CHtmlStringTable& attributes, const char* name)
{
    for (int r = 0; r < attributes.GetRowCount(); ++r)
        if (strcasecmp(attributes.GetCell(r, 0), name) == 0)
            return r;
    return -1;
}

bool HasAttribute(const CHtmlStringTable& attributes, const char* name)
{
    return FindAttribute(attributes, name) >= 0;
}

const char* AttributeValue(const CHtmlStringTable& attributes, const char* name, const char* fallback)
{
    int r = FindAttribute(attributes, name);
    return r < 0 ? fallback : attributes.GetCell(r, 1);
}

bool AttributeHasValue(const CHtmlStringTable& attributes, const char* name)
{
    int r = FindAttribute(attributes, name);
    return r >= 0 && attributes.GetRow(r)->GetCount() >= 2;
}

int LeadingNumber(const char* value, bool sign)
{
    if (!value)
        return 0;
    bool negative = false;
    if (sign && (*value == '+' || *value == '-'))
        negative = *value++ == '-';
    long long n = 0;
    // Digits after the limit is reached are skipped, so n stays far inside long long; 99999999999
    // gives INT_MAX.
    for (; *value >= '0' && *value <= '9'; ++value)
        if (n < INT_MAX)
            n = n * 10 + (*value - '0');
    if (n > INT_MAX)
        n = INT_MAX;
    return negative ? (int)-n : (int)n;
}

bool IsPercent(const char* value)
{
    return value && strchr(value, '%') != nullptr;
}

bool EqualsNoCase(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

} // namespace htmlparse
