// Pattern bytes as text and text as pattern bytes, for the byte-pattern
// fields of the signature editor and the search dialogs.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// How the text of a pattern is encoded (the editor's radio buttons).
enum PatternTextKind : int {
    PATTERN_TEXT_ANSI = 1218,
    PATTERN_TEXT_UTF16 = 1219,
    PATTERN_TEXT_JOHAB = 1220,
};

// The bytes as upper-case hexadecimal pairs, each followed by a space, into
// output (3 x count + 1 bytes, zero-terminated). Returns the text length.
int BytesToHexText(int count, const BYTE* bytes, char* output);

// The display text of pattern bytes: UTF-16 units in the ANSI code page,
// Johab as KS text, other kinds the bytes themselves; zeros shown as '.'.
void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text);

// The pattern bytes of a text: UTF-16 little-endian through the ANSI code
// page, KS text as Johab, otherwise the text bytes. At most outputSize bytes
// are written (whole characters only); returns their count.
int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize);
