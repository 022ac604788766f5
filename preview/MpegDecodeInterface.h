// The contract between the preview and the MPEG module "MpegDecode.dll": the
// five stream callbacks the module reads through (the stream handle is the
// preview's entry reader, handed back unchanged) and the information block
// GetMPEGInfo fills.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <cstring>

typedef void* (*MpegResetProc)(void* stream);
// Reads up to count bytes at the current position; *read receives how many.
typedef int (*MpegReadProc)(void* stream, void* buffer, DWORD count, DWORD* read);
// origin 0 start, 1 current position, 2 back from the end; the new position's low 32 bits.
typedef DWORD (*MpegSeekProc)(void* stream, LONG offset, DWORD high, int origin);
// The size's low 32 bits; *shifted receives them shifted left by 16.
typedef DWORD (*MpegSizeProc)(void* stream, DWORD* shifted);
typedef int (*MpegCloseProc)(void* stream);

typedef int (*SetmpegvFileProc)(MpegResetProc, MpegReadProc, MpegSeekProc, MpegSizeProc, MpegCloseProc);
typedef int (*GetMPEGInfoProc)(void* stream, BYTE* info, BYTE* second);

const char MPEG_MODULE_NAME[] = "MpegDecode.dll";

// The information block and the second block, zeroed by the caller.
const int MPEG_INFO_BYTES = 1160;
const int MPEG_SECOND_BYTES = 56;
// In: non-zero when a frame buffer is given (the low half of its address).
const int MPEG_INFO_BUFFER = 80;
// Out: the BITMAPINFOHEADER of the frame; width and height inside it.
const int MPEG_INFO_HEADER = 84;
const int MPEG_INFO_WIDTH = 88;
const int MPEG_INFO_HEIGHT = 92;
// In: the whole address of the frame buffer and its capacity in bytes (64
// bits each: a 32-bit field cannot hold an address here). The module never
// writes past the capacity.
const int MPEG_INFO_BUFFER_ADDRESS = 128;
const int MPEG_INFO_BUFFER_CAPACITY = 136;

inline void PutMpegFrameBuffer(BYTE* info, void* buffer, uint64_t capacity)
{
    const auto address = (uint64_t)(uintptr_t)buffer;
    const DWORD low = (DWORD)address ? (DWORD)address : 1;
    memcpy(info + MPEG_INFO_BUFFER, &low, 4);
    memcpy(info + MPEG_INFO_BUFFER_ADDRESS, &address, 8);
    memcpy(info + MPEG_INFO_BUFFER_CAPACITY, &capacity, 8);
}

inline DWORD GetMpegInfoDword(const BYTE* info, int offset)
{
    DWORD v;
    memcpy(&v, info + offset, 4);
    return v;
}
