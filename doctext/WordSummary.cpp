// Document summary of the Word reader: times, language names and the
// summary property sets.
#include "doctext/WordSummary.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Turns the raw dates, language ids and property-set bytes of a Word file into seconds since 1970,
// locale names and text. ParseSummaryStream reads through Le16 and Le32, which check no bounds, so
// its size checks must come before each read; it passes text to Trimmed and times to
// FileTimeToTime. DttmToTime and ParseDateText go through LocalTime and so depend on the process's
// time zone, which DateText applies again when printing. Failed time conversions give -1.
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

int64_t LocalTime(int year, int month, int day, int hour, int minute)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime find out whether daylight saving applies on that date; 0 would
    // move summer times by an hour.
    t.tm_isdst = -1;
    time_t r = mktime(&t);
    return r == (time_t)-1 ? -1 : (int64_t)r;
}

std::string Trimmed(const char* text, size_t length)
{
    // The kept text is the half-open range a to b; with nothing but white space both meet and the
    // result is empty.
    size_t a = 0, b = length;
    while (a < b && isspace((unsigned char)text[a]))
        ++a;
    while (b > a && isspace((unsigned char)text[b - 1]))
        --b;
    return std::string(text + a, b - a);
}
}

int64_t DttmToTime(DWORD d)
{
    if (d == 0)
        return -1;
    // The fields are packed from the lowest bit up: 0x06711105 gives minute 5, hour 4, day 2,
    // month 1 and years 103, which is 2003-01-02 04:05.
    int minute = (int)(d & 0x3F);
    int hour = (int)((d >> 6) & 0x1F);
    int day = (int)((d >> 11) & 0x1F);
    int month = (int)((d >> 16) & 0x0F);
    int years = (int)((d >> 20) & 0x1FF);
    // Four bits can also hold 0 and 13 to 15; mktime would carry these into a neighbouring year
    // instead of failing.
    if (month < 1 || month > 12)
        return -1;
    return LocalTime(1900 + years, month, day, hour, minute);
}

int64_t FileTimeToTime(DWORD low, DWORD high)
{
    // Both halves of the 1970 tick count are subtracted first, because the full 64-bit count is
    // too large for a double to hold exactly. One step of the high half is 2^32 ticks, or
    // 429.4967296 seconds.
    double seconds = ((double)high - 27111902.0) * 429.4967296 + ((double)low - 3577643008.0) / 1e7;
    double r = std::round(seconds);
    if (r < -2147483648.0 || r > 2147483647.0)
        return -1;
    return (int64_t)r;
}

int64_t ParseDateText(const char* text)
{
    if (!text)
        return -1;
    int v[3];
    const char* p = text;
    for (int k = 0; k < 3; ++k) {
        if (!isdigit((unsigned char)*p))
            return -1;
        int n = 0;
        while (isdigit((unsigned char)*p)) {
            n = n * 10 + (*p - '0');
            // Checked after each digit, so a long run of digits cannot overflow n.
            if (n > 100000)
                return -1;
            ++p;
        }
        v[k] = n;
        if (k < 2) {
            // The digit loop has stopped, so this refuses a letter or the end of the text, as in
            // "01/02". Text after the third number is not looked at.
            if (!*p || isalnum((unsigned char)*p))
                return -1;
            ++p;
        }
    }
    int month = v[0], day = v[1], year = v[2];
    if (month == 0 || month > 12 || day < 1 || day > 31)
        return -1;
    // Two-digit years split at 80: 79 becomes 2079, 80 becomes 1980; from 100 on the year is taken
    // as written.
    year = year < 80 ? 2000 + year : year < 100 ? 1900 + year : year;
    return LocalTime(year, month, day, 0, 0);
}

std::string LanguageLocale(int id)
{
    if (id <= 998)
        return std::string();
    static const struct { int id; const char* name; } full[] = {
        {1028, "zh_TW"}, {1033, "en_US"}, {1046, "pt_BR"}, {2052, "zh_CN"}, {2055, "de_CH"}, {2057, "en_GB"},
        {2058, "es_MX"}, {2060, "fr_BE"}, {2064, "it_CH"}, {2067, "nl_BE"}, {2074, "sr"}, {3098, "sr"},
        {2077, "sv_FI"}, {3076, "zh_HK"}, {3081, "en_AU"}, {3084, "fr_CA"}, {4100, "zh_SG"}, {4108, "fr_CH"}};
    // Exact ids go first, so that 2055 gives de_CH and not the plain "de" of its low byte.
    for (const auto& f : full)
        if (f.id == id)
            return f.name;
    static const char* const primary[64] = {
        nullptr, "ar", "bg", "ca", "zh", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu", "is",
        "it", "ja", "ko", "nl", "no", "pl", "pt", "rm", "ro", "ru", "hr", "sk", "sq", "sv", "th", "tr",
        "ur", "id", "uk", "be", "sl", "et", "lv", "lt", nullptr, "fa", "vi", "hy", "az", "eu", nullptr, "mk",
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "af", "ka", "fo", "hi", nullptr, nullptr, nullptr,
        nullptr, "ms", "kk"};
    // The low byte picks the language: 1031 is 0x407, entry 7, "de". Gaps in the table are null
    // and must not reach the string constructor.
    int low = id & 0xFF;
    return low < 64 && primary[low] ? primary[low] : std::string();
}

bool ParseSummaryStream(const std::vector<BYTE>& s, bool documentSummary, WordSummary& out)
{
    if (s.size() < 28 || Le16(&s[0]) != 0xFFFE || Le16(&s[2]) != 0)
        return false;
    DWORD sections = Le32(&s[0x18]);
    if (sections != 1 && sections != 2)
        return false;
    size_t listEnd = 0x1C + 20 * sections;
    if (listEnd + 4 > s.size())
        return false;
    DWORD at = Le32(&s[0x1C + 16]);
    // The first section must follow the section list directly: 28 + 20 bytes for one entry, 28 +
    // 40 for two.
    if (at != 48 && at != 68)
        return false;
    if ((size_t)at + 8 > s.size())
        return false;
    DWORD size = Le32(&s[at]);
    // The sum is widened so it cannot wrap at 32 bits, and the minimum of 8 keeps the subtraction
    // below from going negative.
    if ((ULONGLONG)at + size > s.size() || size < 8)
        return false;
    const BYTE* sec = &s[at];
    DWORD count = Le32(sec + 4);
    // Each property takes 8 bytes of the table after the 8-byte section head, so this bound keeps
    // the id and offset reads inside the section.
    if (count > (size - 8) / 8)
        return false;
    // Set only once a value is stored, so a later duplicate can still fill a field whose first
    // entry was unusable.
    bool seen[32] = {};
    for (DWORD i = 0; i < count; ++i) {
        DWORD id = Le32(sec + 8 + 8 * i);
        DWORD off = Le32(sec + 12 + 8 * i);
        if (id >= 32 || seen[id] || (ULONGLONG)off + 8 > size)
            continue;
        DWORD type = Le32(sec + off);
        if (type == 30 && (ULONGLONG)off + 8 <= size) {
            DWORD length = Le32(sec + off + 4);
            if ((ULONGLONG)off + 8 + length > size)
                continue;
            const char* text = (const char*)sec + off + 8;
            size_t n = 0;
            while (n < length && text[n])
                ++n;
            // Text without a zero inside its stated length is skipped.
            if (n >= length)
                continue;
            std::string value = Trimmed(text, n);
            std::string* field = nullptr;
            if (!documentSummary)
                field = id == 2 ? &out.title : id == 3 ? &out.subject : id == 4 ? &out.author
                      : id == 18 ? &out.application : nullptr;
            else
                field = id == 14 ? &out.manager : id == 15 ? &out.organisation : nullptr;
            if (field && !value.empty()) {
                *field = value;
                seen[id] = true;
            }
        } else if (type == 64 && !documentSummary && (id == 12 || id == 13) && (ULONGLONG)off + 12 <= size) {
            int64_t t = FileTimeToTime(Le32(sec + off + 4), Le32(sec + off + 8));
            (id == 12 ? out.created : out.lastSaved) = t;
            seen[id] = true;
        }
    }
    return true;
}

std::string DateText(int64_t time)
{
    // Times before 1970 are negative too and also print as empty.
    if (time < 0)
        return std::string();
    time_t t = (time_t)time;
    struct tm local;
    if (!localtime_r(&t, &local))
        return std::string();
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buffer;
}
