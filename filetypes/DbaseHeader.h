// The header of dBASE tables, as the two dBASE recognisers test it.
#pragma once

#include "platform/win32/Win32Types.h"

struct DbaseHeader {
    DWORD recordCount = 0;
    DWORD headerLength = 0;
    DWORD recordLength = 0;
    int fieldCount = 0;
};

// True for a table header: version 3 or 0x30, a month 1 to 12 and a day 1
// to 31, a header up to 8,192 and records up to 4,096 bytes (read swapped
// when the little-endian lengths are too large), records, and 1 to 256
// field descriptors.
bool ReadDbaseHeader(const BYTE* header, DbaseHeader& out);
