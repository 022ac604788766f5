// Layout of the program's sector image: a sparse copy of chosen sector ranges
// of a source, block by block, each block stored plain or with the per-block
// code of the block coder.
//
//   0    32      magic text (26 characters, zero-terminated); B, the sectors
//                per block, is the 32-bit value at 28 inside this field
//   32   1       version: 1 or 2 (selects the block code's table layout)
//   33   4       N, number of ranges
//   37   16 x N  ranges: 64-bit first and last (inclusive) source sector
//   ..   8 x S   index: one 64-bit record offset per block, 0 = not written;
//                S = sum over the ranges of ceil(length / B)
//   ..           zeros up to the next multiple of the sector size, then the
//                block records back to back:
//                  0 first sector (64), 8 end sector, exclusive (64),
//                  16 coded flag (32), 20 data length (32), 24 data
//
// All integers are little-endian. The sector size is not stored.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

namespace BinImage {

inline constexpr char kMagicV1[] = "VELMORANT BIN FORMAT V0001";
inline constexpr char kMagicV2[] = "VELMORANT BIN FORMAT V0002";
inline constexpr size_t kMagicLength = sizeof kMagicV2 - 1;   // 26

inline constexpr size_t kMagicFieldSize = 32;
inline constexpr size_t kSectorsPerBlockOffset = 28;
inline constexpr size_t kVersionOffset = 32;
inline constexpr size_t kRangeCountOffset = 33;
inline constexpr size_t kRangesOffset = 37;
inline constexpr size_t kRangeSize = 16;
inline constexpr size_t kSlotSize = 8;
inline constexpr size_t kRecordHeaderSize = 24;

// Largest block the reader and writer accept, B x sector size. Blocks are one
// cluster (or 32 KiB) of the source; 16 MiB leaves room for any cluster size
// and keeps allocations sized from a file bounded.
inline constexpr ULONGLONG kMaxBlockBytes = 16u << 20;
// Largest range count accepted: 16 MiB of range table.
inline constexpr ULONGLONG kMaxRanges = 1u << 20;

inline WORD GetLe16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

inline DWORD GetLe32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

inline ULONGLONG GetLe64(const BYTE* p)
{
    return (ULONGLONG)GetLe32(p) | ((ULONGLONG)GetLe32(p + 4) << 32);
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

// Number of blocks (index slots) of a range; first <= last and B >= 1.
inline ULONGLONG RangeBlockCount(ULONGLONG first, ULONGLONG last, DWORD sectorsPerBlock)
{
    const ULONGLONG length = last - first; // + 1 below without overflow
    return length / sectorsPerBlock + 1;
}

// File offset of the index behind N ranges.
inline ULONGLONG IndexOffset(ULONGLONG rangeCount)
{
    return kRangesOffset + kRangeSize * rangeCount;
}

} // namespace BinImage

// One sector range of an image: source sectors first to last, inclusive.
struct CBinRange {
    ULONGLONG first = 0;
    ULONGLONG last = 0;

    ULONGLONG Length() const { return last - first + 1; }
    bool operator==(const CBinRange&) const = default;
};
