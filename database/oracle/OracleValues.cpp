/*
 * Checks and formats stored Oracle numbers and dates, and translates dictionary type numbers into
 * column type codes. The checking functions write nothing, while the formatting ones fill a
 * caller's buffer of ORACLE_VALUE_TEXT_SIZE bytes and accept looser input, so a formatted text
 * does not prove that the bytes would pass the check. Number text is gathered pair by pair in a
 * string and then copied out with a length limit. No state is kept between calls.
 */
#include "database/oracle/OracleValues.h"

#include <cstdio>
#include <cstring>
#include <string>

bool IsOracleNumber(int length, const BYTE* bytes)
{
    if (length <= 0 || length > ORACLE_NUMBER_MAX)
        return false;
    BYTE e = bytes[0];
    if (length == 1)
        return e == 0x80;
    // Positive numbers store each base-100 digit plus one, hence 1 to 100.
    if (e >= 0xC0) {
        for (int i = 1; i < length; ++i)
            if (bytes[i] < 1 || bytes[i] > 100)
                return false;
        return true;
    }
    // Negative numbers store 101 minus each digit, hence 2 to 101, and close with 0x66. The
    // shortest has an exponent byte, one digit and that closing byte.
    if (e <= 0x3F) {
        if (length < 3 || bytes[length - 1] != 0x66)
            return false;
        for (int i = 1; i < length - 1; ++i)
            if (bytes[i] < 2 || bytes[i] > 101)
                return false;
        return true;
    }
    return false;
}

namespace {

// Only the leading pair drops its zero: 5 becomes "5" at the front and "05" elsewhere. Values
// outside 0 to 99 come from unchecked bytes and are still printed, so a stored 0 in a positive
// number gives "-1".
void AppendPair(std::string& s, int value, bool first)
{
    if (value >= 0 && value <= 99) {
        if (!first || value >= 10)
            s += (char)('0' + value / 10);
        s += (char)('0' + value % 10);
        return;
    }
    char b[8];
    std::snprintf(b, sizeof b, first ? "%d" : "%02d", value);
    s += b;
}

void PutTwo(char* at, int value)
{
    at[0] = (char)('0' + value / 10);
    at[1] = (char)('0' + value % 10);
}

void Put(char* out, const std::string& s)
{
    // Large exponents can exceed the buffer: 0xFF asks for 63 pairs, up to 126 characters, of
    // which 79 are kept.
    size_t n = s.size() < (size_t)ORACLE_VALUE_TEXT_SIZE - 1 ? s.size() : (size_t)ORACLE_VALUE_TEXT_SIZE - 1;
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

} // namespace

int FormatOracleNumber(int length, const BYTE* bytes, char* out)
{
    // This text stands for zero and also for input refused before any digits are read.
    std::strcpy(out, "0");
    if (length <= 0 || length > ORACLE_NUMBER_MAX || (length == 1 && bytes[0] != 0x80))
        return 0;
    BYTE e = bytes[0];
    if (e == 0x80 && length == 1)
        return 0;
    std::string s;
    if (e >= 0xC0) {
        // k counts the digit pairs before the decimal point. For C2 02 18 33 it is 2, so 1 and 23
        // form the whole part, 50 follows the point, and the text becomes "123.5".
        int k = e - 0xC0;
        int digits = length - 1;
        int i = 0;
        for (; i < k && i < digits; ++i)
            AppendPair(s, bytes[1 + i] - 1, i == 0);
        // Trailing zero pairs are not stored, so they are put back here: C3 02 has k = 3 but one
        // digit, giving "10000".
        for (int j = i; j < k; ++j)
            s += "00";
        if (k >= digits) {
            Put(out, s);
            return 1;
        }
        if (i == 0)
            s += "0";
        s += ".";
        for (; i < digits; ++i)
            AppendPair(s, bytes[1 + i] - 1, false);
        // A pair other than 00 ends in at most one zero, so removing one is enough.
        if (!s.empty() && s.back() == '0')
            s.pop_back();
        Put(out, s);
        return 1;
    }
    if (e <= 0x3F) {
        s = "-";
        if (length < 3) {
            out[0] = 0;
            return 0;
        }
        // The exponent runs the other way for negatives, and digits leaves out the closing byte.
        // 3D 64 4E 33 66 gives k = 2 and the pairs 1, 23 and 50, hence "-123.5".
        int k = 0x3F - e;
        int digits = length - 2;
        int i = 0;
        for (; i < k && i < digits; ++i) {
            int d = bytes[1 + i];
            if (d < 2 || d > 101)
                break;
            AppendPair(s, 101 - d, i == 0);
        }
        int written = i;
        for (int j = i; j < k; ++j)
            s += "00";
        if (written >= digits) {
            Put(out, s);
            return bytes[1 + digits] == 0x66 ? 1 : 0;
        }
        if (written == 0)
            s += "0";
        s += ".";
        for (; i < digits; ++i)
            AppendPair(s, 101 - bytes[1 + i], false);
        // The text is stored before the closing byte is tested, so a number without it returns 0
        // but still leaves its digits in out.
        Put(out, s);
        if (bytes[1 + digits] != 0x66)
            return 0;
        if (s.back() == '0')
            s.pop_back();
        Put(out, s);
        return 1;
    }
    return 0;
}

bool IsOracleDate(int length, const BYTE* b)
{
    if (length != 7)
        return false;
    // Century and year are stored plus 100, the time fields plus 1: 120 104 3 15 11 21 31 is
    // 2004-03-15 10:20:30. The day is not compared with the month's length, so 31 February passes.
    int c = b[0] - 100, y = b[1] - 100, mo = b[2], d = b[3], h = b[4] - 1, mi = b[5] - 1, se = b[6] - 1;
    return c >= 0 && c <= 20 && y >= 0 && y <= 99 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 &&
           h <= 23 && mi >= 0 && mi <= 59 && se >= 0 && se <= 59;
}

int FormatOracleDate(int length, const BYTE* b, char* out)
{
    out[0] = 0;
    if (length != 7)
        return 0;
    int c = b[0] - 100, y = b[1] - 100;
    int fields[5] = {b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1};
    // The quick path needs a nonzero century and fields of at most two digits; it does not check
    // calendar ranges, so month 13 is written as it stands.
    bool plain = c > 0 && c <= 99 && y >= 0 && y <= 99;
    for (int f : fields)
        plain = plain && f >= 0 && f <= 99;
    if (plain) {
        // "CCYY-MM-DD hh:mm:ss" without the formatter.
        char* o = out;
        if (c >= 10)
            *o++ = (char)('0' + c / 10);
        *o++ = (char)('0' + c % 10);
        PutTwo(o, y);
        o += 2;
        const char separators[5] = {'-', '-', ' ', ':', ':'};
        for (int i = 0; i < 5; ++i) {
            *o++ = separators[i];
            PutTwo(o, fields[i]);
            o += 2;
        }
        *o = 0;
        return 1;
    }
    // Everything else of length 7 is still formatted and returns 1. A zero century is left out, so
    // year 44 starts the text as "44-".
    int n = c != 0 ? std::snprintf(out, ORACLE_VALUE_TEXT_SIZE, "%d%02d-", c, y)
                   : std::snprintf(out, ORACLE_VALUE_TEXT_SIZE, "%d-", y);
    std::snprintf(out + n, (size_t)(ORACLE_VALUE_TEXT_SIZE - n), "%02d-%02d %02d:%02d:%02d", b[2], b[3], b[4] - 1,
                  b[5] - 1, b[6] - 1);
    return 1;
}

// Character-set form 2 changes the code only for types 1, 96 and 112. Type numbers not listed give
// 0.
int MapOracleColumnType(int typeNumber, int charsetForm)
{
    bool national = charsetForm == 2;
    switch (typeNumber) {
    case 1:
        return national ? 48 : 4;
    case 2:
        return 17;
    case 8:
        return 5;
    case 12:
        return 20;
    case 23:
        return 7;
    case 24:
        return 8;
    case 96:
        return national ? 32 : 1;
    case 112:
        return national ? 49 : 27;
    case 113:
        return 28;
    case 114:
        return 50;
    default:
        return 0;
    }
}
