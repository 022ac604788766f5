// Small conversions shared by the database engines and outputs: UTF-8 and
// big-endian UTF-16 to the ANSI code page, blank trimming, hex literals,
// short number texts, and the big-endian numbers and length prefixes of the
// program's own database files (each file function is true only when the
// whole item was written or read).
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdio>

// The overload beside engine/RecoveredFile.h's, with its conversion. out is
// emptied first; at most outSize - 1 bytes are copied and terminated. The
// result is the whole ANSI length (0 for a count of 0 or less).
int Utf8ToAnsi(const char* utf8, int byteCount, char* out, int outSize);
// byteCount / 2 big-endian UTF-16 units to ANSI into out (which holds
// byteCount + 1 bytes); an odd last byte is ignored. Bytes written.
int Utf16BeToAnsi(char* out, const BYTE* text, int byteCount);
void TrimTrailingBlanks(char* text, int maxLength);
// A terminated text into out of size bytes, cut when it does not fit;
// nothing without room.
void PutText(char* out, int size, const char* text);
// "0x" and two upper-case digits a byte; out holds 2 * length + 3 bytes.
void FormatHexLiteral(const BYTE* data, char* out, int length);
// Ten significant digits, trailing zeros and a trailing point dropped; out
// holds at least 32 bytes.
void FormatDouble(double value, char* out);
// FormatDouble of the double whose IEEE bits these are.
void FormatDoubleBits(ULONGLONG bits, char* out);
// "%f" of the float whose IEEE bits these are.
void FormatFloatBits(DWORD bits, char* out, int size);
bool IsAllZero(const BYTE* data, int count);

bool WriteBE16(FILE* file, WORD value);
bool WriteBE24(FILE* file, DWORD value);
bool WriteBE32(FILE* file, DWORD value);
bool WriteBE64(FILE* file, ULONGLONG value);
// 0-251 one byte; then 0xFE + 2, 0xFD + 3, 0xFC + 4 bytes.
bool WriteLengthPrefix(FILE* file, DWORD length);
// Bytes of the prefix of a length (1, 3, 4 or 5).
int GetLengthPrefixSize(DWORD length);
const BYTE DB_NULL_MARKER = 0xFF;
bool WriteNullMarker(FILE* file);
bool WriteNullWord(FILE* file);
bool ReadBE16(FILE* file, short* value);
bool ReadBE32(FILE* file, int* value);
bool ReadBE64(FILE* file, ULONGLONG* value);
