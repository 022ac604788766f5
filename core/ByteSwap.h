// Byte-order swaps for the readers of big-endian structures.
#pragma once

#include "platform/win32/Win32Types.h"

inline WORD ByteSwap16(DWORD v)
{
    return (WORD)(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

inline DWORD ByteSwap32(DWORD v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Swaps each 32-bit half and exchanges the halves.
inline ULONGLONG ByteSwap64(ULONGLONG v)
{
    return ((ULONGLONG)ByteSwap32((DWORD)v) << 32) | ByteSwap32((DWORD)(v >> 32));
}
