/*
 * Judges a block of bytes by its character classes and by how far its values spread around their
 * mean. ByteStatistics does the arithmetic for the narrower functions, and the block tests compare
 * the resulting deviation with fixed ranges, mostly after a look at the first 512 bytes. The
 * functions keep nothing between calls, so they can be called in any order.
 */
#include "filetypes/ContentTests.h"

#include <cmath>

namespace {
bool InRange(DWORD value, DWORD low, DWORD high)
{
    return value >= low && value <= high;
}

// Step 1 of the compressed-looking tests: a longer buffer with a text head
// is not compressed.
bool HasTextHead(const BYTE* buf, int len)
{
    // The length must exceed 512: a buffer of exactly 512 text bytes is not caught here.
    return len > 512 && IsAllTextChars(buf, 512);
}
}

// Indexed by the byte itself; the numbers are those of CharClass, so the two must change together.
const BYTE CharClassTable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 2, 2, 5, 2, 2, // 0x00
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 2, 2, 2, 2, 2, // 0x10
    5, 4, 4, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // 0x20
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, // 0x30
    4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, // 0x50
    2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 2, 2, 2, // 0x70
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0x80
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0x90
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xA0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xB0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xC0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xD0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xE0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xF0
};

bool IsLetterOrSpace(BYTE c)
{
    // Only the space is added to the letters; a tab does not count.
    return c == ' ' || CharClassTable[c] == CHAR_LETTER;
}

ULONGLONG ByteSum(const BYTE* buf, int len)
{
    ULONGLONG sum = 0;
    for (int i = 0; buf && i < len; ++i)
        sum += buf[i];
    return sum;
}

// For {0, 255} the sum is 255 and the mean 127; the differences -127 and 128 add up to 1, and
// their squares 32513 / 2 give a deviation of 127.
void ByteStatistics(const BYTE* buf, int len, ULONGLONG* sumOut, DWORD* meanOut, LONGLONG* deviationSumOut,
                    DWORD* stdDeviationOut)
{
    ULONGLONG sum = ByteSum(buf, len);
    DWORD mean = 0;
    LONGLONG deviationSum = 0;
    DWORD squares = 0;
    DWORD deviation = 0;
    // Avoids a division by zero; an empty or null buffer yields 0 for every output.
    if (buf && len > 0) {
        mean = (DWORD)(sum / (ULONGLONG)len);
        for (int i = 0; i < len; ++i) {
            int d = (int)buf[i] - (int)mean;
            deviationSum += d;
            // A square is at most 65025, so the 32-bit sum holds any buffer of up to 66051 bytes.
            squares += (DWORD)(d * d);
        }
        deviation = (DWORD)std::sqrt((double)squares / (double)len);
    }
    if (sumOut)
        *sumOut = sum;
    if (meanOut)
        *meanOut = mean;
    if (deviationSumOut)
        *deviationSumOut = deviationSum;
    if (stdDeviationOut)
        *stdDeviationOut = deviation;
}

LONGLONG ByteDeviationSum(const BYTE* buf, int len)
{
    LONGLONG deviationSum = 0;
    ByteStatistics(buf, len, nullptr, nullptr, &deviationSum, nullptr);
    return deviationSum;
}

DWORD ByteStdDeviation(const BYTE* buf, int len)
{
    DWORD deviation = 0;
    ByteStatistics(buf, len, nullptr, nullptr, nullptr, &deviation);
    return deviation;
}

int IsPlainTextBlock(const BYTE* buf, int len)
{
    if (!buf || len <= 0)
        return 0;
    int letters = 0;
    for (int i = 0; i < len; ++i) {
        if (!IsTextChar(buf[i]))
            return 0;
        if (IsLetterOrSpace(buf[i]))
            ++letters;
    }
    DWORD d = ByteStdDeviation(buf, len);
    // Letters and spaces must exceed a quarter: in 600 bytes, 151 are enough and 150 are not.
    if (letters > len / 4)
        return InRange(d, 10, 85) ? 1 : 0;
    return InRange(d, 25, 55) ? 1 : 0;
}

int IsCompressedLooking(const BYTE* buf, int len)
{
    if (!buf || HasTextHead(buf, len))
        return 0;
    // Too short for statistics: without a text head it passes, even at length 0.
    if (len < 1024)
        return 1;
    return InRange(ByteStdDeviation(buf, len), 60, 90) ? 1 : 0;
}

int IsCompressedLookingStrict(const BYTE* buf, int len)
{
    if (!buf || HasTextHead(buf, len))
        return 0;
    if (len < 1024)
        return 1;
    // At exactly 1024 bytes the check below covers the same bytes, so this one is left out.
    if (len > 1024 && !InRange(ByteStdDeviation(buf, 1024), 60, 90))
        return 0;
    return InRange(ByteStdDeviation(buf, len), 60, 90) ? 1 : 0;
}

int IsUniformTextBlock(const BYTE* buf, int len)
{
    // Here a text head is required, the reverse of the compressed tests; up to 512 bytes nothing
    // is examined.
    if (!buf || (len > 512 && !IsAllTextChars(buf, 512)))
        return 0;
    if (len < 1024)
        return 1;
    return InRange(ByteStdDeviation(buf, len), 20, 40) ? 1 : 0;
}
