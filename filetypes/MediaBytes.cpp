/*
 * Tells the recognisers whether a text stands in the header, how large the medium's sectors and
 * clusters are, and whether an earlier find covers a cluster. Missing geometry falls back to 512
 * bytes and one sector per cluster. The claimed-cluster test keeps a sorted copy per thread.
 */
#include "filetypes/MediaBytes.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/FileTypeBase.h"

#include <algorithm>
#include <vector>

bool HeaderTextContains(const BYTE* header, size_t from, const char* text)
{
    if (from >= (size_t)FILETYPE_HEADER_BYTES)
        return false;
    const BYTE* start = header + from;
    // Without a NUL the text runs to the end of the header: from 500 that leaves 12 bytes.
    const BYTE* end = (const BYTE*)memchr(start, 0, FILETYPE_HEADER_BYTES - from);
    size_t length = end ? (size_t)(end - start) : FILETYPE_HEADER_BYTES - from;
    size_t n = strlen(text);
    // An empty text counts as found; one longer than the area cannot be.
    if (n == 0 || n > length)
        return n == 0;
    for (size_t i = 0; i + n <= length; ++i)
        if (start[i] == (BYTE)text[0] && memcmp(start + i, text, n) == 0)
            return true;
    return false;
}

DWORD MediaSectorBytes(CCorvessaDoc* doc)
{
    if (!doc || !doc->m_volume || doc->m_volume->m_sectorSize == 0)
        return 512;
    return doc->m_volume->m_sectorSize;
}

DWORD MediaClusterBytes(CCorvessaDoc* doc)
{
    DWORD perCluster = doc && doc->m_volume && doc->m_volume->m_sectorsPerCluster ? doc->m_volume->m_sectorsPerCluster
                                                                                   : 1;
    return MediaSectorBytes(doc) * perCluster;
}

size_t HeaderSearchBytes(CCorvessaDoc* doc)
{
    return std::min<size_t>(MediaSectorBytes(doc), FILETYPE_HEADER_BYTES);
}

bool IsClaimedCluster(CCorvessaDoc* doc, DWORD sectorLow, DWORD sectorHigh)
{
    if (!doc || !doc->m_volume)
        return false;
    const CLocationList& list = doc->m_claimedClusters;
    if (list.GetCount() <= 0 || !list.m_items)
        return false;
    // A sorted copy for the many look-ups of one scan, made anew whenever
    // the list has changed since.
    thread_local struct {
        unsigned long long stamp = 0;
        std::vector<ULONGLONG> sorted;
    } cache;
    // One cache serves whichever document asks on this thread, so both stamp and count must agree.
    if (cache.stamp != list.Stamp() || cache.sorted.size() != (size_t)list.m_count) {
        cache.sorted.assign(list.m_items, list.m_items + list.m_count);
        std::sort(cache.sorted.begin(), cache.sorted.end());
        cache.stamp = list.Stamp();
    }
    // Widened before the shift: high 1 and low 0 make sector 4294967296.
    ULONGLONG cluster = doc->m_volume->SectorToCluster((ULONGLONG)sectorHigh << 32 | sectorLow);
    return std::binary_search(cache.sorted.begin(), cache.sorted.end(), cluster);
}
