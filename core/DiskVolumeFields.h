// Little-endian field access for the volume's on-disk and record layouts.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstring>

// Fields are read and written a byte at a time, low byte first, so they need neither alignment nor
// a little-endian host; the caller must supply the field's full width.
inline WORD GetLe16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

inline DWORD GetLe32(const BYTE* p)
{
    // Widened before shifting: as an int, a top byte of 0x80 would reach the sign bit.
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

inline ULONGLONG GetLe64(const BYTE* p)
{
    return (ULONGLONG)GetLe32(p) | ((ULONGLONG)GetLe32(p + 4) << 32);
}

inline void PutLe16(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

inline void PutLe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

inline void PutLe64(BYTE* p, ULONGLONG v)
{
    PutLe32(p, (DWORD)v);
    PutLe32(p + 4, (DWORD)(v >> 32));
}

inline bool BytesEqual(const BYTE* p, const char* text, size_t n)
{
    return memcmp(p, text, n) == 0;
}
