/*
 * Reads a W3C date-time from left to right and finds the index of SpreadsheetML type names in
 * fixed tables. Parse stores a field as soon as it is read, so a text that stops early leaves the
 * later members at the values they had.
 */
#include "office/W3cDateTime.h"

#include <cstring>

namespace {
// Two digits at p as a number, or -1.
int TwoDigits(const char* p)
{
    // The second character is looked at only after a digit, so a text ending at p is not read past
    // its terminator.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}
}

bool CW3cDateTime::Parse(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    int year = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        if (*p < '0' || *p > '9')
            return false;
        year = year * 10 + (*p - '0');
    }
    m_year = year;
    // A zone ends the text: true when one was read.
    auto zone = [&]() {
        if (*p == 'Z') {
            m_utc = 1;
            m_zoneHours = m_zoneMinutes = 0;
            return true;
        }
        if (*p != '+' && *p != '-')
            return false;
        int sign = *p == '-' ? -1 : 1;
        int hours = TwoDigits(p + 1);
        // A sign without two digits still ends the text, but leaves the zone members as they were.
        if (hours < 0)
            return true;
        // Hours and minutes both carry the sign: "-05:30" gives -5 and -30.
        m_utc = 0;
        if (hours <= 23)
            m_zoneHours = sign * hours;
        if (p[3] == ':') {
            int minutes = TwoDigits(p + 4);
            if (minutes >= 0 && minutes <= 59)
                m_zoneMinutes = sign * minutes;
        }
        return true;
    };
    struct Field {
        char separator;
        int low, high;
        int* target;
        bool zoneAfter;
    };
    const Field fields[] = {{'-', 1, 12, &m_month, false}, {'-', 1, 31, &m_day, false}, {'T', 0, 23, &m_hour, true},
                            {':', 0, 59, &m_minute, true}, {':', 0, 59, &m_second, true}};
    for (const Field& f : fields) {
        int value = *p == f.separator ? TwoDigits(p + 1) : -1;
        if (value < 0)
            return true;
        // A value out of range, such as month 13, is passed over and reading goes on with the next
        // field.
        if (value >= f.low && value <= f.high)
            *f.target = value;
        p += 3;
        if (f.zoneAfter && zone())
            return true;
    }
    if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
        long fraction = 0;
        // The cap keeps the number below a million, so a long run cannot overflow, while p still
        // passes the remaining digits to reach the zone.
        for (++p; *p >= '0' && *p <= '9'; ++p)
            if (fraction < 100000)
                fraction = fraction * 10 + (*p - '0');
        if (fraction <= 999)
            m_fraction = (int)fraction;
        zone();
    }
    return true;
}

namespace {
int IndexOf(const char* text, const char* const* names, int count, int fallback)
{
    if (text)
        for (int i = 0; i < count; ++i)
            if (strcmp(text, names[i]) == 0)
                return i;
    return fallback;
}
}

int CellTypeIndex(const char* text)
{
    static const char* const names[] = {"b", "e", "inlineStr", "n", "s", "str"};
    return IndexOf(text, names, 6, 3);
}

int FormulaTypeIndex(const char* text)
{
    static const char* const names[] = {"array", "dataTable", "normal", "shared"};
    return IndexOf(text, names, 4, 2);
}
