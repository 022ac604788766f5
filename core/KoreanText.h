// Korean double-byte text: the combination code (Johab) and the row-and-column
// code of code page 949 and EUC-KR (KS), their character classes and the
// conversions between them; double-byte cuts and the character-class tests
// of the text-run search.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

// Character classes of a position.
enum KoreanCharClass : int {
    KOREAN_SYLLABLE = 0,
    KOREAN_SINGLE = 1,
    KOREAN_HANJA = 2,
    KOREAN_KANA_SYMBOL = 3,
    KOREAN_SYMBOL = 6,
};

// The class of the pair (lead, trail).
int ClassifyJohabCode(BYTE lead, BYTE trail);
int ClassifyKsCode(BYTE lead, BYTE trail);

// One character at the pair (lead, trail) into out[0..1]. Returns the number
// of source bytes taken (1 for a single byte, which is copied to out[0];
// 2 otherwise, written as two bytes). A pair that has no counterpart gives
// two blanks.
int JohabCharToKs(BYTE lead, BYTE trail, BYTE* out);
int KsCharToJohab(BYTE lead, BYTE trail, BYTE* out);

// Johab text of count bytes to KS into destination (count + 1 bytes; it may
// be the source), ended with a zero. With controlsAsDots, bytes below 32
// become '.'. A lead byte at the end is copied as a single byte. Returns the
// number of bytes written before the zero (count).
int ConvertKoreanText(int count, const BYTE* source, BYTE* destination, bool controlsAsDots);
// The same up to the terminating zero, without controlsAsDots; destination
// holds the length of the source + 1 bytes.
void JohabToKsString(const char* source, char* destination);
void KsToJohabString(const char* source, char* destination);

// 16-bit character codes of a word-processor file to KS text: a code with
// its top bit set is a Johab pair (high byte first), any other its low byte;
// with filter, blanks and name-break characters are dropped; a zero byte
// ends the run. destination holds 2 x count + 1 bytes. Returns the number of
// bytes before the terminating zero.
int HwpCharsToKsText(const WORD* codes, BYTE* destination, int count, bool filter);

// Cuts a zero-terminated text at byteLength, one byte earlier where that
// would split a double-byte character (bytes of 0x80 and above lead one).
void TruncateDbcsText(char* text, size_t byteLength);
// 2 when position falls on the second byte of a double-byte character,
// 1 when one starts there, 0 for a single byte (walking from the start of
// the zero-terminated text; a position at or past its end is 0).
int DbcsPositionKind(const char* text, size_t position);

// Codes as row x 256 + column.
bool IsKsHangulCode(WORD code);
bool IsKsHanjaCode(WORD code);
bool IsKsJamoCode(WORD code);
bool IsSjisKanjiCode(WORD code);
bool IsSjisHiraganaCode(WORD code);
bool IsSjisKatakanaCode(WORD code);
// 0x20 to 0x7E, or TAB.
bool IsPrintableAscii(BYTE c);
// Below 32 except TAB, or 0xFF.
bool IsControlByte(BYTE c);
