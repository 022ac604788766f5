// Pattern bytes of user-defined formats between their text encodings (ANSI,
// UTF-16, Johab), and whether a pattern is text.
#pragma once

#include "filetypes/CustomSignature.h"
#include "platform/win32/Win32Types.h"

class CCustomFileFormat;

// Converts count bytes from one encoding (CustomEncoding) to another into
// result (CUSTOM_PATTERN_BYTES bytes). ANSI and UTF-16 through the system's
// conversion; ANSI read as KS text and Johab one character at a time;
// UTF-16 and Johab through ANSI. 0 for equal or unknown encodings or a
// result that would not fit; else 1 with the byte count in *resultCount.
int ConvertPatternText(int from, int to, const BYTE* bytes, int count, BYTE* result, int* resultCount);

// ANSI: every byte is CR, LF or 0x20 to 0x7F, or starts a valid double-byte
// character; UTF-16 and Johab: every 16-bit unit is CR, LF or 32 or above;
// other encodings pass.
bool IsTextPattern(const CCustomSignature& signature);
bool AreAllPatternsText(const CCustomFileFormat& format);
