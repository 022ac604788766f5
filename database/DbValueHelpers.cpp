/*
 * Turns raw field bytes into ANSI, hex and number text in buffers the caller owns, and moves
 * big-endian numbers and length prefixes through a FILE. The file writers all end in WriteAll and
 * the readers in ReadBigEndian, so a null file or a short transfer comes back as false from one
 * place. No state is kept between calls; only the stream position moves, so items must be read in
 * the order they were written.
 */
#include "database/DbValueHelpers.h"

#include "engine/NtfsInode.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/StdioFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

int Utf8ToAnsi(const char* utf8, int byteCount, char* out, int outSize)
{
    if (out && outSize > 0)
        out[0] = 0;
    if (!utf8 || byteCount <= 0)
        return 0;
    // The cast picks the overload that returns a CString; with a plain char pointer and four
    // arguments this function would be the match.
    CString text = Utf8ToAnsi((const BYTE*)utf8, byteCount);
    int length = (int)text.GetLength();
    if (out && outSize > 0) {
        // One byte is kept for the terminator: a 7-byte result and outSize 4 copy 3 bytes and
        // still return 7, so a result of outSize or more tells the caller that the text was cut.
        int n = length < outSize ? length : outSize - 1;
        std::memcpy(out, text.GetString(), (size_t)n);
        out[n] = 0;
    }
    return length;
}

int Utf16BeToAnsi(char* out, const BYTE* text, int byteCount)
{
    if (out)
        out[0] = 0;
    if (!out || !text || byteCount <= 1)
        return 0;
    int count = byteCount / 2;
    std::vector<WCHAR> wide;
    try {
        wide.resize((size_t)count + 5);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The high byte comes first, so 0x65 0xE5 becomes the unit 0x65E5 on any host. The units past
    // count stay zero from resize.
    for (int i = 0; i < count; ++i)
        wide[(size_t)i] = (WCHAR)((text[2 * i] << 8) | text[2 * i + 1]);
    return WideToAnsi(out, wide.data(), count);
}

void TrimTrailingBlanks(char* text, int maxLength)
{
    if (!text)
        return;
    // strnlen keeps the scan inside a field that has no terminator. With maxLength 0 or less the
    // length is 0 and the text is emptied, so even then text needs room for one byte.
    int n = (int)strnlen(text, maxLength > 0 ? (size_t)maxLength : 0);
    if (n == 0) {
        text[0] = 0;
        return;
    }
    for (int i = n - 1; i >= 0 && text[i] == ' '; --i)
        text[i] = 0;
}

void FormatHexLiteral(const BYTE* data, char* out, int length)
{
    static const char digits[] = "0123456789ABCDEF";
    out[0] = '0';
    out[1] = 'x';
    int n = 2;
    for (int i = 0; i < length; ++i) {
        out[n++] = digits[data[i] >> 4];
        out[n++] = digits[data[i] & 15];
    }
    out[n] = 0;
}

void FormatDouble(double value, char* out)
{
    // %.10g chooses the decimal form when ten digits can show the value and
    // drops trailing zeros itself.
    snprintf(out, 32, "%.10g", value);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '.')
        out[n - 1] = 0;
}

void PutText(char* out, int size, const char* text)
{
    if (!out || size <= 0)
        return;
    // The size check above must come first, since size - 1 would wrap to a huge size_t for 0.
    size_t n = std::min(std::strlen(text), (size_t)size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

void FormatDoubleBits(ULONGLONG bits, char* out)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    FormatDouble(value, out);
}

void FormatFloatBits(DWORD bits, char* out, int size)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    snprintf(out, (size_t)size, "%f", (double)value);
}

bool IsAllZero(const BYTE* data, int count)
{
    for (int i = 0; i < count; ++i)
        if (data[i])
            return false;
    return true;
}

namespace {
bool WriteAll(FILE* file, const BYTE* bytes, size_t n)
{
    return file && win_fwrite(bytes, 1, n, file) == n;
}

bool WriteBigEndian(FILE* file, ULONGLONG value, int bytes)
{
    // Room for eight bytes, the largest count a caller may pass. For 0x1234 in 2 bytes the shifts
    // are 8 and 0, giving 0x12, 0x34.
    BYTE b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = (BYTE)(value >> (8 * (bytes - 1 - i)));
    return WriteAll(file, b, (size_t)bytes);
}

bool ReadBigEndian(FILE* file, ULONGLONG& value, int bytes)
{
    BYTE b[8];
    if (!file || win_fread(b, 1, (size_t)bytes, file) != (size_t)bytes)
        return false;
    // Cleared only after the full read, so a short read leaves the caller's number as it was.
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | b[i];
    return true;
}
}

bool WriteBE16(FILE* file, WORD value)
{
    return WriteBigEndian(file, value, 2);
}

bool WriteBE24(FILE* file, DWORD value)
{
    return WriteBigEndian(file, value & 0xFFFFFF, 3);
}

bool WriteBE32(FILE* file, DWORD value)
{
    return WriteBigEndian(file, value, 4);
}

bool WriteBE64(FILE* file, ULONGLONG value)
{
    return WriteBigEndian(file, value, 8);
}

int GetLengthPrefixSize(DWORD length)
{
    // One-byte lengths stop at 251 because 0xFC to 0xFE announce longer forms and 0xFF is the null
    // marker.
    if (length <= 251)
        return 1;
    if (length <= 0xFFFF)
        return 3;
    if (length <= 0xFFFFFF)
        return 4;
    return 5;
}

bool WriteLengthPrefix(FILE* file, DWORD length)
{
    BYTE b = (BYTE)length;
    switch (GetLengthPrefixSize(length)) {
    case 1:
        return WriteAll(file, &b, 1);
    case 3:
        b = 0xFE;
        return WriteAll(file, &b, 1) && WriteBE16(file, (WORD)length);
    case 4:
        b = 0xFD;
        return WriteAll(file, &b, 1) && WriteBE24(file, length);
    default:
        b = 0xFC;
        return WriteAll(file, &b, 1) && WriteBE32(file, length);
    }
}

bool WriteNullMarker(FILE* file)
{
    BYTE b = DB_NULL_MARKER;
    return WriteAll(file, &b, 1);
}

bool WriteNullWord(FILE* file)
{
    return WriteAll(file, (const BYTE*)"NULL", 4);
}

bool ReadBE16(FILE* file, short* value)
{
    ULONGLONG v = 0;
    if (!ReadBigEndian(file, v, 2))
        return false;
    *value = (short)(WORD)v;
    return true;
}

bool ReadBE32(FILE* file, int* value)
{
    ULONGLONG v = 0;
    if (!ReadBigEndian(file, v, 4))
        return false;
    *value = (int)(DWORD)v;
    return true;
}

bool ReadBE64(FILE* file, ULONGLONG* value)
{
    return ReadBigEndian(file, *value, 8);
}
