// Content tests shared by the recognisers: character classes, byte
// statistics over a buffer, and the text-likeness and compressed-looking
// tests with their thresholds. Buffers are bytes with a signed length; a
// length of 0 or less is an empty buffer.
#pragma once

#include "core/TextSniff.h"
#include "platform/win32/Win32Types.h"

// Character classes, one per byte value.
enum CharClass : BYTE {
    CHAR_BINARY = 0,
    CHAR_LETTER = 1,
    CHAR_OTHER = 2,
    CHAR_DIGIT = 3,
    CHAR_PUNCTUATION = 4,
    CHAR_LINE_OR_SPACE = 5,
};
extern const BYTE CharClassTable[256];

// A space or an ASCII letter.
bool IsLetterOrSpace(BYTE c);

ULONGLONG ByteSum(const BYTE* buf, int len);
// Sum of (byte - mean) with the integer mean.
LONGLONG ByteDeviationSum(const BYTE* buf, int len);
// The integer standard deviation: the square root, truncated, of the sum of
// squared deviations from the integer mean (kept in 32 bits) over len.
DWORD ByteStdDeviation(const BYTE* buf, int len);
// Every output optional.
void ByteStatistics(const BYTE* buf, int len, ULONGLONG* sum, DWORD* mean, LONGLONG* deviationSum,
                    DWORD* stdDeviation);

// The content tests of the cluster walks; each answers 1 or 0.
typedef int (*ContentTest)(const BYTE* buf, int len);
// Text of words: only text characters, and a deviation in 10..85 when more
// than a quarter are letters or spaces, else in 25..55.
int IsPlainTextBlock(const BYTE* buf, int len);
// Compressed or binary data: not a text head of 512 bytes in a longer
// buffer; short buffers pass; else a deviation in 60..90.
int IsCompressedLooking(const BYTE* buf, int len);
// The same, and the first 1,024 bytes of a longer buffer also in 60..90.
int IsCompressedLookingStrict(const BYTE* buf, int len);
// Text of an even texture (RTF): a text head, and a deviation in 20..40.
int IsUniformTextBlock(const BYTE* buf, int len);

// Statistics over a file's chunks.
struct CContentStats {
    int chunks = 0;
    int minMean = 0;
    int maxMean = 0;
    LONGLONG minDeviationSum = 0;
    LONGLONG maxDeviationSum = 0;
    DWORD minStdDeviation = 0;
    DWORD maxStdDeviation = 0;
    ULONGLONG meanSum = 0;
    ULONGLONG deviationSumSum = 0;
    ULONGLONG stdDeviationSum = 0;
};
