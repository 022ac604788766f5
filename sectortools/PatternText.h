// Pattern bytes as text and text as pattern bytes, for the byte-pattern
// fields of the signature editor and the search dialogs.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// How the text of a pattern is encoded (the radio button ids of the kinds).
enum PatternTextKind : int {
    PATTERN_TEXT_ANSI = 1218,
    PATTERN_TEXT_UTF16 = 1219,
    PATTERN_TEXT_JOHAB = 1220,
};

// A pattern holds at most this many bytes, its text this many characters;
// a byte buffer for a pattern made from text holds kPatternBufferBytes.
constexpr int kPatternMaxBytes = 256;
constexpr int kPatternMaxText = 256;
constexpr int kPatternBufferBytes = 512;

// The bytes as upper-case hexadecimal pairs, each followed by a space, into
// output (3 x count + 1 bytes, zero-terminated). Returns the text length.
int BytesToHexText(int count, const BYTE* bytes, char* output);

// The display text of pattern bytes into out, zeros shown as '.', ended
// with a zero. UTF-16: the first count / 2 units in the ANSI code page (at
// most 255 bytes, whole characters); Johab: the bytes as KS text; other
// kinds the bytes themselves. For kinds other than UTF-16 out holds
// count + 1 bytes and a count of 0 or less writes nothing. Returns the
// length of the text. The bytes are not changed.
int PatternBytesToText(int kind, int count, const BYTE* bytes, char* out);
// The same into a string (empty for no bytes).
void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text);

// The pattern bytes of a zero-terminated text into out (kPatternBufferBytes
// bytes). UTF-16: the text's units little-endian (at most 256 units),
// returning twice their count, 0 when the text does not convert; Johab: the
// KS text as Johab with a terminator; other kinds the text's bytes with a
// terminator. Returns the byte count.
int TextToPatternBytes(int kind, const char* text, BYTE* out);
// The same into outputSize bytes (whole characters only, no terminator).
int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize);

// Copies count bytes from src to dst, zeros as '.', and ends dst with a
// zero. A count of 0 or less writes nothing. src and dst may be the same.
void ReplaceNulWithDots(int count, const char* src, char* dst);

// The name of a kind (strings 51328 to 51330); other values leave out as it is.
void PatternKindName(int kind, CString& out);
// The code of a kind as ConvertPatternText takes it: 2 UTF-16, 3 Johab, 1 else.
int PatternKindCode(int kind);

// The value of the leading decimal digits (0 for none); wraps modulo 2^64.
ULONGLONG ParseDecimalU64(const char* text);
