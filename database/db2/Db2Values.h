// Texts of DB2 values: packed decimals and the packed BCD dates, times and
// timestamps. Each formatter writes an empty text and answers 0 for a size
// (or precision) it does not take, and for a digit nibble above 9.
#pragma once

#include "platform/win32/Win32Types.h"

// Longest text a formatter writes, with its terminator.
const int DB2_VALUE_TEXT = 40;

// A packed decimal of precision digits (1 to 31, not below scale), the
// sign in the last nibble (0xD negative). An integer value keeps its
// point ("12345."); integer digits that are all zero are left out (".5").
int FormatDb2Decimal(int precision, int scale, const BYTE* packed, char* out);
// 4 bytes: yyyy-mm-dd.
int FormatDb2Date(int size, const BYTE* value, char* out);
// 3 bytes: hh.mm.ss.
int FormatDb2Time(int size, const BYTE* value, char* out);
// 10 bytes: yyyy-mm-dd-hh.mm.ss.ffffff.
int FormatDb2Timestamp(int size, const BYTE* value, char* out);

// Bytes of a value's fixed part by its type code and declared length.
int Db2ValueWidth(int typeCode, int length);
