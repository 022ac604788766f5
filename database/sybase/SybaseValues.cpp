// Texts of Sybase's stored values and the record writers. Dates count days
// from 1900-01-01 and money ten-thousandths, as in SQL Server's files, so
// those formatters serve both; decimals carry a sign byte (non-zero for a
// negative value) and a big-endian magnitude.
#include "database/DbValueHelpers.h"
#include "database/sqlserver/SqlServerValues.h"
#include "database/sybase/SybaseExtractor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Values of these types are handled as plain bytes: a hex literal in texts, and the bytes
// themselves in raw and binary output.
bool IsHex(int type)
{
    return type == 22 || type == 38 || type == 47;
}

bool IsDecimal(int type)
{
    return type == 17 || type == 18 || type == 19;
}

// Types the writers hold a value for; the others are written as NULL.
bool IsWrittenType(int type)
{
    return IsSybaseTextType(type) || IsHex(type) || IsSqlServerNumberType(type) || type == 23 || type == 24;
}

} // namespace

// Turns the value into SQL Server's form and leaves the digits to that formatter. The bytes 01 01
// 02 become 00 02 01, a negative 258, which stands for -2.58 at scale 2.
bool FormatSybaseDecimal(const BYTE* bytes, int length, int scale, char* out, int size)
{
    PutText(out, size, "");
    // The upper bound also keeps the copy below inside its local array.
    if (length < 1 || length > SYBASE_MAX_DECIMAL_BYTES)
        return false;
    // The same value as SQL Server holds it: sign 1 for positive, the
    // magnitude least significant byte first.
    BYTE turned[SYBASE_MAX_DECIMAL_BYTES];
    turned[0] = bytes[0] != 0 ? 0 : 1;
    // Byte 0 is the sign and stays out of the reversal: turned[1] takes the last stored byte.
    for (int i = 1; i < length; ++i)
        turned[i] = bytes[length - i];
    return FormatSqlServerDecimal(length, turned, 0, scale, out, size);
}

// The text is built in a local buffer and copied out at the end, so a failure returns 0 and leaves
// the caller's buffer as it was. Cases 9 and 31 read one byte without testing the length, so
// callers must rule out empty values first, as FormatColumnText does.
int CSybaseExtractor::FormatValue(int column, const BYTE* data, int length, char* out, int size)
{
    int type = ColumnType(column);
    char text[96];
    text[0] = 0;
    switch (type) {
    case 9:
        std::snprintf(text, sizeof text, "%d", data[0]);
        break;
    case 10:
        if (length < 2)
            return 0;
        // The cast through short restores the sign: 0xFFFF gives -1. Type 9 has no such cast and
        // gives 0 to 255.
        std::snprintf(text, sizeof text, "%d", (int)(short)Word(data));
        break;
    case 11:
        if (length < 4)
            return 0;
        std::snprintf(text, sizeof text, "%ld", (long)(int)Dword(data));
        break;
    case 14: {
        if (length != 8)
            return 0;
        ULONGLONG bits = 0;
        // The bytes are copied because the value may lie at any address in the page, and they are
        // put in order afterwards.
        std::memcpy(&bits, data, 8);
        FormatDoubleBits(OrderQword(bits), text);
        break;
    }
    case 16:
        if (length != 4)
            return 0;
        FormatFloatBits(Dword(data), text, sizeof text);
        break;
    case 17:
    case 18:
    case 19:
        if (!FormatSybaseDecimal(data, length, m_columns[column].scale, text, sizeof text))
            return 0;
        break;
    case 23: {
        // Days, then minutes since midnight.
        if (length != 4)
            return 0;
        // The shared formatter takes the minutes first and each word low byte first. Day 1 at
        // minute 90 is therefore passed as 90, 0, 1, 0, whatever the page's byte order.
        BYTE swapped[4];
        WORD days = Word(data), minutes = Word(data + 2);
        swapped[0] = (BYTE)minutes;
        swapped[1] = (BYTE)(minutes >> 8);
        swapped[2] = (BYTE)days;
        swapped[3] = (BYTE)(days >> 8);
        if (!FormatSqlServerSmallDateTime(swapped, 4, text, sizeof text))
            return 0;
        break;
    }
    case 24:
        // The day only; a day past 9999-12-31 fails.
        if (length != 8 || !FormatSqlServerDay(Dword(data), true, text, sizeof text))
            return 0;
        break;
    case 25:
        if (length != 4)
            return 0;
        // The cast to int keeps negative amounts: 0xFFFFFFFB is -5, that is -0.0005.
        FormatSqlServerMoney((int)Dword(data), text, sizeof text);
        break;
    case 26: {
        if (length != 8)
            return 0;
        ULONGLONG raw = 0;
        std::memcpy(&raw, data, 8);
        FormatSqlServerMoney((LONGLONG)OrderQword(raw), text, sizeof text);
        break;
    }
    case 31:
        std::snprintf(text, sizeof text, "%d", data[0] & 1);
        break;
    default:
        return 0;
    }
    PutText(out, size, text);
    return 1;
}

int CSybaseExtractor::FormatColumnText(int column, char* out, int size)
{
    if (!BeginColumnText(out, size))
        return 0;
    // This is the position in the decoded row, which indexes the starts and lengths; the column
    // argument indexes the definitions. It is saved here because NextColumn moves the cursor.
    int c = m_columnIndex;
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    // A decimal without a precision has no size to read.
    if (IsDecimal(type) && m_columns[column].length <= 0 && m_columns[column].layoutB >= 0) {
        // The cursor moves on even though the call fails, so the columns after this one can still
        // be read.
        NextColumn(c);
        return 0;
    }
    if (length <= 0) {
        NextColumn(c);
        return 1;
    }
    const BYTE* data = m_page + m_columnStart[c];
    bool raw = m_outputMode == DB_OUTPUT_EXCEL || m_outputMode == DB_OUTPUT_ACCESS;
    if (IsSybaseTextType(type)) {
        int n = ReadColumnRaw(c, (BYTE*)out, size);
        out[n] = 0;
        return 1;
    }
    if (IsHex(type)) {
        int n = std::min(length, 255);
        if (raw) {
            n = std::min(n, size);
            std::memcpy(out, data, (size_t)n);
            // Raw bytes may contain zeros, so their count is handed over separately and not found
            // from a terminator.
            m_valueLength = n;
        } else {
            // A byte takes two characters and three more are kept free, so a 21-character buffer
            // shows at most 9 bytes. The outer max turns a negative count for a tiny buffer into
            // 0.
            FormatHexLiteral(data, out, std::max(std::min(n, (size - 3) / 2), 0));
        }
        NextColumn(c);
        return 1;
    }
    if (type == 34 || type == 35) {
        if (raw)
            return ReadLargeObjectText(column, out, size) ? 1 : 0;
        // Opening the value moves the cursor on.
        PreviewLargeObject(type, type == 35 ? LargeObjectPreview::Text : LargeObjectPreview::Hex, m_scratch.data(),
                           out, size);
        return 1;
    }
    int ok = FormatValue(column, data, length, out, size);
    NextColumn(c);
    return ok;
}

// The cursor must still stand on the column when FormatColumnText is called below, as that method
// reads the value and moves on by itself.
int CSybaseExtractor::WriteColumnText(int column)
{
    if (!BeginColumnWrite(column) || !CurrentColumnFits())
        return 0;
    int c = m_columnIndex;
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    std::vector<char>& text = m_writeText;
    bool isql = m_outputMode == DB_OUTPUT_ISQL;
    if (length <= 0 || !IsWrittenType(type)) {
        // In a script an absent value, a text or an image is NULL, so the statement stays whole.
        NextColumn(c);
        // Outside ISQL mode nothing is written for such a value, and the call still succeeds.
        return !isql || WriteNullText(column) ? 1 : 0;
    }
    if (IsSybaseTextType(type)) {
        int n = ReadColumnRaw(c, (BYTE*)text.data(), (int)text.size());
        // The count is passed along, so the text is not cut at a zero byte.
        return WriteQuotedBytes(column, text.data(), (size_t)n) ? 1 : 0;
    }
    if (!FormatColumnText(column, text.data(), (int)text.size()))
        return 0;
    if (type == 23 || type == 24)
        return WriteDateLiteral(column, text.data()) ? 1 : 0;
    return WriteBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
}

int CSybaseExtractor::WriteColumnBinary(int column)
{
    if (!BeginColumnWrite(column) || !CurrentColumnFits())
        return 0;
    int c = m_columnIndex;
    int type = ColumnType(column);
    int length = GetDecodedLength(c);
    // Large objects are tested before the length, so an empty one also goes to
    // WriteLargeObjectFile and not to the null marker.
    if (type == 34 || type == 35)
        return WriteLargeObjectFile(column, true) ? 1 : 0;
    if (length <= 0 || !IsWrittenType(type)) {
        NextColumn(c);
        return WriteNullMarker(GetOutputFile()) || FailWrite() ? 1 : 0;
    }
    if (IsSybaseTextType(type) || IsHex(type)) {
        // The pointer leads into the page and not to the cursor, so it still holds after
        // NextColumn.
        const BYTE* data = m_page + m_columnStart[c];
        NextColumn(c);
        return WriteLengthPrefixedBytes(GetOutputFile(), data, (size_t)length) ? 1 : 0;
    }
    std::vector<char>& text = m_writeText;
    // The other types are stored as their text behind a length, not as their page bytes.
    if (!FormatColumnText(column, text.data(), (int)text.size()))
        return 0;
    return WriteLengthPrefixedBytes(GetOutputFile(), text.data(), std::strlen(text.data())) ? 1 : 0;
}
