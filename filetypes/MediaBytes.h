// Byte-order reads, header texts and medium geometry shared by the sound,
// video and picture recognisers, and the lookup of clusters that earlier
// finds already cover.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstring>

class CCorvessaDoc;

inline DWORD MediaBe16(const BYTE* p)
{
    return (DWORD)p[0] << 8 | p[1];
}

inline DWORD MediaBe32(const BYTE* p)
{
    return MediaBe16(p) << 16 | MediaBe16(p + 2);
}

inline DWORD MediaLe16(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8;
}

inline DWORD MediaLe32(const BYTE* p)
{
    return MediaLe16(p) | MediaLe16(p + 2) << 16;
}

// The bytes at p are those of text (without its terminator).
inline bool BytesAre(const BYTE* p, const char* text)
{
    return memcmp(p, text, strlen(text)) == 0;
}

// The first i below n with p[i] == a and p[i + gap] == b, or n; the caller
// holds n + gap bytes at least. Sixteen positions are tested at a time, so
// that a byte frequent in the data costs no call per occurrence.
inline size_t FindBytePair(const BYTE* p, size_t n, BYTE a, size_t gap, BYTE b)
{
    typedef BYTE Lanes __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes x, y;
        memcpy(&x, p + i, 16);
        memcpy(&y, p + i + gap, 16);
        Lanes m = (x == a) & (y == b);
        ULONGLONG halves[2];
        memcpy(halves, &m, 16);
        if ((halves[0] | halves[1]) == 0)
            continue;
        for (size_t k = i; k < i + 16; ++k)
            if (p[k] == a && p[k + gap] == b)
                return k;
    }
    for (; i < n; ++i)
        if (p[i] == a && p[i + gap] == b)
            return i;
    return n;
}

// A stated length plus extra bytes, or 0 (the default size) when the sum
// does not fit 32 bits.
inline DWORD StatedSize(ULONGLONG length, ULONGLONG extra)
{
    ULONGLONG sum = length + extra;
    return sum <= 0xFFFFFFFFull ? (DWORD)sum : 0;
}

// The NUL-terminated text at header[from] (within the 512 header bytes)
// contains text.
bool HeaderTextContains(const BYTE* header, size_t from, const char* text);

// Bytes per sector of the document's volume, 512 without one.
DWORD MediaSectorBytes(CCorvessaDoc* doc);
// Bytes per sector times sectors per cluster.
DWORD MediaClusterBytes(CCorvessaDoc* doc);
// The positions of the first sector that a test on header bytes may reach:
// the sector, cut to the header bytes the caller holds.
size_t HeaderSearchBytes(CCorvessaDoc* doc);

// The cluster of the first sector is one of the document's claimed
// clusters. The list is looked up in a sorted copy, made again whenever the
// list's storage or count changes (scans only add to it).
bool IsClaimedCluster(CCorvessaDoc* doc, DWORD sectorLow, DWORD sectorHigh);

// A RIFF header ("RIFF", little-endian chunk length, form type at 8) whose
// bytes from 8 on are form. The size is chunk length + 8, written before
// the form test when sizeFirst is set (also when the form differs), else
// only on a match.
inline int MatchRiffForm(const BYTE* header, DWORD* size, const char* form, bool sizeFirst)
{
    if (!header || !BytesAre(header, "RIFF"))
        return 0;
    DWORD stated = StatedSize(MediaLe32(header + 4), 8);
    if (sizeFirst && size)
        *size = stated;
    if (!BytesAre(header + 8, form))
        return 0;
    if (size)
        *size = stated;
    return 1;
}
