// Words of Oracle blocks in a byte order (2 most significant byte first,
// anything else least significant byte first).
#pragma once

#include "platform/win32/Win32Types.h"

namespace orabytes {

inline WORD Get16(const BYTE* p, int order)
{
    return order == 2 ? (WORD)(p[0] << 8 | p[1]) : (WORD)(p[0] | p[1] << 8);
}

inline DWORD Get32(const BYTE* p, int order)
{
    return order == 2 ? (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3]
                      : (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

} // namespace orabytes
