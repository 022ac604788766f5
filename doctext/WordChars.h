// Character translation of the Word reader, UTF-8 and column widths, and
// the number texts of lists and notes.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// Special codes returned by the translation besides characters.
const int WORD_CHAR_PICTURE = 1;
const int WORD_CHAR_CELL = 7;
const int WORD_CHAR_TAB = 9;
const int WORD_CHAR_LINE_BREAK = 11;
const int WORD_CHAR_PAGE_BREAK = 12;
const int WORD_CHAR_PARAGRAPH = 13;
const int WORD_CHAR_COLUMN_BREAK = 14;
const int WORD_CHAR_FOOTNOTE = 0x10000;
const int WORD_CHAR_ENDNOTE = 0x10001;
const int WORD_CHAR_NOTE = 0x10002;

// noteKind: 0 footnote, 1 endnote, 2 unknown (for the note reference 2).
// outputKind and encoding are those of WordOptions; the 8-bit encodings
// answer codes below 256 ("?" for what they cannot show).
int TranslateChar(int code, int version, int outputKind, int encoding, bool oldMac, int noteKind);
// The translation of the program's output (plain text, UTF-8).
int TranslateChar(int code, int version, bool oldMac, int noteKind);
// A UTF-16 name (up to its 0 unit) as 8-bit text, one byte a unit ("?" for
// what has none); the rest of the buffer is zero-filled.
void ConvertUtf16Name(const WORD* name, char* buffer, size_t count);
// Bytes of a UTF-16 text before its 16-bit NUL.
size_t Utf16Length(const WORD* text);
int ToUpperLatin1(int code);
// Appends the UTF-8 bytes of a code point below 0x200000.
void AppendUtf8(std::string& out, unsigned code);
int EncodeUtf8(unsigned code, char* buffer, int size);
int ColumnWidth(unsigned code);
bool IsCombining(unsigned code);
int Utf8Columns(const char* text, size_t length);

std::string FormatRoman(unsigned n, bool upper);
std::string FormatLetters(unsigned n, bool upper);
std::string FormatOrdinal(unsigned n);
