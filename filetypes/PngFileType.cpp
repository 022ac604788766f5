#include "filetypes/PngFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const BYTE kSignature[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                             0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
const BYTE kIend[8] = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const ULONGLONG kSearchLimit = 0x1400000;
const size_t kBlockSectors = 128;

// The first offset where the IEND marker starts whole within n bytes; n
// when there is none. Candidates are the positions of its first byte with
// its fifth (its CRC's first byte) four bytes on.
size_t FindMarker(const BYTE* p, size_t n)
{
    const size_t whole = sizeof kIend;
    if (n < whole)
        return n;
    const size_t starts = n - whole + 1;
    for (size_t i = 0; i < starts; ++i) {
        i += FindBytePair(p + i, starts - i, kIend[0], 4, kIend[4]);
        if (i < starts && memcmp(p + i, kIend, whole) == 0)
            return i;
    }
    return n;
}

// Up to count sectors from sector first; a read that fails as a whole
// (a medium ending inside the block) goes on sector by sector.
size_t ReadBlock(CEntryReader* reader, BYTE* out, ULONGLONG first, size_t count, DWORD s)
{
    size_t got = reader->ReadAt(out, first * s, count * s);
    if (got == count * s)
        return got;
    for (size_t k = got / s; k < count; ++k) {
        size_t one = reader->ReadAt(out + k * s, (first + k) * s, s);
        if (one == 0)
            return k * s;
        if (one < s)
            return k * s + one;
    }
    return count * s;
}

// The IEND search sector by sector, each sector searched with the one
// behind it at hand, over blocks of sectors read at once: 1 with the size
// behind the marker, 0 at a second signature at a sector start before it,
// -1 when the marker was not found (a read failed or 20 MiB were searched).
// The same answers as FindIend over every pair of sectors in turn.
int SearchIend(CEntryReader* reader, DWORD s, DWORD* size)
{
    std::vector<BYTE> buffer((kBlockSectors + 1) * s + 8, 0);
    size_t got = ReadBlock(reader, buffer.data(), 0, kBlockSectors + 1, s);
    if (got == 0)
        return -1;
    ULONGLONG first = 0;                   // sector at buffer[0]
    ULONGLONG loaded = (got + s - 1) / s; // sectors in the buffer, the last perhaps partial
    const ULONGLONG limit = (kSearchLimit + s - 1) / s - 1; // sectors searched: (j + 1) * s < limit
    for (ULONGLONG j = 0; j < limit;) {
        if (j + 1 >= first + loaded) {
            // Keep sector j, read on behind it.
            memmove(buffer.data(), &buffer[(size_t)(j - first) * s], s);
            memset(&buffer[s], 0, buffer.size() - s);
            got = ReadBlock(reader, &buffer[s], j + 1, kBlockSectors, s);
            if (got == 0)
                return -1;
            first = j;
            loaded = 1 + (got + s - 1) / s;
        }
        // Sectors j .. end - 1 have the sector behind them at hand.
        ULONGLONG end = std::min(first + loaded - 1, limit);
        const BYTE* from = &buffer[(size_t)(j - first) * s];
        size_t span = (size_t)(end - j) * s + sizeof kIend - 1;
        size_t found = FindMarker(from, span);
        const BYTE* hit = found < span ? from + found : nullptr;
        ULONGLONG last = hit ? j + (ULONGLONG)(hit - from) / s : end - 1;
        for (ULONGLONG k = std::max<ULONGLONG>(j, 1); k <= last; ++k)
            if (memcmp(&buffer[(size_t)(k - first) * s], kSignature, sizeof kSignature) == 0)
                return 0;
        if (hit) {
            *size = StatedSize(j * s + (ULONGLONG)(hit - from) + sizeof kIend, 0);
            return 1;
        }
        j = end;
    }
    return -1;
}
}

const char* CPngFileType::GetExtension()
{
    return ".PNG";
}

int CPngFileType::IsApplicable(CCorvessaDoc* doc)
{
    return PictureSizesApply(doc);
}

int CPngFileType::FindIend(const BYTE* buffer, int length, bool first)
{
    if (!first && length >= (int)sizeof kSignature && memcmp(buffer, kSignature, sizeof kSignature) == 0)
        return 0;
    if (length <= 0)
        return -1;
    // Marker starts in the first half; the marker may reach into the second.
    const size_t half = (size_t)(length / 2);
    size_t reach = std::min<size_t>((size_t)length, half + sizeof kIend - 1);
    size_t at = FindMarker(buffer, reach);
    if (at < reach)
        return (int)at + 8;
    return -1;
}

DWORD CPngFileType::EstimateSize(const BYTE* header)
{
    ULONGLONG pixels = (ULONGLONG)MediaBe32(header + 16) * MediaBe32(header + 20);
    BYTE colourType = header[25];
    ULONGLONG n = colourType == 2 || colourType == 6 ? pixels * 3 : pixels;
    ULONGLONG size = n > kSearchLimit ? pixels * 2 : n + 1024;
    if (size <= 2048)
        size += 512;
    return StatedSize(size, 0);
}

int CPngFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size || memcmp(header, kSignature, sizeof kSignature) != 0)
        return 0;
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (r) {
        int found = SearchIend(r, MediaSectorBytes(doc), size);
        CloseIfOwn(local, reader);
        if (found >= 0)
            return found;
    }
    *size = EstimateSize(header);
    return 1;
}
