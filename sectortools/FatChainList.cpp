/*
 * Tests a cluster list as a whole and passes it on to the volume only when every test holds. The
 * tests run from cheap to costly: the volume's tables, the length, the range of each value and
 * last the sorted search for repeats, so the sort never handles more entries than the volume has
 * clusters.
 */
#include "sectortools/FatChainList.h"

#include "core/DiskVolume.h"

#include <algorithm>
#include <vector>

FatChainCheck CheckChainList(const CDiskVolume& volume, const DWORD* list, size_t count, size_t* at)
{
    if (at)
        *at = 0;
    if (!volume.HasAllocationTables() || (volume.m_fsCode != FS_FAT && volume.m_fsCode != FS_FAT32))
        return FAT_CHAIN_LIST_NO_FAT;
    if (!list || count == 0)
        return FAT_CHAIN_LIST_EMPTY;
    if (count > volume.m_clusterCount)
        return FAT_CHAIN_LIST_TOO_LONG;
    const DWORD first = volume.GetFirstClusterNumber();
    const DWORD last = volume.GetLastClusterNumber();
    for (size_t i = 0; i < count; ++i)
        if (list[i] < first || list[i] > last) {
            if (at)
                *at = i;
            return FAT_CHAIN_LIST_NOT_A_CLUSTER;
        }
    // Positions sorted by cluster: a repeat sits next to its first place.
    std::vector<std::pair<DWORD, size_t>> sorted(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = {list[i], i};
    std::sort(sorted.begin(), sorted.end());
    // The count stands for "no repeat". For {7, 5, 7, 5} the sorted pairs put 5 at 1 and 3, and 7
    // at 0 and 2; the smaller later position is 2, where a reader of the list first meets a
    // repeat.
    size_t later = count;
    for (size_t i = 1; i < count; ++i)
        if (sorted[i].first == sorted[i - 1].first)
            later = std::min(later, sorted[i].second);
    if (later < count) {
        if (at)
            *at = later;
        return FAT_CHAIN_LIST_TWICE;
    }
    return FAT_CHAIN_LIST_OK;
}

FatChainCheck WriteChainList(CDiskVolume& volume, const DWORD* list, size_t count, size_t* at)
{
    const FatChainCheck check = CheckChainList(volume, list, count, at);
    if (check != FAT_CHAIN_LIST_OK)
        return check;
    return volume.WriteClusterChain((DWORD)count, list) ? FAT_CHAIN_LIST_OK : FAT_CHAIN_LIST_NOT_A_CLUSTER;
}
