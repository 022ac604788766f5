// CLhaSizeScanner: recognises an LHA member header and measures how long an
// LHA archive of level-0, level-1 and level-2 members is, over a CEntryReader.
#pragma once

#include "platform/win32/Win32Types.h"

class CEntryReader;

inline DWORD LhaReadLe16(const BYTE* buffer, DWORD offset)
{
    return (DWORD)buffer[offset] | (DWORD)buffer[offset + 1] << 8;
}

inline DWORD LhaReadLe32(const BYTE* buffer, DWORD offset)
{
    return (DWORD)buffer[offset] | (DWORD)buffer[offset + 1] << 8 | (DWORD)buffer[offset + 2] << 16 |
           (DWORD)buffer[offset + 3] << 24;
}

class CLhaSizeScanner {
public:
    // buffer: at least 22 bytes of a candidate header. 1 when it looks like
    // a header of level 0, 1 or 2.
    static int IsHeader(const BYTE* buffer);
    // end: 0 when start holds no valid header, else the offset after the
    // last member's data plus 1. Always returns 1.
    int Measure(CEntryReader* reader, ULONGLONG* end, DWORD start);

    bool ReadLevel0Header(const BYTE* base, CEntryReader* reader);
    bool ReadLevel1Header(const BYTE* base, CEntryReader* reader);
    bool ReadLevel2Header(const BYTE* base, CEntryReader* reader);
    // The next extended header's size, or -100000 after a short read.
    int SkipExtendedHeader(int size, CEntryReader* reader);

    DWORD GetPackedSize() const { return m_packedSize; }
    DWORD GetLevel1Size() const { return m_level1Size; }

private:
    DWORD m_packedSize = 0;
    DWORD m_level1Size = 0;
};

// Walks the level-0/1 base headers from offset 0; end receives the final
// position. True when the walk reached the closing zero byte.
bool CountLhaMembers(CEntryReader* reader, ULONGLONG* end);
