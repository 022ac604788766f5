// Informix values: big-endian integers with their NULL sentinels, base-100
// DECIMAL, day-number DATE, DATETIME YEAR TO FRACTION(4), INT8 as a sign
// word and two 32-bit halves, and how each is written in the text modes and
// in the recovery file.
#include "database/informix/InformixExtractor.h"

#include "database/DbValueHelpers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

DWORD GetBE32(const BYTE* p)
{
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3];
}

const int kDateLimit = 2958464;
// Day number of 0001-01-01 (day 0 is 1899-12-31).
const int kFirstDay = -693594;
const ULONGLONG kInt8Null = 0x8000000000000000ull;

// The format must take exactly one int; the longest int, 11 characters with its sign, fits the
// buffer.
void Append(std::string& s, const char* format, int value)
{
    char digits[16];
    snprintf(digits, sizeof digits, format, value);
    s += digits;
}

// No size is passed, so out must have room for the text and its terminator.
void Put(const std::string& s, char* out)
{
    std::memcpy(out, s.c_str(), s.size() + 1);
}

// Civil date of a count of days from 1970-01-01.
void CivilFromDays(long long z, int* year, int* month, int* day)
{
    // Counting from 0000-03-01 puts the leap day at the end of the year, so one formula covers the
    // month lengths. Day 0 becomes 719468, then era 4, doe 135080, yoe 369, doy 306 and mp 10,
    // which is 1 January. January and February belong to the next civil year, so 1969 becomes
    // 1970.
    z += 719468;
    // Rounds down for negative z as well, which keeps doe within 0 to 146096.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    *day = (int)(doy - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = (int)(y + (*month <= 2));
}

// After the sign word comes the low half and then the high half, both big-endian: low half 5 and
// high half 1 give 4294967301. The result is 1 for the sign word 0xFFFF, which marks a negative
// number.
int INT8Magnitude(const BYTE* v, ULONGLONG* magnitude)
{
    *magnitude = ((ULONGLONG)GetBE32(v + 6) << 32) + GetBE32(v + 2);
    return ((v[0] << 8) | v[1]) == 0xFFFF;
}

} // namespace

// One leading byte plus one byte for two digits, with the digits paired separately on each side of
// the point. (8,2) takes 11 / 2 = 5 bytes; (8,3) takes 12 / 2 = 6, as five digits before the point
// and three after it fill 3 + 2 pairs. A precision above 32 gives 0.
int GetInformixDecimalSize(int precision, int scale)
{
    if (precision > 32)
        return 0;
    return scale % 2 == 0 ? (precision + 3) / 2 : (precision + 4) / 2;
}

// The first byte holds the sign and the number of digit pairs before the point: 0xC0 + pairs when
// positive, 0x3F - pairs when negative. Base-100 digits follow. C2 01 17 2D with scale 2 has two
// pairs before the point and the digits 1, 23 and 45, which gives 123.45. A first byte of 0 is
// NULL and gives an empty text with result 1.
int FormatInformixDecimal(int n, const BYTE* value, int, int scale, char* out)
{
    out[0] = 0;
    if (n >= 1 && value[0] == 0)
        return 1;
    if (n <= 1) {
        std::strcpy(out, "0");
        return n == 1 && value[0] != 0x80 ? 0 : 1;
    }
    int e = value[0];
    if (e >= 0x40 && e <= 0xBF) {
        std::strcpy(out, "0");
        return 0;
    }
    bool negative = e <= 0x3F;
    int pairs = negative ? 0x3F - e : e - 0xC0;
    int digits = n - 1;
    const BYTE* d = value + 1;
    // The value of stored digit i; negative numbers hold complements.
    auto digit = [&](int i) -> int {
        int c = d[i];
        if (!negative)
            return c;
        if (c == 0)
            return 0;
        // The last digit is a complement to 100, those before it to 99. 3D 62 4C 37 gives 99 - 98
        // = 1, 99 - 76 = 23 and 100 - 55 = 45, so -123.45 at scale 2. A digit followed by a 0 byte
        // is taken as the last one.
        return i + 1 < digits && d[i + 1] != 0 ? 99 - c : 100 - c;
    };
    std::string s = negative ? "-" : "";
    int take = std::min(pairs, digits);
    for (int i = 0; i < take; ++i) {
        int v = digit(i);
        // A stored byte too large to be a complement ends the number; what was built before it is
        // returned.
        if (negative && (v < 0 || v > 99)) {
            Put(s, out);
            return 1;
        }
        Append(s, i == 0 ? "%d" : "%02d", v);
    }
    // Pairs before the point that are not stored count as zero: C2 05 has one digit for two pairs
    // and gives 500.
    for (int i = take; i < pairs; ++i)
        s += "00";
    if (take >= digits) {
        Put(s, out);
        return 1;
    }
    if (pairs == 0)
        s += "0";
    // With a scale of 0 or less, stored fraction digits are cut off without rounding.
    if (scale <= 0) {
        Put(s, out);
        return 1;
    }
    s += ".";
    int written = 0;
    for (int i = take; i < digits; ++i) {
        int v = digit(i);
        if (negative && (v < 0 || v > 99))
            break;
        Append(s, "%02d", v);
        written += 2;
        if (written == scale)
            break;
        // An odd scale ends in the middle of a pair. With scale 3 the digits 45 and 60 write 4560,
        // and dropping the last 0 gives 456; a last digit other than 0 stays.
        if (written > scale) {
            if (s.back() == '0')
                s.pop_back();
            break;
        }
    }
    Put(s, out);
    return 1;
}

// An empty text with result 1 means NULL; with result 0 it means a wrong size or a day outside the
// accepted range. out needs 16 bytes. Day 25568 gives 1970-01-01.
int FormatInformixDate(int, int size, const BYTE* value, char* out)
{
    out[0] = 0;
    if (size != 4)
        return 0;
    DWORD raw = GetBE32(value);
    if (raw == 0x80000000u)
        return 1;
    int d = (int)raw;
    if (d >= kDateLimit || d < kFirstDay)
        return 0;
    int year = 0, month = 0, day = 0;
    // Day 0 is 1899-12-31, 25,568 days before 1970-01-01.
    CivilFromDays((long long)d - 25568, &year, &month, &day);
    snprintf(out, 16, "%d-%02d-%02d", year, month, day);
    return 1;
}

// After the 0xC7 come century, year, month, day, hour, minute, second and two pairs of fraction
// digits, one byte each. The decimal values 20, 24, 3, 15, 8, 5, 9, 12, 34 give 2024-03-15
// 08:05:09.1234. Another first byte gives an empty text, still with result 1.
int FormatInformixDatetime(int, int size, const BYTE* value, char* out)
{
    out[0] = 0;
    if (size != 10)
        return 0;
    if (value[0] != 0xC7)
        return 1;
    const BYTE* d = value + 1;
    std::string s;
    // With a century of 0 the year is written without padding.
    if (d[0] == 0) {
        Append(s, "%d-", d[1]);
    } else {
        Append(s, "%d", d[0]);
        Append(s, "%02d-", d[1]);
    }
    Append(s, "%02d-", d[2]);
    Append(s, "%02d ", d[3]);
    Append(s, "%02d:", d[4]);
    Append(s, "%02d:", d[5]);
    Append(s, "%02d.", d[6]);
    Append(s, "%02d", d[7]);
    Append(s, "%02d", d[8]);
    Put(s, out);
    return 1;
}

// Takes the low byte first, unlike the big-endian integer columns: 2C 01 gives 300. out needs 24
// bytes; a size other than 1, 2 or 4 gives the text 0 and result 0.
int FormatInformixInteger(int size, const BYTE* value, char* out)
{
    long v = 0;
    switch (size) {
    case 1:
        v = (signed char)value[0];
        break;
    case 2:
        v = (short)(value[0] | (value[1] << 8));
        break;
    case 4:
        v = (int)((DWORD)value[0] | ((DWORD)value[1] << 8) | ((DWORD)value[2] << 16) | ((DWORD)value[3] << 24));
        break;
    default:
        std::strcpy(out, "0");
        return 0;
    }
    snprintf(out, 24, "%ld", v);
    return 1;
}

int IsInformixVarcharType(int typeCode)
{
    return typeCode == 3 || typeCode == 33 || typeCode == 46 ? 1 : 0;
}

// The NULL sentinel of a type, for the n value bytes at v.
static bool IsInformixNull(int type, const BYTE* v, int n, int byteOrder)
{
    // A type code without a case here, such as the text types, is not reported as NULL.
    switch (type) {
    case 10:
        return n == 2 && v[0] == 0x80 && v[1] == 0;
    case 11:
    case 12:
    case 43:
    case 20:
        return n == 4 && GetBE32(v) == 0x80000000u;
    case 41:
    case 44: {
        ULONGLONG magnitude = 0;
        // The call is made for the magnitude alone; the sign word has no say in whether the value
        // is NULL.
        return n == 10 && (INT8Magnitude(v, &magnitude), magnitude == kInt8Null);
    }
    case 14: {
        ULONGLONG raw;
        std::memcpy(&raw, v, 8);
        return n == 8 && OrderQword(byteOrder, raw) == kInt8Null;
    }
    case 42: {
        DWORD raw;
        std::memcpy(&raw, v, 4);
        return n == 4 && OrderDword(byteOrder, raw) == 0x80000000u;
    }
    case 17:
    case 18:
    case 19:
    case 26:
        return n >= 1 && v[0] == 0;
    case 45:
        // Either a nonzero first byte or a second byte above 1 counts as NULL.
        return n == 2 && (v[0] != 0 || v[1] > 1);
    default:
        return false;
    }
}

// A value of another length gives null, so a caller gets either exactly size bytes in work or
// nothing.
const BYTE* CInformixExtractor::TakeValue(int column, int size, BYTE* work)
{
    return ReadColumnRaw(column, work, size) == size ? work : nullptr;
}

// The result 0 does not prove that there is a value: it also covers a column that cannot be
// reached or whose value cannot be located.
int CInformixExtractor::IsColumnNull(int column)
{
    if (!GoToColumn(column))
        return 0;
    int start = 0, n = 0;
    if (!CurrentValue(column, &start, &n))
        return 0;
    return IsInformixNull(ColumnType(m_columnIndex), m_page + start, n, m_byteOrder) ? 1 : 0;
}

int CInformixExtractor::FormatColumnText(int column, char* out, int size)
{
    bool isNull = false;
    return FormatValue(column, out, size, &isNull);
}

// Formats the column that m_columnIndex stands on; the column argument is ignored, so the caller
// has to position first, as WriteColumnText does with GoToColumn. A value recognised as NULL sets
// isNull and gives an empty text with result 1.
int CInformixExtractor::FormatValue(int, char* out, int size, bool* isNull)
{
    *isNull = false;
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    if (m_rowIndex < 0 || m_columnIndex >= m_columnsInRow)
        return 0;
    if (!CurrentColumnFits())
        return NextColumn(m_columnIndex);
    // Taken once, so that the code after a read still refers to the same column even if the index
    // has moved.
    int c = m_columnIndex;
    int type = ColumnType(c);
    int start = 0, length = 0;
    // A value that does not lie inside the page ends the row.
    if (!CurrentValue(c, &start, &length)) {
        EndColumns();
        return 0;
    }
    BYTE work[17];
    const BYTE* v = nullptr;
    // Looks at v at the time of the call, so v must point to the value before this is used.
    auto null = [&](int n) {
        if (!IsInformixNull(type, v, n, m_byteOrder))
            return false;
        *isNull = true;
        out[0] = 0;
        return true;
    };
    switch (type) {
    case 1:
    case 32: {
        // One byte of size is held back for the terminator.
        int n = ReadColumnRaw(c, (BYTE*)out, size - 1);
        out[n] = 0;
        while (n > 0 && out[n - 1] == ' ')
            out[--n] = 0;
        return 1;
    }
    case 3:
    case 33:
    case 46: {
        int n = ReadColumnRaw(c, (BYTE*)out, size);
        out[n] = 0;
        return 1;
    }
    case 7: {
        int n = length;
        // With an output path set, out receives the raw bytes without a terminator, and
        // m_valueLength carries their count.
        if (!m_outputPath.empty()) {
            n = ReadColumnRaw(c, (BYTE*)out, size);
            m_valueLength = n;
            return 1;
        }
        if (n > 8094)
            return 0;
        // Two characters for each byte and three more have to fit, so a size of 103 allows 50
        // bytes; a longer value is shortened.
        n = std::min(n, (size - 3) / 2);
        if (n < 0)
            return 0;
        FormatHexLiteral(m_page + start, out, n);
        // The literal is made straight from the page and not through ReadColumnRaw, so this branch
        // calls NextColumn itself.
        NextColumn(c);
        return 1;
    }
    case 10:
        if (!(v = TakeValue(c, 2, work)))
            return 0;
        // The cast to short restores the sign: FF FE is 65534 as an int and becomes -2.
        if (!null(2))
            snprintf(out, (size_t)size, "%d", (int)(short)((v[0] << 8) | v[1]));
        return 1;
    case 11:
    case 12:
    case 43:
        if (!(v = TakeValue(c, 4, work)))
            return 0;
        if (!null(4))
            snprintf(out, (size_t)size, "%ld", (long)(int)GetBE32(v));
        return 1;
    case 41:
    case 44: {
        if (!(v = TakeValue(c, 10, work)))
            return 0;
        if (null(10))
            return 1;
        ULONGLONG magnitude = 0;
        bool negative = INT8Magnitude(v, &magnitude);
        snprintf(out, (size_t)size, "%s%" PRId64, negative ? "-" : "", (int64_t)magnitude);
        return 1;
    }
    case 14: {
        if (!(v = TakeValue(c, 8, work)))
            return 0;
        if (null(8))
            return 1;
        ULONGLONG raw;
        std::memcpy(&raw, v, 8);
        // The bits are put in order as an integer and only then copied into the double, which
        // avoids both an unaligned read and an aliasing cast.
        raw = OrderQword(raw);
        double d;
        std::memcpy(&d, &raw, 8);
        char text[32];
        FormatDouble(d, text);
        snprintf(out, (size_t)size, "%s", text);
        return 1;
    }
    case 42: {
        if (!(v = TakeValue(c, 4, work)))
            return 0;
        if (null(4))
            return 1;
        DWORD raw;
        std::memcpy(&raw, v, 4);
        raw = OrderDword(raw);
        float f;
        std::memcpy(&f, &raw, 4);
        snprintf(out, (size_t)size, "%f", (double)f);
        return 1;
    }
    case 17:
    case 18:
    case 19:
    case 26: {
        // The stored length varies, so TakeValue with its fixed size does not suit; the count
        // actually read, at most 17, goes to the NULL test and to the formatter.
        int n = ReadColumnRaw(c, work, (int)sizeof work);
        v = work;
        if (null(n))
            return 1;
        char text[INFORMIX_DECIMAL_TEXT];
        // A 0 from the formatter is passed on to the caller, although out then still receives the
        // text.
        int result = FormatInformixDecimal(n, work, m_columns[c].length, m_columns[c].scale, text);
        snprintf(out, (size_t)size, "%s", text);
        return result;
    }
    case 20: {
        if (!(v = TakeValue(c, 4, work)))
            return 0;
        if (null(4))
            return 1;
        char text[24];
        int result = FormatInformixDate(m_byteOrder, 4, v, text);
        snprintf(out, (size_t)size, "%s", text);
        return result;
    }
    case 24: {
        if (!(v = TakeValue(c, 10, work)))
            return 0;
        char text[48];
        // With the size fixed at 10 the formatter returns 1, so its result is not looked at. Its
        // longest text, nine numbers of three digits and six separators, is 33 characters and
        // fits.
        FormatInformixDatetime(m_byteOrder, 10, v, text);
        snprintf(out, (size_t)size, "%s", text);
        return 1;
    }
    case 40:
        if (!(v = TakeValue(c, 1, work)))
            return 0;
        snprintf(out, (size_t)size, "%d", v[0]);
        return 1;
    case 45:
        if (!(v = TakeValue(c, 2, work)))
            return 0;
        // The second byte is the value. NULL leaves the text empty, which is how the writers
        // recognise it.
        if (!null(2))
            snprintf(out, (size_t)size, "%s", v[1] ? "t" : "f");
        return 1;
    default:
        return NextColumn(c);
    }
}

namespace {

// How the writers write a type code.
enum InformixWriteClass : int { WRITE_OTHER, WRITE_TEXT, WRITE_NUMBER, WRITE_DATE, WRITE_DATETIME, WRITE_BOOLEAN };

// A type that falls to WRITE_OTHER is not formatted by the writers, so a new type in FormatValue
// needs an entry here as well. Type 7 has a case there but is written as other.
int GetWriteClass(int type)
{
    switch (type) {
    case 1:
    case 3:
    case 32:
    case 33:
    case 46:
        return WRITE_TEXT;
    case 10:
    case 11:
    case 12:
    case 14:
    case 17:
    case 18:
    case 19:
    case 26:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
        return WRITE_NUMBER;
    case 20:
        return WRITE_DATE;
    case 24:
        return WRITE_DATETIME;
    case 45:
        return WRITE_BOOLEAN;
    default:
        return WRITE_OTHER;
    }
}

} // namespace

// Goes to the column first, because FormatValue works on the current one. Dates are quoted like
// text, while a NULL number adds no bytes.
int CInformixExtractor::WriteColumnText(int column)
{
    m_status = DB_STATUS_NONE;
    if (!GoToColumn(column) || m_rowIndex < 0 || !CurrentColumnFits())
        return 0;
    int c = m_columnIndex;
    int kind = GetWriteClass(ColumnType(c));
    // A type that has no text form is passed over without output, and that counts as success.
    if (kind == WRITE_OTHER) {
        NextColumn(c);
        return 1;
    }
    char* text = m_writeText.data();
    if (!FormatColumnText(c, text, (int)m_writeText.size()))
        return 0;
    size_t n = std::strlen(text);
    switch (kind) {
    case WRITE_NUMBER:
        return WriteBytes(GetOutputFile(), text, n) ? 1 : 0;
    case WRITE_DATETIME:
        return WriteDateLiteral(column, text) ? 1 : 0;
    case WRITE_BOOLEAN:
        // Neither t nor f: nothing.
        if (n == 0)
            return 1;
        return WriteQuotedBytes(column, text, n) ? 1 : 0;
    default:
        return WriteQuotedBytes(column, text, n) ? 1 : 0;
    }
}

int CInformixExtractor::WriteColumnBinary(int column)
{
    m_status = DB_STATUS_NONE;
    if (!GoToColumn(column) || m_rowIndex < 0 || !CurrentColumnFits())
        return 0;
    int c = m_columnIndex;
    int kind = GetWriteClass(ColumnType(c));
    // Unlike WriteColumnText, this writes the NULL marker for a type without a text form, so the
    // column still has an entry in the output.
    if (kind == WRITE_OTHER) {
        if (!WriteNullMarker(GetOutputFile())) {
            FailWrite();
            return 0;
        }
        NextColumn(c);
        return 1;
    }
    char* text = m_writeText.data();
    if (!FormatColumnText(c, text, (int)m_writeText.size()))
        return 0;
    size_t n = std::strlen(text);
    // A NULL number or date is an empty value; a BOOLEAN that is neither t
    // nor f the NULL marker.
    if (kind == WRITE_BOOLEAN && n == 0)
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    return WriteLengthPrefixedBytes(GetOutputFile(), text, n) ? 1 : 0;
}
