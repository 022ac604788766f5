/*
 * Turns the column values of a DB2 row into text or bytes and writes them to the extractor's
 * output. The writers call WriterColumnState to move to the column and test for null; ReadValue
 * then fetches the bytes, directly for strings or through FormatColumnText and FormatValue for
 * numbers and dates. These methods share a cursor, m_rowOffset and m_columnIndex, and read the
 * column it stands on, so it has to match the column passed in. A successful read moves the cursor
 * on.
 */
#include "database/db2/Db2Values.h"

#include "database/DbValueHelpers.h"
#include "database/db2/Db2Extractor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int Nibble(const BYTE* bytes, int index)
{
    BYTE b = bytes[index / 2];
    return index % 2 == 0 ? b >> 4 : b & 0x0F;
}

bool DigitsValid(const BYTE* bytes, int nibbles)
{
    for (int i = 0; i < nibbles; ++i)
        if (Nibble(bytes, i) > 9)
            return false;
    return true;
}

// BCD bytes as digits, each group of bytes followed by its separator.
int FormatBcd(const BYTE* value, int size, int expected, const int* groups, const char* separators, char* out)
{
    out[0] = 0;
    if (!value || size != expected || !DigitsValid(value, 2 * size))
        return 0;
    int n = 0, at = 0;
    // The groups end at a 0 entry, and a 0 separator writes nothing. With groups 2, 1, 1 the bytes
    // 20 24 01 31 give 2024-01-31; only digits are checked, so a month of 13 passes.
    for (int g = 0; groups[g]; ++g) {
        for (int i = 0; i < groups[g]; ++i, ++at) {
            out[n++] = (char)('0' + (value[at] >> 4));
            out[n++] = (char)('0' + (value[at] & 0x0F));
        }
        if (separators[g])
            out[n++] = separators[g];
    }
    out[n] = 0;
    return 1;
}

} // namespace

bool IsDb2StringType(int type)
{
    return type == 1 || type == 2 || type == 3 || type == 29 || type == 30;
}

// Has to agree with the switch in FormatValue: the default there is the timestamp, so a type
// accepted here without its own case would be formatted as one.
bool IsDb2FormattedType(int type)
{
    return (type >= 10 && type <= 13) || (type >= 15 && type <= 18) || (type >= 20 && type <= 22);
}

int FormatDb2Decimal(int precision, int scale, const BYTE* packed, char* out)
{
    out[0] = 0;
    if (!packed || precision <= 0 || precision > 31 || scale < 0 || precision < scale)
        return 0;
    // Digits and sign fill whole bytes, so an even precision has one extra leading nibble:
    // precision 4 is stored as 5 digits and a sign in 3 bytes.
    int p = precision % 2 == 0 ? precision + 1 : precision;
    // Every nibble but the sign is a digit.
    if (!DigitsValid(packed, p))
        return 0;
    int n = 0;
    if ((packed[p / 2] & 0x0F) == 0x0D)
        out[n++] = '-';
    // k counts the integer digits. Precision 5, scale 2 and the bytes 12 34 5D give k = 3: the
    // loop writes 12, the odd branch 3 and the point, the last loop 45, for -123.45.
    int k = p - scale;
    bool written = false;
    for (int i = 0; i < k / 2; ++i) {
        BYTE b = packed[i];
        if (!written && b == 0)
            continue;
        if (written || b >= 0x10)
            out[n++] = (char)('0' + (b >> 4));
        out[n++] = (char)('0' + (b & 0x0F));
        written = true;
    }
    // With k even the integer digits end on a byte boundary, and all-zero digits leave nothing
    // before the point, except that k = 0 writes a 0. With k odd the last integer digit is the
    // high half of a byte and is written even when it is 0.
    if (k % 2 == 0) {
        if (!written && k / 2 == 0)
            out[n++] = '0';
        out[n++] = '.';
    } else {
        out[n++] = (char)('0' + Nibble(packed, k - 1));
        out[n++] = '.';
    }
    for (int d = 0; d < scale; ++d)
        out[n++] = (char)('0' + Nibble(packed, k + d));
    out[n] = 0;
    return 1;
}

int FormatDb2Date(int size, const BYTE* value, char* out)
{
    static const int groups[] = {2, 1, 1, 0};
    return FormatBcd(value, size, 4, groups, "--\0", out);
}

int FormatDb2Time(int size, const BYTE* value, char* out)
{
    static const int groups[] = {1, 1, 1, 0};
    return FormatBcd(value, size, 3, groups, "..\0", out);
}

int FormatDb2Timestamp(int size, const BYTE* value, char* out)
{
    static const int groups[] = {2, 1, 1, 1, 1, 1, 3, 0};
    return FormatBcd(value, size, 10, groups, "---..." "\0", out);
}

// ---- the extractor's values ----

int Db2ValueWidth(int typeCode, int length)
{
    length = std::max(length, 0);
    switch (typeCode) {
    case 3:
    case 27:
    case 28:
    case 30:
        return 4;
    case 10:
        return 2;
    case 11:
    case 12:
    case 16:
    case 20:
        return 4;
    case 13:
    case 15:
        return 8;
    case 17:
    case 18:
        return (length + 2) / 2;
    case 21:
        return 3;
    case 22:
        return 10;
    case 29:
        return 2 * length;
    default:
        return length;
    }
}

int CDb2Extractor::GetValueWidth(const CDbColumnDef* column) const
{
    return column ? Db2ValueWidth(column->typeCode, column->length) : 0;
}

int CDb2Extractor::GetValueLength(const CDbColumnDef* column) const
{
    if (!column)
        return 0;
    int length = std::max(column->length, 0);
    int type = column->typeCode;
    if (type == 3 || type == 30) {
        if (!InRowArea(m_rowOffset, 4))
            return 0;
        int l = Word(Area() + m_rowOffset + 2);
        if (type == 30)
            l *= 2;
        // A length above the declared one is reduced, not refused. For type 3 declared as 40, a
        // stored 261 (0x0105) gives 5 and a stored 50 gives 40. Type 30 takes the low byte or
        // falls back to 0.
        if (l > length) {
            if (type == 3)
                l = l > 256 ? l & 0xFF : length;
            else
                l = length < 256 && l >= 256 ? l & 0xFF : 0;
        }
        return l;
    }
    switch (type) {
    case 1:
    case 2:
    case 27:
    case 28:
        return length;
    default:
        return GetValueWidth(column);
    }
}

int CDb2Extractor::FixVarOffset(int offset) const
{
    // A value has to lie behind its own descriptor. With the descriptor 270 bytes into the row
    // data, an offset of 44 would point before it and becomes 300.
    if (offset < m_rowLength && m_rowOffset >= m_rowData + offset)
        return offset + 256;
    // An offset beyond the row keeps its low byte: with a row length of 100, 306 (0x0132) becomes
    // 50.
    if (offset >= m_rowLength && offset > 256)
        return offset & 0xFF;
    return offset;
}

void CDb2Extractor::ClipVarLength(int* offset, int* length)
{
    int next = m_columnIndex + 1;
    const CDbColumnDef* following = Column(next);
    // If the next column's value begins inside this one, this one ends there: offset 10 and length
    // 20 with the next value at 22 leave 12 bytes. Column 0 is not cut this way, and a next offset
    // of 0 is ignored.
    if (m_columnIndex > 0 && next < m_columnCount && following &&
        (following->typeCode == 3 || following->typeCode == 30)) {
        int at = m_rowOffset + GetColumnStorageSize(m_columnIndex);
        if (InRowArea(at, 2)) {
            int value = Word(Area() + at);
            if (value != 0) {
                int fixed = FixVarOffset(value);
                if (fixed > *offset && fixed < *offset + *length)
                    *length = fixed - *offset;
            }
        }
    }
    // The row length includes the header while offsets count from the row data behind it, so the
    // header is taken off before comparing.
    int limit = m_rowLength - DB2_ROW_HEADER;
    if (*offset < limit && limit < *offset + *length)
        *length = limit - *offset;
}

// Answers 1 for null, 0 for a value and -1 when the state cannot be read. The cursor must already
// be on the column.
int CDb2Extractor::NullState(int column) const
{
    const CDbColumnDef* c = Column(column);
    if (!c || m_rowData < 0)
        return -1;
    if (!c->nullable)
        return 0;
    int width = GetValueWidth(c);
    if (!InRowArea(m_rowOffset, width + 1))
        return -1;
    BYTE indicator = Area()[m_rowOffset + width];
    if (indicator == 0)
        return 0;
    if (indicator != 1)
        return -1;
    // An indicator of 1 means null only if the fixed part is all zero; otherwise the column counts
    // as a value.
    return IsAllZero(Area() + m_rowOffset, width) ? 1 : 0;
}

int CDb2Extractor::IsColumnNull(int column)
{
    if (!GoToColumn(column))
        return 0;
    return NullState(column) == 1 ? 1 : 0;
}

// Answers the number of bytes put in out, 0 for an empty value and -1 for failure. The failure
// paths return before NextColumn, so the cursor stays where it was.
int CDb2Extractor::ReadValue(int column, BYTE* out, int size)
{
    const CDbColumnDef* c = Column(column);
    if (out && size > 0)
        out[0] = 0;
    if (!c || !out || m_rowData < 0 || m_columnIndex >= m_columnsInRow)
        return -1;
    if (size <= 0)
        size = DB2_VALUE_MAX + 1;
    const BYTE* at = Area() + m_rowOffset;
    int type = c->typeCode;
    int n = 0;
    if (type == 1 || type == 2 || type == 29) {
        n = std::min(GetValueLength(c), size - 1);
        if (!InRowArea(m_rowOffset, n))
            return -1;
        std::memcpy(out, at, (size_t)n);
        out[n] = 0;
    } else if (type == 3 || type == 30) {
        if (!InRowArea(m_rowOffset, 4))
            return -1;
        int offset = Word(at);
        // An offset of 0 marks an empty value and has to be tested before FixVarOffset, which
        // would turn it into 256.
        if (offset == 0) {
            NextColumn(column);
            return 0;
        }
        offset = FixVarOffset(offset);
        n = GetValueLength(c);
        if (n > DB2_VALUE_MAX)
            return -1;
        // Clipping comes before the area check, so a value whose stored length is too large can
        // still be read up to its neighbour.
        ClipVarLength(&offset, &n);
        if (n < 0 || !InRowArea(m_rowData + offset, n))
            return -1;
        n = std::min(n, size - 1);
        const BYTE* value = Area() + m_rowData + offset;
        if (n <= 0) {
            NextColumn(column);
            return 0;
        }
        // A leading zero byte rules out a plain copy: type 3 becomes empty and type 30
        // hexadecimal. The bytes 00 41 give x'0041', and the count returned is 7, the length of
        // that text.
        if (value[0] != 0) {
            std::memcpy(out, value, (size_t)n);
            out[n] = 0;
        } else if (type == 3) {
            n = 0;
        } else {
            // x'…': two digits a byte within the room given.
            n = std::min(n, (size - 4) / 2);
            char* text = (char*)out;
            int t = 0;
            text[t++] = 'x';
            text[t++] = '\'';
            for (int i = 0; i < n; ++i, t += 2)
                std::snprintf(text + t, 3, "%02x", value[i]);
            text[t++] = '\'';
            text[t] = 0;
            n = t;
        }
    } else {
        n = std::min(GetValueLength(c), size);
        if (!InRowArea(m_rowOffset, n))
            return -1;
        std::memcpy(out, at, (size_t)n);
    }
    NextColumn(column);
    return n;
}

int CDb2Extractor::ReadColumnRaw(int column, BYTE* out, int size)
{
    return std::max(ReadValue(column, out, size), 0);
}

// 1 with the value's text, 0 when the value does not decode.
int CDb2Extractor::FormatValue(int column, char* out, int size)
{
    const CDbColumnDef* c = Column(column);
    int type = c->typeCode;
    if (IsDb2StringType(type)) {
        int n = ReadValue(column, (BYTE*)out, size);
        return n >= 0 && n <= DB2_VALUE_MAX ? 1 : 0;
    }
    if (!IsDb2FormattedType(type))
        return NextColumn(column);
    // Holds the widest value, a decimal of 31 digits: (31 + 2) / 2 = 16 bytes.
    BYTE value[16];
    int width = GetValueWidth(c);
    char text[DB2_VALUE_TEXT + 24];
    text[0] = 0;
    int ok = 1;
    if (width > (int)sizeof value || ReadValue(column, value, width) < width)
        return 0;
    // The bytes are gathered low byte first whatever the page's order; the Order calls below then
    // adjust them to it.
    ULONGLONG q = 0;
    for (int i = 0; i < 8 && i < width; ++i)
        q |= (ULONGLONG)value[i] << (8 * i);
    switch (type) {
    case 10:
        std::snprintf(text, sizeof text, "%d", (int)(short)OrderWord((WORD)q));
        break;
    case 11:
    case 12:
        std::snprintf(text, sizeof text, "%ld", (long)(int)OrderDword((DWORD)q));
        break;
    case 13:
        std::snprintf(text, sizeof text, "%lld", (long long)OrderQword(q));
        break;
    case 15: {
        ULONGLONG bits = OrderQword(q);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(text, sizeof text, "%lf", d);
        break;
    }
    case 16:
        FormatFloatBits(OrderDword((DWORD)q), text, sizeof text);
        break;
    case 17:
    case 18:
        ok = FormatDb2Decimal(c->length, c->scale, value, text);
        break;
    case 20:
        ok = FormatDb2Date(width, value, text);
        break;
    case 21:
        ok = FormatDb2Time(width, value, text);
        break;
    default:
        ok = FormatDb2Timestamp(width, value, text);
        break;
    }
    if (!ok)
        return 0;
    int room = size > 0 ? size : (int)sizeof text;
    std::snprintf(out, (size_t)room, "%s", text);
    return 1;
}

int CDb2Extractor::FormatColumnText(int column, char* out, int size)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!Column(column) || m_rowData < 0 || m_columnIndex >= m_columnsInRow)
        return 0;
    if (!CurrentColumnFits())
        return NextColumn(column);
    int null = NullState(column);
    if (null < 0)
        return 0;
    if (null == 1)
        return NextColumn(column);
    return FormatValue(column, out, size);
}

// Common start of both writers: 0 leaves the cursor on a value still to be read, 1 means a null
// has been passed over, and -1 that the column cannot be read.
int CDb2Extractor::WriterColumnState(int column)
{
    m_status = DB_STATUS_NONE;
    if (!GoToColumn(column) || m_rowData < 0 || !CurrentColumnFits())
        return -1;
    int null = NullState(column);
    if (null == 1)
        NextColumn(column);
    return null;
}

int CDb2Extractor::WriteColumnText(int column)
{
    int null = WriterColumnState(column);
    if (null != 0)
        return null > 0 ? 1 : 0;
    char* text = m_formatText.data();
    int type = m_columns[column].typeCode;
    if (IsDb2StringType(type)) {
        int n = ReadValue(column, (BYTE*)text, DB2_VALUE_MAX);
        return n >= 0 && WriteQuotedBytes(column, text, (size_t)n) ? 1 : 0;
    }
    if (type != 7 && !IsDb2FormattedType(type)) {
        NextColumn(column);
        return 1;
    }
    if (!FormatColumnText(column, text, DB2_VALUE_MAX))
        return 0;
    // Numbers unquoted, dates and times quoted, timestamps as the mode writes them.
    if (type == 20 || type == 21)
        return WriteQuotedBytes(column, text, std::strlen(text)) ? 1 : 0;
    if (type == 22)
        return WriteDateLiteral(column, text) ? 1 : 0;
    return WriteBytes(GetOutputFile(), text, std::strlen(text)) ? 1 : 0;
}

int CDb2Extractor::WriteColumnBinary(int column)
{
    int null = WriterColumnState(column);
    if (null < 0)
        return 0;
    if (null == 1)
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    char* text = m_formatText.data();
    int type = m_columns[column].typeCode;
    // ReadValue copies type 7 without a terminator, so its length must come from n and not from a
    // search for a zero byte.
    if (IsDb2StringType(type) || type == 7) {
        int n = ReadValue(column, (BYTE*)text, DB2_VALUE_MAX);
        return n >= 0 && WriteLengthPrefixedBytes(GetOutputFile(), text, (size_t)n) ? 1 : 0;
    }
    // A type with no text form still gets a null marker, so that the columns after it keep their
    // place in the record.
    if (!IsDb2FormattedType(type)) {
        NextColumn(column);
        return WriteNullMarker(GetOutputFile()) ? 1 : (FailWrite(), 0);
    }
    if (!FormatColumnText(column, text, DB2_VALUE_MAX))
        return 0;
    return WriteLengthPrefixedBytes(GetOutputFile(), text, std::strlen(text)) ? 1 : 0;
}
