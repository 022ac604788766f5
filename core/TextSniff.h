// Two content tests shared by the file-type recognisers and the recovered
// file: the text-character test and the HTML start test.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

// Bytes the HTML start test looks at.
const size_t HTML_SNIFF_BYTES = 512;

// Tab, line feed, carriage return and space.
bool IsBlankChar(BYTE c);
// Line feed, carriage return and the characters " % * , - . / : < > ? ^ |
// that end a name taken from file content.
bool IsNameBreakChar(BYTE c);
// Every byte but 0x00 to 0x08.
bool IsTextChar(BYTE c);
// Every one of the count bytes is a text character (true for no bytes).
bool IsAllTextChars(const BYTE* bytes, int count);
// The first non-blank character of the first 512 bytes starts an HTML
// document: "<!DOCTYPE HTML", "<script", "<HTML", "<PRE>" or "<!", without
// case, each only where enough of the 512 bytes remain. Bytes past length
// count as binary (neither blank nor '<'). False for null text.
bool LooksLikeHtml(const BYTE* text, size_t length = HTML_SNIFF_BYTES);

// A 512-byte block whose second 32-bit word, read big-endian, is 512 and
// whose bytes 8 to 511 are zero.
bool IsPaddedHeaderBlock(const BYTE* block);
// The Internet-cache file header: -1 when the bytes (length of them) do not
// begin with "Client UrlCache MMF Ver", 0 for version 4.7, 1 for 5.2, 2 for
// any other version.
int GetIndexDatVersion(const BYTE* bytes, size_t length);
