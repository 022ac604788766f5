/*
 * Serves locale facts and formats dates and times as ANSI text under the Win32 size and error
 * rules. The texts are kept in UTF-8 tables, turned into a LocaleText for each of two locales on
 * first use, and picked by TextOf. The two formatters check buffer, flags and date or time first,
 * then split a picture string into tokens and append the text of each kept token to one string.
 * Results leave through CopyOut, apart from binary numbers, which GetLocaleInfoA copies itself.
 * Failures return 0 with the last error set; a success is at least 1, since the terminating 0 is
 * counted.
 */
#include "platform/win32/DateFormat.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Time.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One locale's texts as written here (UTF-8).
struct LocaleSource {
    const char* language;
    const char* englishLanguage;
    const char* abbrevLanguage;
    // The date and time entries are pictures in the syntax Tokenize reads: runs of field letters,
    // with other text literal and quoted where needed. A null format makes the formatters use
    // shortDate, longDate, yearMonth or timeFormat; shortTime is handed out by GetLocaleInfoA
    // alone.
    const char* shortDate;
    const char* longDate;
    const char* yearMonth;
    const char* timeFormat;
    const char* shortTime;
    const char* am;
    const char* pm;
    const char* era;
    // Sunday comes first so that wDayOfWeek (0 to 6) indexes the day arrays directly. Month arrays
    // start at January and are indexed by wMonth - 1.
    std::array<const char*, 7> dayNames;  // Sunday first
    std::array<const char*, 7> abbrevDayNames;
    std::array<const char*, 12> monthNames;
    std::array<const char*, 12> abbrevMonthNames;
};

const LocaleSource kJapanese = {
    "日本語",
    "Japanese",
    "JPN",
    "yyyy/MM/dd",
    "yyyy'年'M'月'd'日'",
    "yyyy'年'M'月'",
    "H:mm:ss",
    "H:mm",
    "午前",
    "午後",
    "西暦",
    {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"},
    {"日", "月", "火", "水", "木", "金", "土"},
    {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
    {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
};

const LocaleSource kEnglish = {
    "English (United States)",
    "English",
    "ENU",
    "M/d/yyyy",
    "dddd, MMMM d, yyyy",
    "MMMM yyyy",
    "h:mm:ss tt",
    "h:mm tt",
    "AM",
    "PM",
    "A.D.",
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
};

// The same texts in the locale's code page, converted once.
struct LocaleText {
    LANGID langId;
    // Answers LOCALE_ITIME and is not derived from the pictures, so it has to agree with the hour
    // letter in timeFormat: true goes with h, false with H.
    bool twelveHour;
    std::string language, englishLanguage, abbrevLanguage, shortDate, longDate, yearMonth, timeFormat, shortTime;
    std::string am, pm, era;
    std::array<std::string, 7> dayNames, abbrevDayNames;
    std::array<std::string, 12> monthNames, abbrevMonthNames;
};

// N is deduced from the array, so the seven day names and the twelve month names share this one
// conversion.
template <size_t N>
std::array<std::string, N> ConvertAll(const std::array<const char*, N>& texts, bool toCp932)
{
    std::array<std::string, N> out;
    for (size_t i = 0; i < N; ++i)
        out[i] = toCp932 ? Utf8ToAnsi(texts[i]) : std::string(texts[i]);
    return out;
}

// With toCp932 false the bytes are copied as they are, which suits the English table because it is
// pure ASCII and reads the same in UTF-8 and ANSI.
LocaleText MakeLocaleText(const LocaleSource& src, LANGID langId, bool twelveHour, bool toCp932)
{
    auto conv = [toCp932](const char* s) { return toCp932 ? Utf8ToAnsi(s) : std::string(s); };
    LocaleText t;
    t.langId = langId;
    t.twelveHour = twelveHour;
    t.language = conv(src.language);
    t.englishLanguage = conv(src.englishLanguage);
    t.abbrevLanguage = conv(src.abbrevLanguage);
    t.shortDate = conv(src.shortDate);
    t.longDate = conv(src.longDate);
    t.yearMonth = conv(src.yearMonth);
    t.timeFormat = conv(src.timeFormat);
    t.shortTime = conv(src.shortTime);
    t.am = conv(src.am);
    t.pm = conv(src.pm);
    t.era = conv(src.era);
    t.dayNames = ConvertAll(src.dayNames, toCp932);
    t.abbrevDayNames = ConvertAll(src.abbrevDayNames, toCp932);
    t.monthNames = ConvertAll(src.monthNames, toCp932);
    t.abbrevMonthNames = ConvertAll(src.abbrevMonthNames, toCp932);
    return t;
}

// Both texts are built on the first call, whichever locale is asked for, and live until the
// program ends, so callers may keep references and string views into them. The low 16 bits of the
// resolved locale decide: 0x0411 gets Japanese, and any other language gets the English texts.
const LocaleText& TextOf(LCID lcid)
{
    static const LocaleText japanese = MakeLocaleText(kJapanese, 0x0411, false, true);
    static const LocaleText english = MakeLocaleText(kEnglish, 0x0409, true, false);
    return (ResolveLocale(lcid) & 0xFFFF) == 0x0411 ? japanese : english;
}

// Returns 0, the failure value of the public functions, so that a caller can set the error and
// leave in one statement.
int SetError(DWORD error)
{
    SetLastError(error);
    return 0;
}

// Copies text and its 0 under Windows' size rules.
int CopyOut(const std::string& text, LPSTR buffer, int cch)
{
    // Keeps the cast to int below from overflowing, as the size is returned as an int.
    if (text.size() + 1 > 0x7FFFFFFF)
        return SetError(ERROR_INSUFFICIENT_BUFFER);
    const int needed = (int)text.size() + 1;
    // A size of 0 is a query: the buffer is not touched, and the result tells how many bytes to
    // provide. "AM" gives 3, and a following call with a size of 2 fails without writing anything.
    if (cch == 0)
        return needed;
    if (needed > cch)
        return SetError(ERROR_INSUFFICIENT_BUFFER);
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return needed;
}

// A null buffer is accepted only together with size 0, the query case, so CopyOut can write
// without testing the pointer again.
bool CheckBuffer(LPSTR buffer, int cch)
{
    return cch >= 0 && (buffer || cch == 0);
}

// For a field, letter and count describe the run and text stays empty; "MMMM" becomes letter M
// with count 4. For literal text, letter and count are 0.
struct Token {
    bool field;
    char letter;
    size_t count;
    std::string text;  // literal text
};

// Splits a picture into fields (runs of one of the letters) and literal text.
// Quoted text is literal; '' inside quotes is a quote. Double-byte characters
// are never taken as letters.
std::vector<Token> Tokenize(std::string_view picture, std::string_view letters)
{
    std::vector<Token> tokens;
    // Appends to the previous token if that is literal too, so two literal tokens never stand side
    // by side. GetTimeFormatA relies on this: marking one neighbour of a field removes the whole
    // separator, even one made of quoted and unquoted parts.
    auto literal = [&tokens](std::string_view bytes) {
        if (tokens.empty() || tokens.back().field)
            tokens.push_back(Token {false, 0, 0, {}});
        tokens.back().text.append(bytes);
    };
    // The second byte of a double-byte character can have the same value as an ASCII letter, so
    // both bytes must be consumed together. A lead byte at the very end counts as one byte, as
    // nothing follows it.
    auto charLength = [&picture](size_t i) -> size_t {
        return IsDBCSLeadByte((BYTE)picture[i]) && i + 1 < picture.size() ? 2 : 1;
    };
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            ++i;
            // Runs to the closing quote, or to the end of the picture if there is none, in which
            // case the rest is literal. The first quote is already consumed, so '' outside quotes
            // opens and closes an empty text, while '''' yields one quote.
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        literal("'");
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                const size_t n = charLength(i);
                literal(picture.substr(i, n));
                i += n;
            }
        } else if (letters.find(c) != std::string_view::npos) {
            // A run ends where the letter changes, case included, so "Hmm" gives H with count 1
            // and m with count 2.
            size_t end = i;
            while (end < picture.size() && picture[end] == c)
                ++end;
            tokens.push_back(Token {true, c, end - i, {}});
            i = end;
        } else {
            const size_t n = charLength(i);
            literal(picture.substr(i, n));
            i += n;
        }
    }
    return tokens;
}

// Two digits is a minimum width: 5 becomes "05", and 2024 would stay "2024".
std::string Number(unsigned value, bool twoDigits)
{
    char buffer[16];
    snprintf(buffer, sizeof buffer, twoDigits ? "%02u" : "%u", value);
    return buffer;
}

// The first character (one or two bytes) of a text.
std::string FirstChar(const std::string& text)
{
    if (text.empty())
        return text;
    return text.substr(0, IsDBCSLeadByte((BYTE)text[0]) && text.size() > 1 ? 2 : 1);
}

// Finds the weekday by converting to FILETIME and back, because the conversion ignores the
// wDayOfWeek passed in and fills in the right one on return. Callers may therefore leave that
// field unset or wrong. The result is 0 for Sunday to 6 for Saturday.
int DayOfWeek(const SYSTEMTIME& date)
{
    SYSTEMTIME day = date;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    FILETIME ft {};
    SYSTEMTIME out {};
    SystemTimeToFileTime(&day, &ft);
    FileTimeToSystemTime(&ft, &out);
    return out.wDayOfWeek;
}

}  // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cchData)
{
    if (!CheckBuffer(data, cchData))
        return SetError(ERROR_INVALID_PARAMETER);
    const LocaleText& t = TextOf(locale);
    const LCID lcid = ResolveLocale(locale);
    // These bits modify the request rather than name an item, so they are removed before
    // comparing. LOCALE_RETURN_NUMBER is tested on the unmasked type further down.
    const LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);

    DWORD number = 0;
    bool numeric = true;
    switch (base) {
    case LOCALE_ILANGUAGE: number = lcid & 0xFFFF; break;
    case LOCALE_IDEFAULTCODEPAGE: number = OemCodePageOfLocale(lcid); break;
    case LOCALE_IDEFAULTANSICODEPAGE: number = AnsiCodePageOfLocale(lcid); break;
    case LOCALE_ITIME: number = t.twelveHour ? 0 : 1; break;
    default: numeric = false; break;
    }
    // The value is returned in binary here, so the size counts bytes and no terminating 0 is
    // added. Items that exist only as text are refused with ERROR_INVALID_FLAGS.
    if (type & LOCALE_RETURN_NUMBER) {
        if (!numeric)
            return SetError(ERROR_INVALID_FLAGS);
        if (cchData == 0)
            return (int)sizeof(DWORD);
        if (cchData < (int)sizeof(DWORD))
            return SetError(ERROR_INSUFFICIENT_BUFFER);
        memcpy(data, &number, sizeof number);
        return (int)sizeof(DWORD);
    }
    if (numeric) {
        char buffer[16];
        // The language identifier is four hexadecimal digits, such as "0411"; the other numbers
        // are plain decimal.
        snprintf(buffer, sizeof buffer, base == LOCALE_ILANGUAGE ? "%04x" : "%u", (unsigned)number);
        return CopyOut(buffer, data, cchData);
    }

    const std::string* text = nullptr;
    std::string fixed;
    // LOCALE_SDAYNAME1 is Monday, but the arrays start at Sunday, hence the shift by one: item 1
    // gives index 1, and item 7 gives 7 % 7 = 0, Sunday.
    if (base >= LOCALE_SDAYNAME1 && base <= LOCALE_SDAYNAME7)
        text = &t.dayNames[(base - LOCALE_SDAYNAME1 + 1) % 7];
    else if (base >= LOCALE_SABBREVDAYNAME1 && base <= LOCALE_SABBREVDAYNAME7)
        text = &t.abbrevDayNames[(base - LOCALE_SABBREVDAYNAME1 + 1) % 7];
    else if (base >= LOCALE_SMONTHNAME1 && base <= LOCALE_SMONTHNAME12)
        text = &t.monthNames[base - LOCALE_SMONTHNAME1];
    else if (base >= LOCALE_SABBREVMONTHNAME1 && base <= LOCALE_SABBREVMONTHNAME12)
        text = &t.abbrevMonthNames[base - LOCALE_SABBREVMONTHNAME1];
    else {
        switch (base) {
        case LOCALE_SLANGUAGE: text = &t.language; break;
        case LOCALE_SENGLANGUAGE: text = &t.englishLanguage; break;
        case LOCALE_SABBREVLANGNAME: text = &t.abbrevLanguage; break;
        case LOCALE_SSHORTDATE: text = &t.shortDate; break;
        case LOCALE_SLONGDATE: text = &t.longDate; break;
        case LOCALE_SYEARMONTH: text = &t.yearMonth; break;
        case LOCALE_STIMEFORMAT: text = &t.timeFormat; break;
        case LOCALE_SSHORTTIME: text = &t.shortTime; break;
        case LOCALE_S1159: text = &t.am; break;
        case LOCALE_S2359: text = &t.pm; break;
        case LOCALE_SLIST: fixed = ","; break;
        case LOCALE_SDECIMAL: fixed = "."; break;
        case LOCALE_STHOUSAND: fixed = ","; break;
        case LOCALE_SGROUPING: fixed = "3;0"; break;
        case LOCALE_SDATE: fixed = "/"; break;
        case LOCALE_STIME: fixed = ":"; break;
        default: return SetError(ERROR_INVALID_FLAGS);
        }
    }
    return CopyOut(text ? *text : fixed, data, cchData);
}

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR dateText, int cchDate)
{
    if (!CheckBuffer(dateText, cchDate))
        return SetError(ERROR_INVALID_PARAMETER);
    const DWORD known = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | DATE_YEARMONTH | DATE_LTRREADING |
                        DATE_RTLREADING | DATE_AUTOLAYOUT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    // At most one of the three forms may be set. forms & (forms - 1) clears the lowest set bit, so
    // a remainder means two or more: 1 & 0 is 0, but 3 & 2 is 2. A caller's own format excludes
    // all of them, as they choose among the locale's pictures.
    const DWORD forms = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    if ((flags & ~known) || (forms & (forms - 1)) ||
        (format && (forms || (flags & LOCALE_NOUSEROVERRIDE))) ||
        (flags & DATE_LTRREADING && flags & DATE_RTLREADING))
        return SetError(ERROR_INVALID_FLAGS);

    SYSTEMTIME day {};
    if (date) {
        day = *date;
        // The time of day is cleared first so that odd values there cannot make a good date fail.
        // The conversion then serves as the range check, which also guarantees that wMonth - 1 is
        // a valid index below.
        day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
        FILETIME check {};
        if (!SystemTimeToFileTime(&day, &check))
            return SetError(ERROR_INVALID_PARAMETER);
    } else {
        GetLocalTime(&day);
    }
    const LocaleText& t = TextOf(locale);
    std::string_view picture;
    if (format)
        picture = format;
    else if (forms == DATE_LONGDATE)
        picture = t.longDate;
    else if (forms == DATE_YEARMONTH)
        picture = t.yearMonth;
    else
        picture = t.shortDate;

    const int dayOfWeek = DayOfWeek(day);
    std::string out;
    for (const Token& token : Tokenize(picture, "dMyg")) {
        if (!token.field) {
            out += token.text;
            continue;
        }
        switch (token.letter) {
        case 'd':
            if (token.count <= 2)
                out += Number(day.wDay, token.count == 2);
            else
                out += token.count == 3 ? t.abbrevDayNames[dayOfWeek] : t.dayNames[dayOfWeek];
            break;
        case 'M':
            if (token.count <= 2)
                out += Number(day.wMonth, token.count == 2);
            else
                out += token.count == 3 ? t.abbrevMonthNames[day.wMonth - 1] : t.monthNames[day.wMonth - 1];
            break;
        case 'y':
            // In 2005, "y" gives 5, "yy" gives 05, and three or more letters give 2005.
            if (token.count <= 2)
                out += Number(day.wYear % 100, token.count == 2);
            else
                out += Number(day.wYear, false);
            break;
        case 'g': out += t.era; break;
        }
    }
    return CopyOut(out, dateText, cchDate);
}

int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR timeText, int cchTime)
{
    if (!CheckBuffer(timeText, cchTime))
        return SetError(ERROR_INVALID_PARAMETER);
    const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                        LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    if ((flags & ~known) || (format && (flags & LOCALE_NOUSEROVERRIDE)))
        return SetError(ERROR_INVALID_FLAGS);

    SYSTEMTIME now {};
    if (time) {
        now = *time;
        // Only the time members are checked; the date part of the caller's structure is neither
        // read nor validated.
        if (now.wHour >= 24 || now.wMinute >= 60 || now.wSecond >= 60 || now.wMilliseconds >= 1000)
            return SetError(ERROR_INVALID_PARAMETER);
    } else {
        GetLocalTime(&now);
    }
    const LocaleText& t = TextOf(locale);
    std::vector<Token> tokens = Tokenize(format ? std::string_view(format) : std::string_view(t.timeFormat), "hHmst");

    // Drop the fields the flags leave out, each with the separator before it
    // (after it, when no field precedes).
    auto dropped = [flags](const Token& token) {
        if (!token.field)
            return false;
        if (token.letter == 'm')
            return (flags & TIME_NOMINUTESORSECONDS) != 0;
        // Leaving out the minutes leaves out the seconds as well, so either flag drops them.
        if (token.letter == 's')
            return (flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS)) != 0;
        if (token.letter == 't')
            return (flags & TIME_NOTIMEMARKER) != 0;
        return false;
    };
    // Tokens are marked instead of erased, so the indices stay valid while neighbours are
    // examined.
    std::vector<bool> keep(tokens.size(), true);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!dropped(tokens[i]))
            continue;
        keep[i] = false;
        // Looks for a field that is still kept before the separator at i - 1; fields dropped
        // earlier do not count. "h:mm:ss tt" without minutes and seconds loses both colons and
        // becomes "h tt". In "tt h:mm" without the marker nothing precedes tt, so the space after
        // it goes instead, leaving "h:mm".
        bool fieldBefore = false;
        for (size_t j = 0; j + 1 < i; ++j)
            fieldBefore = fieldBefore || (keep[j] && tokens[j].field);
        if (fieldBefore && i > 0 && !tokens[i - 1].field)
            keep[i - 1] = false;
        else if (i + 1 < tokens.size() && !tokens[i + 1].field)
            keep[i + 1] = false;
    }

    const bool pm = now.wHour >= 12;
    const std::string& marker = pm ? t.pm : t.am;
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!keep[i])
            continue;
        const Token& token = tokens[i];
        if (!token.field) {
            out += token.text;
            continue;
        }
        const bool twoDigits = token.count >= 2;
        switch (token.letter) {
        case 'h':
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1. With
            // TIME_FORCE24HOURFORMAT h acts like H; the marker still appears unless
            // TIME_NOTIMEMARKER is set too.
            if (!(flags & TIME_FORCE24HOURFORMAT)) {
                out += Number(now.wHour % 12 == 0 ? 12 : now.wHour % 12, twoDigits);
                break;
            }
            [[fallthrough]];
        case 'H': out += Number(now.wHour, twoDigits); break;
        case 'm': out += Number(now.wMinute, twoDigits); break;
        case 's': out += Number(now.wSecond, twoDigits); break;
        // A single t takes the first character, not the first byte, so "AM" gives "A" and a
        // double-byte marker is not cut in half.
        case 't': out += token.count == 1 ? FirstChar(marker) : marker; break;
        }
    }
    return CopyOut(out, timeText, cchTime);
}
