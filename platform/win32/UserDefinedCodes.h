// Run-local codes of code page 932's user-defined area for characters the
// code page cannot hold. The area has 1,880 codes: lead bytes 0xF0-0xF9,
// trail bytes 0x40-0x7E and 0x80-0xFC. A character gets the next free code
// the first time it is met and keeps it for the run; a code never stands for
// two characters. A private-use character U+E000-U+E757 takes the code that
// the code page itself gives it when that code is still free. Safe from any
// thread; looking up a character that has a code takes no lock.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>

constexpr int kUserDefinedCodeCount = 1880;

// The index (0 to kUserDefinedCodeCount - 1) of the character's code,
// assigned now if it has none; -1 when every code is taken or the value is
// no character (0, a surrogate, above U+10FFFF).
int UserDefinedCodeFor(uint32_t character);
// The character of the code at index, 0 when the code is not assigned.
uint32_t UserDefinedCharacterAt(int index);

// Lead and trail byte of index, and back (-1 when the bytes are outside the area).
inline void UserDefinedCodeBytes(int index, BYTE& lead, BYTE& trail)
{
    lead = (BYTE)(0xF0 + index / 188);
    int t = index % 188;
    trail = (BYTE)(t < 63 ? 0x40 + t : 0x80 + (t - 63));
}
inline int UserDefinedCodeIndex(BYTE lead, BYTE trail)
{
    if (lead < 0xF0 || lead > 0xF9 || trail < 0x40 || trail == 0x7F || trail > 0xFC)
        return -1;
    return (lead - 0xF0) * 188 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

// How many codes are assigned.
int UserDefinedCodesInUse();
// Forgets every assignment. Tests only: no other thread may convert meanwhile.
void ResetUserDefinedCodesForTest();
