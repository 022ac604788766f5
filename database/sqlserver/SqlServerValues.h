// Texts of SQL Server's stored values: dates counted from 1900-01-01,
// money in ten-thousandths, decimals as a sign byte and a little-endian
// magnitude, small integers; and the tests the definition guesser makes on
// value bytes. Each formatter writes a terminated text and is false when the
// bytes do not fit the type's rule.
#pragma once

#include "platform/win32/Win32Types.h"

// Day numbers of 2,958,464 and above (9999-12-31 is the last day) fail.
const DWORD SQLSERVER_DAY_LIMIT = 2958464;

// "%d-%02d-%02d" of a day number; false (and "") at or past the limit when limited.
bool FormatSqlServerDay(DWORD day, bool limited, char* out, int outSize);
// 8 bytes: 32-bit ticks of 1/300 second since midnight, 32-bit days.
bool FormatSqlServerDateTime(const BYTE* bytes, int size, char* out, int outSize);
// 4 bytes: 16-bit minutes since midnight, 16-bit days.
bool FormatSqlServerSmallDateTime(const BYTE* bytes, int size, char* out, int outSize);
// 8 bytes, the first 32-bit word the day number.
bool FormatSqlServerDate(int byteOrder, int size, const BYTE* bytes, char* out, int outSize);
// Sign byte (1 positive) and at most 16 magnitude bytes; scale digits after the point.
bool FormatSqlServerDecimal(int byteCount, const BYTE* bytes, int length, int scale, char* out, int outSize);
// The 1-, 2- and 4-byte integers, the floating types, the decimals, money
// and bit: the number types both engines of the family store alike.
bool IsSqlServerNumberType(int type);
// A money value in ten-thousandths.
void FormatSqlServerMoney(LONGLONG value, char* out, int outSize);
// Signed 1-, 2- or 4-byte integers; "0" and false for another size.
bool FormatSqlServerInteger(int size, const BYTE* bytes, char* out, int outSize);

// Some byte at an even position is 8 or below.
bool LooksBinary(const BYTE* bytes, int n);
// An even count and some pair of a byte above 9 and a zero byte.
bool LooksUtf16(const BYTE* bytes, int n);
