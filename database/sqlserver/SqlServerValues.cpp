/*
 * Turns the bytes of a row's columns into display text, text output or length-prefixed binary
 * items, chosen by the column's numeric type code. The free functions format a single value from
 * bytes handed to them and know nothing of rows. The extractor's methods find the value in the
 * loaded page through the column cursor and pass it to these functions or to the output file. Both
 * writers leave numbers, money, bits and dates to FormatColumnText and treat character, binary and
 * large-object types themselves. Branches that take their bytes straight from the page call
 * NextColumn themselves, so the cursor stands at the following column for the next call.
 */
#include "database/sqlserver/SqlServerValues.h"

#include "database/DbValueHelpers.h"
#include "database/sqlserver/SqlServerExtractor.h"
#include "engine/NtfsInode.h"
#include "platform/win32/StdioFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

WORD Get16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

ULONGLONG Get64(const BYTE* p)
{
    return (ULONGLONG)Get32(p) | (ULONGLONG)Get32(p + 4) << 32;
}

// The types the writers write as their formatted text: numbers, money, bit and dates.
bool IsFormattedType(int type)
{
    // Types 13, 23 and 24 are named here because IsSqlServerNumberType leaves them out.
    return IsSqlServerNumberType(type) || type == 13 || type == 23 || type == 24;
}

// The century rule matters from the first year counted: 1900 has 365 days, 2000 has 366.
bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Day 0 is 1900-01-01. Day 59 is 1900-03-01: January takes 31 and leaves 28, which February's 28
// days use up, leaving 0 for March.
void SplitDay(DWORD day, int* year, int* month, int* dayOfMonth)
{
    static const int kMonths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 1900;
    DWORD d = day;
    while (d >= (DWORD)(IsLeapYear(y) ? 366 : 365)) {
        d -= IsLeapYear(y) ? 366 : 365;
        ++y;
    }
    int m = 0;
    // Stops at December, which takes whatever is left; the year loop has made sure that this is
    // less than a month.
    for (; m < 11; ++m) {
        DWORD length = (DWORD)(kMonths[m] + (m == 1 && IsLeapYear(y) ? 1 : 0));
        if (d < length)
            break;
        d -= length;
    }
    *year = y;
    *month = m + 1;
    *dayOfMonth = (int)d + 1;
}

} // namespace

// The output is emptied first, so a refused day leaves an empty string. limited turns on the upper
// bound, which also keeps the year-by-year count in SplitDay short; leave it off just for values
// that are small by nature.
bool FormatSqlServerDay(DWORD day, bool limited, char* out, int outSize)
{
    PutText(out, outSize, "");
    if (limited && day >= SQLSERVER_DAY_LIMIT)
        return false;
    int y, m, d;
    SplitDay(day, &y, &m, &d);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", y, m, d);
    PutText(out, outSize, text);
    return true;
}

bool FormatSqlServerDateTime(const BYTE* bytes, int size, char* out, int outSize)
{
    PutText(out, outSize, "");
    if (size != 8)
        return false;
    // The time comes first, in 300ths of a second since midnight, and the day number follows in
    // the second four bytes.
    DWORD ticks = Get32(bytes);
    char date[32];
    if (!FormatSqlServerDay(Get32(bytes + 4), true, date, sizeof date))
        return false;
    // Milliseconds rounded as the server shows them: 299 ticks are .997.
    unsigned ms = ((ticks % 300) * 10 + 1) / 3;
    char text[64];
    // An hour is 1080000 ticks and a minute 18000: 13500000 ticks are 12:30:00.000. Ticks beyond
    // one day wrap round at 24 hours and do not fail.
    std::snprintf(text, sizeof text, "%s %02u:%02u:%02u.%03u", date, (unsigned)(ticks / 1080000 % 24),
                  (unsigned)(ticks / 18000 % 60), (unsigned)(ticks / 300 % 60), ms);
    PutText(out, outSize, text);
    return true;
}

bool FormatSqlServerSmallDateTime(const BYTE* bytes, int size, char* out, int outSize)
{
    PutText(out, outSize, "");
    if (size != 4)
        return false;
    // The low word is minutes since midnight, the high word the day: 750 minutes are 12:30.
    // Seconds are not stored, so 00 is written.
    unsigned minutes = Get16(bytes);
    char date[32];
    // A 16-bit day reaches 2079-06-06 at most, so no limit is needed and the result cannot be
    // false.
    FormatSqlServerDay(Get16(bytes + 2), false, date, sizeof date);
    char text[64];
    std::snprintf(text, sizeof text, "%s %02u:%02u:00", date, minutes / 60 % 24, minutes % 60);
    PutText(out, outSize, text);
    return true;
}

// Takes the day from the first four bytes, although size must be 8. byteOrder 2 reads them high
// byte first, any other value low byte first.
bool FormatSqlServerDate(int byteOrder, int size, const BYTE* bytes, char* out, int outSize)
{
    PutText(out, outSize, "");
    if (size != 8)
        return false;
    DWORD day = Get32(bytes);
    if (byteOrder == 2)
        day = (DWORD)bytes[0] << 24 | (DWORD)bytes[1] << 16 | (DWORD)bytes[2] << 8 | bytes[3];
    return FormatSqlServerDay(day, true, out, outSize);
}

// Byte 0 is the sign, 1 for positive, and the magnitude follows low byte first. The bytes 01 39 30
// hold 0x3039 = 12345: scale 2 gives 123.45, scale 6 gives 0.012345.
bool FormatSqlServerDecimal(int byteCount, const BYTE* bytes, int, int scale, char* out, int outSize)
{
    PutText(out, outSize, "");
    if (byteCount < 1 || byteCount > 17)
        return false;
    // The magnitude takes up to 16 bytes (precision 38).
    unsigned __int128 magnitude = 0;
    for (int i = byteCount - 1; i >= 1; --i)
        magnitude = magnitude << 8 | bytes[i];
    // A 128-bit number has at most 39 decimal digits, so 48 places are enough.
    char digits[48];
    int n = 0;
    // Runs at least once, so a magnitude of zero still gives the digit 0.
    do {
        digits[n++] = (char)('0' + (int)(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string d(digits, digits + n);
    std::reverse(d.begin(), d.end());
    std::string text = bytes[0] != 1 ? "-" : "";
    int length = (int)d.size();
    scale = std::max(scale, 0);
    // With as many digits as the scale there is no whole part, so the last branch applies: 12345
    // with scale 5 is 0.12345.
    if (scale == 0)
        text += d;
    else if (length > scale)
        text += d.substr(0, (size_t)(length - scale)) + "." + d.substr((size_t)(length - scale));
    else
        text += "0." + std::string((size_t)(scale - length), '0') + d;
    PutText(out, outSize, text.c_str());
    return true;
}

bool IsSqlServerNumberType(int type)
{
    switch (type) {
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 25:
    case 26:
    case 31:
        return true;
    default:
        return false;
    }
}

void FormatSqlServerMoney(LONGLONG value, char* out, int outSize)
{
    // The value counts ten-thousandths. Negating as unsigned also works for the smallest LONGLONG,
    // whose positive counterpart does not exist. The sign is printed apart, so -5 becomes -0.0005
    // and does not lose its minus to a whole part of 0.
    ULONGLONG magnitude = value < 0 ? 0 - (ULONGLONG)value : (ULONGLONG)value;
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%04u", value < 0 ? "-" : "", (uint64_t)(magnitude / 10000),
                  (unsigned)(magnitude % 10000));
    PutText(out, outSize, text);
}

// Reads signed values of 1, 2 or 4 bytes. Any other size writes 0 as text and returns false, so
// the caller must look at the result.
bool FormatSqlServerInteger(int size, const BYTE* bytes, char* out, int outSize)
{
    long value = 0;
    switch (size) {
    case 1:
        value = (signed char)bytes[0];
        break;
    case 2:
        value = (short)Get16(bytes);
        break;
    case 4:
        value = (int)Get32(bytes);
        break;
    default:
        PutText(out, outSize, "0");
        return false;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    PutText(out, outSize, text);
    return true;
}

// Looks at the even positions alone, the low bytes of UTF-16 text, so the zero high bytes of plain
// letters do not count. Tab, line feed and carriage return lie above 8 and pass.
bool LooksBinary(const BYTE* bytes, int n)
{
    for (int i = 0; i < n; i += 2)
        if (bytes[i] <= 8)
            return true;
    return false;
}

// A single pair with a low byte above 9 and a zero high byte is enough. Empty data and odd lengths
// are never taken for UTF-16.
bool LooksUtf16(const BYTE* bytes, int n)
{
    if (n == 0 || n % 2)
        return false;
    for (int i = 0; i + 1 < n; i += 2)
        if (bytes[i] > 9 && bytes[i + 1] == 0)
            return true;
    return false;
}

// ---- the extractor's value side ----

int CSqlServerExtractor::ReadUtf16Column(int column, char* out, int size)
{
    std::vector<BYTE>& raw = m_readScratch;
    // The read is held to the smallest of the caller's size, the scratch buffer and the value
    // limit; a negative size counts as 0.
    int room = std::min(std::max(size, 0), std::min((int)raw.size(), SQLSERVER_VALUE_MAX));
    int n = ReadColumnRaw(column, raw.data(), room);
    // An odd last byte is dropped, as it makes no whole unit.
    int units = n / 2;
    std::vector<WCHAR> wide((size_t)units + 1);
    for (int i = 0; i < units; ++i)
        wide[(size_t)i] = (WCHAR)(raw[2 * (size_t)i] | raw[2 * (size_t)i + 1] << 8);
    std::vector<char> text((size_t)units * 2 + 4);
    int m = std::max(WideToAnsi(text.data(), wide.data(), units), 0);
    // Keeps one place for the closing NUL. The returned length leaves the NUL out, and the writers
    // use it as the number of bytes to write.
    m = std::min(m, size - 1);
    std::memcpy(out, text.data(), (size_t)std::max(m, 0));
    out[std::max(m, 0)] = 0;
    return m;
}

int CSqlServerExtractor::FormatColumnText(int column, char* out, int size)
{
    if (!BeginColumnText(out, size))
        return 0;
    // Two indexes are in use: column selects the definition, for type and scale, while c is the
    // cursor's place, for the null flag, start and length within the row.
    int c = m_columnIndex;
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    if (IsColumnNull(c) || !CurrentColumnFits() || length <= 0)
        return NextColumn(c);
    const BYTE* data = m_page + m_columnStart[c];
    char text[96];
    text[0] = 0;
    // A bad value is noted here instead of returning at once, so the cursor still moves past the
    // column before the call gives 0.
    bool ok = true;
    switch (type) {
    case 1:
    case 3:
    case 4: {
        int n = ReadColumnRaw(c, (BYTE*)out, size);
        out[n] = 0;
        return 1;
    }
    case 7:
    case 38:
    case 47: {
        int n = std::min(length, SQLSERVER_VALUE_MAX);
        // With an output path set, the raw bytes are handed over without a terminator and
        // m_valueLength carries their number, since they may contain zeros. Otherwise they become
        // hex digits.
        if (!m_outputPath.empty()) {
            n = std::min(n, size);
            std::memcpy(out, data, (size_t)n);
            m_valueLength = n;
        } else {
            // Two characters go to each byte and three are kept back: a size of 19 lets 8 bytes
            // through. A very small size gives a negative count, which the call raises to 0.
            n = std::min(n, (size - 3) / 2);
            FormatHexLiteral(data, out, std::max(n, 0));
        }
        NextColumn(c);
        return 1;
    }
    case 9:
        // Printed unsigned, 0 to 255; FormatSqlServerInteger would read a single byte as signed.
        std::snprintf(text, sizeof text, "%d", data[0]);
        break;
    case 10:
    case 11:
        // Longer values pass as well, with just their first 2 or 4 bytes used.
        ok = FormatSqlServerInteger(type == 10 ? 2 : 4, data, text, sizeof text) && length >= (type == 10 ? 2 : 4);
        break;
    case 13:
        ok = length == 8;
        if (ok)
            std::snprintf(text, sizeof text, "%" PRId64, (int64_t)Get64(data));
        break;
    case 14:
        ok = length == 8;
        if (ok)
            FormatDoubleBits(Get64(data), text);
        break;
    case 16:
        ok = length == 4;
        if (ok)
            FormatFloatBits(Get32(data), text, sizeof text);
        break;
    case 17:
    case 18:
    case 19: {
        char decimal[64];
        // The stored length is the byte count with the sign byte, so the size of the magnitude
        // follows from the row and not from the declared precision.
        ok = FormatSqlServerDecimal(length, data, m_columns[column].length, m_columns[column].scale, decimal,
                                    sizeof decimal);
        std::snprintf(text, sizeof text, "%s", decimal);
        break;
    }
    case 22: {
        int n = std::min(length, 8);
        FormatHexLiteral(data, text, n);
        break;
    }
    case 23:
        ok = FormatSqlServerSmallDateTime(data, length, text, sizeof text);
        break;
    case 24:
        ok = FormatSqlServerDateTime(data, length, text, sizeof text);
        break;
    case 25:
        // The four bytes are turned into an int before widening, so 0xFFFFFFFF is -0.0001 and not
        // a large positive amount.
        ok = length == 4;
        if (ok)
            FormatSqlServerMoney((int)Get32(data), text, sizeof text);
        break;
    case 26:
        ok = length == 8;
        if (ok)
            FormatSqlServerMoney((LONGLONG)Get64(data), text, sizeof text);
        break;
    case 31:
        std::snprintf(text, sizeof text, "%d", data[0] & 1);
        break;
    case 32:
    case 33:
    case 39:
        ReadUtf16Column(c, out, size);
        return 1;
    case 35:
    case 37: {
        // With an output path the text itself is read into out; on screen a preview takes its
        // place.
        if (!m_outputPath.empty()) {
            // Opening the value moves the cursor on.
            bool read = type == 35 ? ReadLargeObjectText(column, out, size) : ReadLargeObjectUtf16Text(column, out, size);
            return read ? 1 : 0;
        }
        LargeObjectPreview form = type == 35 ? LargeObjectPreview::Text : LargeObjectPreview::Utf16Text;
        return PreviewLargeObject(type, form, m_readScratch.data(), out, size) ? 1 : 0;
    }
    case 34:
        return PreviewLargeObject(type, LargeObjectPreview::Hex, m_readScratch.data(), out, size) ? 1 : 0;
    default:
        return NextColumn(c);
    }
    NextColumn(c);
    if (!ok)
        return 0;
    PutText(out, size, text);
    return 1;
}

int CSqlServerExtractor::WriteLargeObjectColumn(int column, bool binaryItem)
{
    return WriteLargeObjectFile(column, binaryItem) ? 1 : 0;
}

int CSqlServerExtractor::WriteColumnText(int column)
{
    if (!BeginColumnWrite(column) || !CurrentColumnFits())
        return 0;
    int c = m_columnIndex;
    // A null column moves the cursor on, writes nothing and counts as success; so does an empty
    // value of a formatted type below.
    if (IsColumnNull(c)) {
        NextColumn(c);
        return 1;
    }
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    std::vector<char>& text = m_writeText;
    if (IsFormattedType(type)) {
        if (length <= 0) {
            NextColumn(c);
            return 1;
        }
        if (!FormatColumnText(column, text.data(), (int)text.size()))
            return 0;
        // Dates get the literal form of the output; the other formatted types are written bare,
        // without quotes.
        if (type == 23 || type == 24)
            return WriteDateLiteral(column, text.data()) ? 1 : 0;
        return WriteBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    switch (type) {
    case 1:
    case 3:
    case 4: {
        int n = ReadColumnRaw(c, (BYTE*)text.data(), std::min((int)text.size(), SQLSERVER_VALUE_MAX + 1));
        // As the value's text ends: at a NUL byte, which no text output holds.
        n = ::TextLengthToNul((const BYTE*)text.data(), n);
        return WriteQuotedBytes(column, text.data(), (size_t)n) ? 1 : 0;
    }
    case 7:
    case 38:
    case 47: {
        int n = std::min(length, SQLSERVER_VALUE_MAX);
        FormatHexLiteral(m_page + m_columnStart[c], text.data(), std::max(n, 0));
        NextColumn(c);
        return WriteBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    case 32:
    case 33:
    case 39: {
        int n = ReadUtf16Column(c, text.data(), std::min((int)text.size(), SQLSERVER_VALUE_MAX + 1));
        return WriteQuotedBytes(column, text.data(), (size_t)n) ? 1 : 0;
    }
    case 35:
    case 37: {
        // The text in every text output, as far as the value buffer holds it.
        bool ok = type == 35 ? ReadLargeObjectText(column, text.data(), (int)text.size())
                             : ReadLargeObjectUtf16Text(column, text.data(), (int)text.size());
        if (!ok)
            return WriteAbsentValue();
        // Uses the length left by the large-object read instead of searching for a NUL.
        return WriteQuotedBytes(column, text.data(), (size_t)m_valueLength) ? 1 : 0;
    }
    case 34:
        return WriteImageHex();
    default:
        NextColumn(c);
        return WriteAbsentValue();
    }
}

int CSqlServerExtractor::WriteAbsentValue()
{
    // The script's NULL; the delimited outputs' NULL is an empty field, so the
    // text "NULL" stays a text.
    if (m_outputMode != DB_OUTPUT_ISQL)
        return 1;
    return WriteBytes(GetOutputFile(), "NULL", 4) ? 1 : 0;
}

// Writes the value piece by piece, so its size is not bound by the value buffer. A value that
// cannot be opened is written as absent, before any 0x has gone out.
int CSqlServerExtractor::WriteImageHex()
{
    if (!OpenLargeObject(34))
        return WriteAbsentValue();
    static const char digits[] = "0123456789ABCDEF";
    bool ok = WriteBytes(GetOutputFile(), "0x", 2);
    std::vector<char> hex;
    unsigned length = 0;
    while (ok && ReadLargeObject(m_valueBuffer.data(), &length) && length > 0) {
        // Keeps the loop below inside m_valueBuffer whatever length the read reports.
        length = std::min<unsigned>(length, (unsigned)m_valueBuffer.size());
        hex.resize((size_t)length * 2);
        for (unsigned i = 0; i < length; ++i) {
            // The high half of the byte comes first: 0xAF becomes AF.
            hex[2 * (size_t)i] = digits[m_valueBuffer[i] >> 4];
            hex[2 * (size_t)i + 1] = digits[m_valueBuffer[i] & 15];
        }
        ok = WriteBytes(GetOutputFile(), hex.data(), hex.size());
    }
    // A failed write leaves the loop through ok and not by a return, so the object is closed in
    // that case too.
    CloseLargeObject();
    return ok ? 1 : 0;
}

// Writes either a null marker or a length followed by the bytes, so an empty character or binary
// value, with length 0, stays distinct from NULL.
int CSqlServerExtractor::WriteColumnBinary(int column)
{
    if (!BeginColumnWrite(column))
        return 0;
    int c = m_columnIndex;
    // Tested before CurrentColumnFits, so a null column gets its marker without having to pass
    // that check.
    if (IsColumnNull(c)) {
        NextColumn(c);
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    }
    if (!CurrentColumnFits())
        return 0;
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    std::vector<char>& text = m_writeText;
    if (IsFormattedType(type)) {
        // Without bytes there is no number or date to format, so the null marker stands in for it.
        if (length <= 0) {
            NextColumn(c);
            return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
        }
        if (!FormatColumnText(column, text.data(), (int)text.size()))
            return 0;
        return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
    }
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 7:
    case 38:
    case 47: {
        // Character types go out as their raw bytes and are not cut at a NUL as in
        // WriteColumnText, since the length prefix marks the end.
        int n = std::min(length, SQLSERVER_VALUE_MAX);
        const BYTE* data = m_page + m_columnStart[c];
        NextColumn(c);
        return WriteLengthPrefixedBytes(GetOutputFile(), data, (size_t)std::max(n, 0)) ? 1 : 0;
    }
    case 32:
    case 33:
    case 39: {
        // UTF-16 columns are written after conversion, so the prefix counts converted bytes and
        // not the bytes stored in the row.
        int n = ReadUtf16Column(c, text.data(), std::min((int)text.size(), SQLSERVER_VALUE_MAX + 1));
        return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), (size_t)n) ? 1 : 0;
    }
    case 34:
    case 35:
    case 37: {
        return WriteLargeObjectColumn(column, true);
    }
    default:
        NextColumn(c);
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    }
}
