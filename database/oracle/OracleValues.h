// Oracle value texts: numbers (exponent byte and base-100 digit pairs),
// dates (7 bytes) and the mapping of the dictionary's type numbers to the
// shared column type codes.
#pragma once

#include "platform/win32/Win32Types.h"

// Longest stored number.
const int ORACLE_NUMBER_MAX = 30;
// Room for the text of any number or date.
const int ORACLE_VALUE_TEXT_SIZE = 80;

bool IsOracleNumber(int length, const BYTE* bytes);
// Text of a number into out (at least ORACLE_VALUE_TEXT_SIZE bytes); 1 for a
// formatted number, 0 otherwise (zero included, whose text is "0").
int FormatOracleNumber(int length, const BYTE* bytes, char* out);
bool IsOracleDate(int length, const BYTE* bytes);
// "YYYY-MM-DD hh:mm:ss" into out; 0 and an empty text unless length is 7.
int FormatOracleDate(int length, const BYTE* bytes, char* out);
// Column type code of a dictionary type number and character-set form.
int MapOracleColumnType(int typeNumber, int charsetForm);
