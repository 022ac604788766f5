// The mapping half of CEntryReader: disk clusters and sectors of the open
// record, the FAT cluster cache, extent maps, batched reads and writes.
#include "engine/EntryReader.h"
#include "engine/DbObjectExtents.h"
#include "engine/BackupEntrySource.h"
#include "engine/DeletionLogSource.h"
#include "engine/NtfsInode.h"

#include "core/DiskVolume.h"
#include "engine/ExtentMap.h"

#include <algorithm>
#include <cstring>

// Clusters and sectors ----------------------------------------------------------

namespace {
// Sector s of a record (spc sectors a cluster) in its cluster on the volume;
// 0 with *ok false when the record has no such cluster (cluster 0).
ULONGLONG SectorInCluster(const CDiskVolume* volume, DWORD cluster, ULONGLONG s, DWORD spc, BOOL* ok)
{
    // Only a failure writes *ok. The success path leaves it alone, so whoever passes ok must set
    // it to TRUE first, as GetDiskSector does.
    if (cluster == 0) {
        if (ok)
            *ok = FALSE;
        return 0;
    }
    // With spc 4, sector 9 of a record belongs to its cluster 2, and 9 % 4 = 1 makes it the second
    // sector of that cluster on the volume.
    return volume->ClusterToSector(cluster) + s % spc;
}
} // namespace

DWORD CEntryReader::ClusterNone(DWORD, BOOL* ok)
{
    if (ok)
        *ok = FALSE;
    return 0;
}

ULONGLONG CEntryReader::SectorNone(ULONGLONG, BOOL* ok)
{
    if (ok)
        *ok = FALSE;
    return 0;
}

ULONGLONG CEntryReader::SectorList(ULONGLONG s, BOOL* ok)
{
    DWORD spc = SectorsPerCluster();
    // The index is clamped rather than cut to 32 bits. A cut would let a huge s wrap round to a
    // low index that the list really holds.
    DWORD cluster = GetListCluster((DWORD)std::min<ULONGLONG>(s / spc, 0xFFFFFFFFull));
    return SectorInCluster(m_volume, cluster, s, spc, ok);
}

// Plain addition with no upper bound: neither the size of the record nor the end of the volume is
// checked, and ok keeps the value the caller gave it.
DWORD CEntryReader::ClusterContiguous(DWORD n, BOOL*)
{
    return m_dataCluster + n;
}

ULONGLONG CEntryReader::SectorContiguous(ULONGLONG s, BOOL*)
{
    return m_dataStart + s;
}

ULONGLONG CEntryReader::SectorFat(ULONGLONG s, BOOL* ok)
{
    DWORD spc = SectorsPerCluster();
    // A cluster index that does not fit a DWORD counts as cluster 0, which SectorInCluster turns
    // into a failure. Casting it would silently map a far sector to the start of the file.
    DWORD cluster = s / spc > 0xFFFFFFFFull ? 0 : GetFatNthCluster((DWORD)(s / spc));
    return SectorInCluster(m_volume, cluster, s, spc, ok);
}

ULONGLONG CEntryReader::SectorNtfs(ULONGLONG s, BOOL* ok)
{
    DWORD spc = SectorsPerCluster();
    DWORD cluster = s / spc > 0xFFFFFFFFull ? 0 : GetNtfsNthCluster((DWORD)(s / spc));
    return SectorInCluster(m_volume, cluster, s, spc, ok);
}

DWORD CEntryReader::ClusterUnix(DWORD n, BOOL* ok)
{
    DWORD cluster = GetUnixNthCluster(n);
    if (cluster == 0 && ok)
        *ok = FALSE;
    return cluster;
}

// Maps without asking for the extent map first. BuildExtentMap depends on this: GetDiskCluster on
// ROUTE_EXTENTS would call GetExtentMap, which would start the same build again. The order matters
// too, since a cluster list overrides everything and a negative m_fatCopy means contiguous data
// whatever the route says.
DWORD CEntryReader::MapClusterDirect(DWORD n, BOOL* ok)
{
    if (m_list)
        return GetListCluster(n);
    if (m_fatCopy < 0)
        return ClusterContiguous(n, ok);
    return (this->*s_routes[m_route].cluster)(n, ok);
}

// The lock is held here while the mappers called below take it again, so Lock() has to allow
// re-entry by the same thread.
DWORD CEntryReader::GetDiskCluster(DWORD n, BOOL* ok)
{
    auto lock = Lock();
    if (ok)
        *ok = TRUE;
    if (!m_volume || !m_record)
        return ClusterNone(n, ok);
    // Once an extent map exists it answers for every route but lists and contiguous data. A call
    // to GetExtentMap therefore changes how later calls are resolved, and ok then carries the flag
    // of the map lookup.
    if (!m_list && m_fatCopy >= 0 && (m_route == ROUTE_EXTENTS || m_extentMap))
        return MapClusterThroughExtents(n, ok);
    return MapClusterDirect(n, ok);
}

ULONGLONG CEntryReader::GetDiskSector(ULONGLONG s, BOOL* ok)
{
    auto lock = Lock();
    if (ok)
        *ok = TRUE;
    if (!m_volume || !m_record)
        return SectorNone(s, ok);
    // The same order of choices as in GetDiskCluster: list, contiguous, extent map, route table.
    // The two have to stay in step, or a sector and its cluster would resolve to different places.
    if (m_list)
        return SectorList(s, ok);
    if (m_fatCopy < 0)
        return SectorContiguous(s, ok);
    if (m_route == ROUTE_EXTENTS || m_extentMap)
        return MapSectorThroughExtents(s, ok);
    return (this->*s_routes[m_route].sector)(s, ok);
}

// Yields 0 for an index past the list as well as for an entry that names no data cluster.
// LocateListSector tells the two apart by checking the index itself.
DWORD CEntryReader::GetListCluster(DWORD index)
{
    auto lock = Lock();
    if (!m_volume || !m_list || index >= m_listCount)
        return 0;
    DWORD cluster = m_list[index];
    // End marks are chain values but no place on the disk.
    if (!m_volume->IsValidChainValue(cluster) || m_volume->IsEndOfChain(cluster))
        return 0;
    return cluster;
}

// FAT ------------------------------------------------------------------------------

DWORD CEntryReader::FatFirstCluster() const
{
    // For FAT records m_location holds the first cluster. The FAT32 root folder may be recorded
    // with 0, in which case the volume's root location is used, or cluster 2 when that is 0 as
    // well. On other volumes a 0 stays 0.
    DWORD first = (DWORD)m_record->m_location;
    if (first == 0 && m_volume->m_fsCode == FS_FAT32)
        first = m_volume->m_rootLocation ? m_volume->m_rootLocation : 2;
    return first;
}

// Decides between the two ways of finding a file's clusters: following the chain, or, when the
// first cluster is free in this FAT copy, collecting free clusters from there on. The cached list
// is valid for one way only, so a switch empties it. A FAT change that leaves the first cluster's
// state as it was does not empty it here.
bool CEntryReader::RefreshFatMode()
{
    bool free = m_volume->IsFirstClusterFree(*m_record, m_fatCopy) != FALSE;
    if (free != m_fatFree) {
        m_fatFree = free;
        m_fatClusters.clear();
        m_fatChainEnded = false;
    }
    return m_fatFree;
}

DWORD CEntryReader::NextFreeAfter(DWORD cluster) const
{
    // The search wraps round the volume; the data does not.
    DWORD next = m_volume->FindNextFreeFatCluster(m_fatCopy, cluster);
    // A result at or below the starting cluster means the search wrapped. If the search from
    // cluster 900 comes back with 12, the answer is 0, the end of the data.
    return next > cluster ? next : 0;
}

// Makes m_fatClusters reach index if it can, and returns whether it does. It relies on m_fatFree
// being current, so RefreshFatMode has to run before it, as GetFatNthCluster and ReadFat arrange.
bool CEntryReader::ExtendFatClusters(DWORD index)
{
    if (index < m_fatClusters.size())
        return true;
    // Remembers that nothing more can be found, so repeated reads past the end do not walk the FAT
    // each time.
    if (m_fatChainEnded)
        return false;
    DWORD first = FatFirstCluster();
    if (m_fatFree) {
        // The free-cluster search needs a real starting point. A first cluster outside the volume
        // ends the list before it begins.
        if (first < m_volume->GetFirstClusterNumber() || first > m_volume->GetLastClusterNumber()) {
            m_fatChainEnded = true;
            return false;
        }
        if (m_fatClusters.empty())
            m_fatClusters.push_back(first);
        // Goes on from the last cluster found, so reading a deleted file in order searches each
        // stretch of the FAT once.
        while (m_fatClusters.size() <= index) {
            DWORD next = NextFreeAfter(m_fatClusters.back());
            if (next == 0) {
                m_fatChainEnded = true;
                return false;
            }
            m_fatClusters.push_back(next);
        }
        return true;
    }
    // The first walk of a clipped file stops at the clusters its size needs;
    // a read past them walks the whole chain. Either walk is bounded by the
    // volume's cluster count and stops at a loop.
    DWORD limit = 0;
    if (m_fatClusters.empty() && m_clip && !m_record->IsDirectory() && m_record->m_size > 0) {
        // Rounds the size up to whole clusters: 10240 bytes in 2048-byte clusters give (10240 +
        // 2047) / 2048 = 5. The max keeps a cluster size of 0 from dividing by zero.
        ULONGLONG need = (m_record->m_size + GetClusterSize() - 1) / std::max<DWORD>(GetClusterSize(), 1);
        // The limit also covers the cluster being asked for. With 5 clusters needed and index 7 it
        // becomes 8, so a first read past the size can still succeed.
        limit = (DWORD)std::min<ULONGLONG>(std::max<ULONGLONG>(need, (ULONGLONG)index + 1), 0xFFFFFFFFull);
    }
    FatChainWalk walk = m_volume->WalkFatChain(m_fatCopy, first, limit, &m_fatClusters);
    // A walk without a limit has seen all there is. One that stopped at its limit leaves the flag
    // clear, and because the list is then no longer empty, the next call past it runs with limit 0
    // and follows the whole chain.
    m_fatChainEnded = limit == 0 || walk.end != FAT_CHAIN_LIMIT;
    if (walk.end == FAT_CHAIN_LIMIT && walk.count < limit)
        m_fatChainEnded = true; // stopped for want of memory
    return index < m_fatClusters.size();
}

DWORD CEntryReader::GetFatNthCluster(DWORD n)
{
    auto lock = Lock();
    if (!m_volume || !m_record || m_fatCopy < 0)
        return 0;
    RefreshFatMode();
    return ExtendFatClusters(n) ? m_fatClusters[n] : 0;
}

// Steps from any given cluster by looking at the FAT itself, not at the m_fatClusters list, and
// returns 0 when there is no next one.
DWORD CEntryReader::NextCluster(DWORD cluster)
{
    auto lock = Lock();
    if (!m_volume || !m_record || m_fatCopy < 0)
        return 0;
    if (RefreshFatMode())
        return NextFreeAfter(cluster);
    if (!m_volume->IsValidChainValue(cluster) || m_volume->IsEndOfChain(cluster))
        return 0;
    DWORD next = m_volume->GetNextChainCluster(m_fatCopy, cluster);
    if (m_volume->IsEndOfChain(next) || m_volume->IsBadClusterMark(next))
        return 0;
    // A link can be neither an end nor a bad mark and still point outside the data area; it ends
    // the chain too.
    if (next < m_volume->GetFirstClusterNumber() || next > m_volume->GetLastClusterNumber())
        return 0;
    return next;
}

// Called for every sector of a batch, so it leaves the free-or-chain check to ReadFat, which does
// it once before the batch starts. Nothing is a hole here: past the last cluster the answer is
// MAP_BEYOND and disk is not set.
int CEntryReader::LocateFatSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag)
{
    DWORD spc = SectorsPerCluster();
    ULONGLONG k = s / spc;
    flag = 0;
    if (k > 0xFFFFFFFFull || !ExtendFatClusters((DWORD)k))
        return MAP_BEYOND;
    disk = m_volume->ClusterToSector(m_fatClusters[(size_t)k]) + s % spc;
    return MAP_DISK;
}

int CEntryReader::ReadFat(BYTE* buffer, ULONGLONG s, int n)
{
    RefreshFatMode();
    return ReadBatches(buffer, s, n, &CEntryReader::LocateFatSector);
}

BOOL CEntryReader::IsStartClusterFree(int fatCopy)
{
    auto lock = Lock();
    if (!m_volume || !m_record)
        return FALSE;
    // In a FAT the entry value 0 marks a free cluster. The copy asked about is the parameter, not
    // the reader's own m_fatCopy.
    return m_volume->GetFatEntry(fatCopy, FatFirstCluster()) == 0;
}

// Walks both FAT copies side by side from the same first cluster, comparing links only as far as
// the record's size reaches. With 10240 bytes, 512-byte sectors and 4 sectors a cluster, 20
// sectors allow at most 5 comparisons. A record of size 0 agrees without any.
BOOL CEntryReader::ChainsAgree(int copyA, int copyB)
{
    auto lock = Lock();
    if (!m_volume)
        return TRUE;
    if (!m_record)
        return FALSE;
    DWORD ss = std::max<DWORD>(m_volume->m_sectorSize, 1);
    ULONGLONG remain = (m_record->m_size + ss - 1) / ss;
    DWORD spc = SectorsPerCluster();
    DWORD a = FatFirstCluster(), b = a;
    while (remain > 0) {
        // a and b are equal at the top of each pass, because a difference has already returned
        // FALSE below.
        if (!m_volume->IsValidChainValue(a) || m_volume->IsEndOfChain(a))
            return a == b;
        DWORD nextA = m_volume->GetNextChainCluster(copyA, a);
        DWORD nextB = m_volume->GetNextChainCluster(copyB, b);
        if (nextA != nextB)
            return FALSE;
        // The subtraction is capped so that a last, partly used cluster brings the unsigned count
        // to 0 instead of wrapping it.
        remain -= std::min<ULONGLONG>(remain, spc);
        if (m_volume->IsEndOfChain(nextA))
            return TRUE;
        a = nextA;
        b = nextB;
    }
    return TRUE;
}

// NTFS and UNIX ---------------------------------------------------------------------

DWORD CEntryReader::GetNtfsNthCluster(DWORD n)
{
    auto lock = Lock();
    if (!m_volume || !m_record)
        return 0;
    // A found item has no run list to consult, so its data is taken to go on in the free clusters
    // after its first. The walk starts over on each call and costs n searches.
    if (m_record->m_status == RECORD_STATUS_FOUND) {
        DWORD cluster = m_dataCluster;
        for (DWORD i = 0; i < n && cluster; ++i)
            cluster = NextFreeAfter(cluster);
        return cluster;
    }
    // The data's cluster for VCN n; data without clusters (resident) lies in
    // the MFT record itself.
    if (!m_inode->IsLoaded())
        return 0;
    DWORD lcn = m_inode->GetDataLcn(n);
    // On NTFS m_location is a sector number, unlike the cluster number FAT records keep there,
    // hence the conversion before n is added.
    return lcn ? lcn : m_volume->SectorToCluster(m_record->m_location) + n;
}

DWORD CEntryReader::GetUnixNthCluster(DWORD n)
{
    auto lock = Lock();
    if (!m_volume || !m_record)
        return 0;
    if (m_record->m_status == RECORD_STATUS_FOUND) {
        DWORD cluster = m_dataCluster;
        for (DWORD i = 0; i < n && cluster; ++i)
            cluster = NextFreeAfter(cluster);
        return cluster;
    }
    // The block map built at the open.
    return m_extentMap ? MapClusterThroughExtents(n, nullptr) : 0;
}

// ok is only ever cleared here, so the caller presets it. Without a volume the cluster comes out
// as 0, and SectorInCluster returns before it touches m_volume.
ULONGLONG CEntryReader::GetUnixDiskSector(ULONGLONG s, BOOL* ok)
{
    auto lock = Lock();
    DWORD spc = SectorsPerCluster();
    DWORD cluster = s / spc > 0xFFFFFFFFull ? 0 : GetUnixNthCluster((DWORD)(s / spc));
    return SectorInCluster(m_volume, cluster, s, spc, ok);
}

int CEntryReader::ReadUnixSectors(BYTE* buffer, ULONGLONG s, int n)
{
    auto lock = Lock();
    // The block map is needed even for data held in the inode, and it is not built here: without
    // one the read gives 0.
    if (!m_volume || !m_record || !buffer || n <= 0 || !m_extentMap)
        return 0;
    if (!m_immediate.empty()) {
        // The inode holds the data: file sector 0 only, the rest zeros.
        memset(buffer, 0, (size_t)n * m_volume->m_sectorSize);
        // The buffer has been zeroed by now although 0 sectors are reported, so callers that
        // ignore the count see zeros.
        if (s != 0)
            return 0;
        memcpy(buffer, m_immediate.data(), std::min<size_t>(m_immediate.size(), m_volume->m_sectorSize));
        return 1;
    }
    return ReadBatches(buffer, s, n, &CEntryReader::LocateExtentSector);
}

BOOL CEntryReader::IsResidentData()
{
    auto lock = Lock();
    if (!m_volume || !m_record || m_volume->m_fsCode != FS_NTFS || !IsStatusFromFolder(*m_record) ||
        !m_inode->IsLoaded())
        return FALSE;
    // An LCN of 0 for the first cluster is the sign of data without clusters, the same reading
    // GetNtfsNthCluster gives it.
    return m_inode->GetDataLcn(0) == 0 ? TRUE : FALSE;
}

// Extent maps --------------------------------------------------------------------

BYTE* CEntryReader::BuildExtentMap()
{
    // The map returned is newly allocated and belongs to the caller, who releases it with
    // FreeExtentMap; GetExtentMap keeps its own in m_extentMap. The lookup cache is emptied first
    // because it describes runs of an earlier map.
    auto lock = Lock();
    if (!m_volume || !m_record)
        return nullptr;
    ResetExtentCache();
    // Stored maps: database objects from the database recovery, backup-file
    // entries from the backup file, deletion-log entries from the log.
    if (UsesStoredExtents()) {
        if (m_record->m_status == RECORD_STATUS_DB_LIVE || m_record->m_status == RECORD_STATUS_DB_DELETED)
            return BuildDbObjectExtentMap(*m_record);
        if (m_record->m_status == RECORD_STATUS_NORMAL)
            return ReadBackupExtentMap(*m_volume, *m_record);
        if (m_record->m_status == RECORD_STATUS_LOG)
            return ReadDeletionLogExtentMap(*m_volume, *m_record, m_fatCopy);
        return nullptr;
    }
    if (m_volume->m_fsCode == FS_UDF && m_record->m_status != RECORD_STATUS_FOUND)
        return BuildUdfExtentMap(false);
    DWORD n = CountRecordClusters();
    if (n == 0)
        return nullptr;
    // UNIX-family block maps come from the inode.
    if (IsUnixVolume() && m_record->m_status != RECORD_STATUS_FOUND)
        return BuildUnixExtentMap();
    std::vector<ExtentEntry> runs;
    DWORD mapped = 0;
    for (DWORD i = 0; i < n; ++i) {
        DWORD cluster = MapClusterDirect(i, nullptr);
        // No first cluster means no map at all. A later gap stretches the last run: if 3 of 5
        // clusters were mapped, its length grows by 5 - 3 = 2, so the lengths still add up to n.
        if (cluster == 0) {
            if (runs.empty())
                return nullptr;
            // The chain ended early: the last run covers the clusters still missing.
            runs.back().length += n - mapped;
            mapped = n;
            break;
        }
        // Neighbouring clusters join into one run. Clusters 10, 11, 12, 20 become a run of 3 from
        // 10 and a run of 1 from 20.
        if (!runs.empty() && runs.back().start + runs.back().length == cluster) {
            ++runs.back().length;
        } else {
            ExtentEntry e;
            e.start = cluster;
            e.length = 1;
            runs.push_back(e);
        }
        ++mapped;
    }
    BYTE* map = AllocExtentMap((DWORD)runs.size(), EXTENT_MAP_CLUSTERS);
    if (!map)
        return nullptr;
    for (DWORD i = 0; i < runs.size(); ++i)
        SetExtentEntry(map, i, runs[i]);
    return map;
}

// Builds the map on first use and keeps it; the pointer stays the reader's. A failed build leaves
// m_extentMap null, so the next call tries again.
const BYTE* CEntryReader::GetExtentMap()
{
    auto lock = Lock();
    if (!m_extentMap)
        m_extentMap = BuildExtentMap();
    return m_extentMap;
}

// Finds unit u of the record, counted in clusters or sectors as the map's kind says. The runs lie
// end to end from unit 0, so their lengths are added up until u falls inside one: with lengths 3
// and 2, unit 4 is the second unit of the second run.
int CEntryReader::LocateExtent(ULONGLONG u, ULONGLONG& disk, DWORD& flag)
{
    flag = 0;
    disk = 0;
    const BYTE* map = GetExtentMap();
    if (!map)
        return MAP_BEYOND;
    BYTE kind = GetExtentMapKind(map);
    bool flagged = kind == EXTENT_MAP_FLAGGED_CLUSTERS || kind == EXTENT_MAP_FLAGGED_SECTORS;
    // The last run hit is remembered, since most lookups come in order. m_cacheIndex holds the
    // run's index plus one, which leaves 0 to mean an empty cache.
    if (m_cacheIndex > 0 && u >= m_cacheFirst && u - m_cacheFirst < m_cacheLength) {
        flag = m_cacheFlag;
        disk = m_cacheStart + (u - m_cacheFirst);
        return MAP_DISK;
    }
    DWORD i = 0;
    ULONGLONG first = 0;
    // A unit beyond the cached run resumes the walk at that run; a unit before it starts again
    // from the first.
    if (m_cacheIndex > 0 && u >= m_cacheFirst) {
        i = m_cacheIndex - 1;
        first = m_cacheFirst;
    }
    DWORD count = GetExtentMapCount(map);
    ExtentEntry e;
    for (; i < count && GetExtentEntry(map, i, e); ++i) {
        // u is never below first at this point: the walk only moves on when u - first is at least
        // the run's length, so the unsigned difference cannot wrap.
        if (u - first < e.length) {
            if (flagged) {
                flag = e.flag;
                if (e.start == 0)
                    return MAP_HOLE;
            } else {
                flag = 1;
                // In a map without flags, start 0 is a hole, except for a flat file source, where
                // position 0 is a real place. The flag is therefore made up here: 1 for data, 0
                // for a hole.
                if (e.start == 0 && !IsFlatFileSource()) {
                    flag = 0;
                    return MAP_HOLE;
                }
            }
            // Only runs with a real start are cached, because a cache hit always answers MAP_DISK
            // and would turn a hole into data.
            if (e.start != 0) {
                m_cacheIndex = i + 1;
                m_cacheFirst = first;
                m_cacheFlag = flag;
                m_cacheStart = e.start;
                m_cacheLength = e.length;
            }
            disk = e.start + (u - first);
            return MAP_DISK;
        }
        first += e.length;
    }
    return MAP_BEYOND;
}

ULONGLONG CEntryReader::LookupExtent(ULONGLONG u, BOOL* flag)
{
    auto lock = Lock();
    ULONGLONG disk = 0;
    DWORD f = 0;
    int place = m_volume && m_record ? LocateExtent(u, disk, f) : MAP_BEYOND;
    if (flag)
        *flag = place == MAP_BEYOND ? 0 : (BOOL)f;
    // A hole and a unit past the end both give 0. In a map without flags the flag tells that 0
    // from a flat file's genuine position 0, which comes with flag 1.
    return place == MAP_DISK ? disk : 0;
}

DWORD CEntryReader::MapClusterThroughExtents(DWORD n, BOOL* flag)
{
    auto lock = Lock();
    const BYTE* map = m_volume && m_record ? GetExtentMap() : nullptr;
    switch (GetExtentMapKind(map)) {
    case EXTENT_MAP_CLUSTERS:
    case EXTENT_MAP_FLAGGED_CLUSTERS:
        return (DWORD)LookupExtent(n, flag);
    case EXTENT_MAP_SECTORS:
    case EXTENT_MAP_FLAGGED_SECTORS: {
        // A sector map is asked for the first sector of cluster n. The multiplication is done in
        // 64 bits, as n times the cluster size can exceed a DWORD.
        ULONGLONG sector = LookupExtent((ULONGLONG)n * SectorsPerCluster(), flag);
        return sector ? m_volume->SectorToCluster(sector) : 0;
    }
    default:
        if (flag)
            *flag = FALSE;
        return 0;
    }
}

ULONGLONG CEntryReader::MapSectorThroughExtents(ULONGLONG s, BOOL* flag)
{
    auto lock = Lock();
    const BYTE* map = m_volume && m_record ? GetExtentMap() : nullptr;
    switch (GetExtentMapKind(map)) {
    case EXTENT_MAP_SECTORS:
    case EXTENT_MAP_FLAGGED_SECTORS:
        return LookupExtent(s, flag);
    case EXTENT_MAP_CLUSTERS:
    case EXTENT_MAP_FLAGGED_CLUSTERS: {
        DWORD spc = SectorsPerCluster();
        ULONGLONG cluster = LookupExtent(s / spc, flag);
        // In a cluster map only the cluster is looked up and the offset inside it is added back. A
        // result of 0 must not get the offset, or a hole would look like a low sector.
        return cluster ? m_volume->ClusterToSector((DWORD)cluster) + s % spc : 0;
    }
    default:
        if (flag)
            *flag = FALSE;
        return 0;
    }
}

int CEntryReader::LocateExtentSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag)
{
    // Looks at m_extentMap as it stands and does not build it, so the map has to exist before a
    // read starts. ReadThroughExtentMap calls GetExtentMap for that, and ReadUnixSectors refuses
    // to read without one.
    if (IsSectorExtentMap(m_extentMap))
        return LocateExtent(s, disk, flag);
    DWORD spc = SectorsPerCluster();
    ULONGLONG cluster = 0;
    int place = LocateExtent(s / spc, cluster, flag);
    if (place == MAP_DISK)
        disk = m_volume->ClusterToSector((DWORD)cluster) + s % spc;
    return place;
}

int CEntryReader::ReadThroughExtentMap(BYTE* buffer, ULONGLONG s, int n)
{
    auto lock = Lock();
    if (!m_volume || !m_record || !buffer || n <= 0)
        return 0;
    const BYTE* map = GetExtentMap();
    BYTE kind = GetExtentMapKind(map);
    // Flagged maps are looked up, not read.
    if (kind != EXTENT_MAP_CLUSTERS && kind != EXTENT_MAP_SECTORS)
        return 0;
    return ReadBatches(buffer, s, n, &CEntryReader::LocateExtentSector);
}

// Batched reads -----------------------------------------------------------------

int CEntryReader::ReadBatches(BYTE* buffer, ULONGLONG s, int n, SectorLocator locate)
{
    // The caller holds the lock, has checked its arguments and supplies room for n sectors. The
    // locator gives the place of one file sector at a time, and this loop joins neighbours into
    // single volume reads. The result counts sectors filled, zeroed holes included.
    const size_t ss = m_volume->m_sectorSize;
    int total = 0;
    while (total < n) {
        ULONGLONG disk = 0;
        DWORD flag = 0;
        int place = (this->*locate)(s + (ULONGLONG)total, disk, flag);
        if (place == MAP_BEYOND)
            break;
        if (place == MAP_HOLE) {
            memset(buffer + (size_t)total * ss, 0, ss);
            ++total;
            continue;
        }
        int batch = 1;
        // A batch grows while the next file sector is also the next on disk and has the same flag.
        // Ten adjacent clusters of 4 sectors thus cost one read of 40; a jump, a hole or the batch
        // limit starts a new one.
        while (batch < ENTRY_READ_BATCH_SECTORS && total + batch < n) {
            ULONGLONG next = 0;
            DWORD nextFlag = 0;
            if ((this->*locate)(s + (ULONGLONG)(total + batch), next, nextFlag) != MAP_DISK ||
                next != disk + (ULONGLONG)batch || nextFlag != flag)
                break;
            ++batch;
        }
        int got = m_volume->ReadSectors(buffer + (size_t)total * ss, disk, batch);
        if (got <= 0)
            break;
        total += got;
        // After a short read the loop stops, so the count always describes an unbroken stretch
        // from the start of the buffer.
        if (got < batch)
            break;
    }
    return total;
}

// Cluster lists ----------------------------------------------------------------

int CEntryReader::LocateListSector(ULONGLONG s, ULONGLONG& disk, DWORD& flag)
{
    DWORD spc = SectorsPerCluster();
    ULONGLONG k = s / spc;
    flag = 0;
    if (k >= m_listCount)
        return MAP_BEYOND;
    DWORD cluster = GetListCluster((DWORD)k);
    // A bad entry inside the list reads as zeros and still counts, which keeps the clusters after
    // it at their right offsets. Only running off the list ends the read.
    if (cluster == 0)
        return MAP_HOLE;
    disk = m_volume->ClusterToSector(cluster) + s % spc;
    return MAP_DISK;
}

int CEntryReader::ReadListSectors(BYTE* buffer, ULONGLONG s, int n)
{
    auto lock = Lock();
    if (!m_volume || !m_record || !buffer || n <= 0)
        return 0;
    // Clears all n sectors up front, so the part of the buffer past the end of the list is zero
    // although the returned count leaves it out.
    memset(buffer, 0, (size_t)n * m_volume->m_sectorSize);
    return ReadBatches(buffer, s, n, &CEntryReader::LocateListSector);
}

// The result is the number of sectors read, not of bytes. Offset 510 and count 5 with 512-byte
// sectors touch (510 + 5 + 511) / 512 = 2 sectors, and 2 is returned.
int CEntryReader::ReadListBytes(BYTE* buffer, ULONGLONG offset, DWORD count)
{
    auto lock = Lock();
    if (!m_volume || !m_record || !buffer || count == 0 || m_volume->m_sectorSize == 0)
        return 0;
    // Whole sectors into a block of our own, so the caller's buffer needs
    // only count bytes.
    DWORD ss = m_volume->m_sectorSize;
    DWORD skip = (DWORD)(offset % ss);
    ULONGLONG sectors = ((ULONGLONG)skip + count + ss - 1) / ss;
    // Keeps the block below 2 GiB, which also makes the cast of sectors to int exact.
    if (sectors > 0x7FFFFFFF / ss)
        return 0;
    std::vector<BYTE> block((size_t)sectors * ss);
    int got = ReadListSectors(block.data(), offset / ss, (int)sectors);
    // The first skip bytes belong to data before offset, so they are taken off what was read. One
    // sector read with skip 510 leaves 2 bytes to copy.
    size_t bytes = std::min<size_t>(count, got > 0 ? (size_t)got * ss - skip : 0);
    memcpy(buffer, block.data() + skip, bytes);
    return got;
}

// Writing ------------------------------------------------------------------------

int CEntryReader::WriteSectors(const BYTE* buffer, ULONGLONG s, int n)
{
    // Writes go into clusters the record already has; none are allocated, and the record's size is
    // not consulted. The result is the number of sectors written, which is less than n when the
    // clusters run out or the volume writes fewer.
    auto lock = Lock();
    if (!m_volume || !m_record || !buffer || n <= 0)
        return 0;
    const size_t ss = m_volume->m_sectorSize;
    if (m_route == ROUTE_FAT_ROOT) {
        // The fixed FAT root area has no clusters, so it is bounded by its entry count: 512
        // entries of 32 bytes fill 32 sectors of 512. A write is cut at that edge and never runs
        // into the data area behind it.
        ULONGLONG rootSectors = ss ? ((ULONGLONG)m_volume->m_rootEntries * 32 + ss - 1) / ss : 0;
        if (s >= rootSectors)
            return 0;
        n = (int)std::min<ULONGLONG>((ULONGLONG)n, rootSectors - s);
        return m_volume->WriteSectors(buffer, m_dataStart + s, n);
    }
    auto isData = [this](DWORD c) {
        return c != 0 && m_volume->IsValidChainValue(c) && !m_volume->IsEndOfChain(c);
    };
    DWORD spc = SectorsPerCluster();
    if (s / spc > 0xFFFFFFFFull)
        return 0;
    DWORD k = (DWORD)(s / spc);
    DWORD r = (DWORD)(s % spc);
    DWORD cluster = GetDiskCluster(k);
    if (!isData(cluster))
        return 0;
    ULONGLONG lastSector = m_volume->GetLastSector();
    int done = 0;
    while (done < n) {
        ULONGLONG disk = m_volume->ClusterToSector(cluster) + r;
        // r is non-zero only in the first cluster. With 4 sectors a cluster and s = 1, the first
        // piece has 3 sectors and later ones begin at a cluster's start.
        int batch = (int)std::min<ULONGLONG>(spc - r, (ULONGLONG)(n - done));
        ULONGLONG end = m_volume->ClusterToSector(cluster) + spc;
        // Adds following clusters while each begins exactly where the last one ended on disk. The
        // limit is tested before a cluster is added, so a batch can pass ENTRY_BATCH_SECTORS by up
        // to a cluster less one sector.
        while (batch < ENTRY_BATCH_SECTORS && done + batch < n) {
            DWORD next = GetDiskCluster(k + 1);
            ULONGLONG nextSector = isData(next) ? m_volume->ClusterToSector(next) : 0;
            if (nextSector == 0 || nextSector != end || nextSector > lastSector)
                break;
            batch += (int)std::min<ULONGLONG>(spc, (ULONGLONG)(n - done - batch));
            // k and cluster move along with the batch, so that the step after the write goes to
            // the first cluster not yet covered.
            ++k;
            cluster = next;
            end = nextSector + spc;
        }
        int wrote = m_volume->WriteSectors(buffer + (size_t)done * ss, disk, batch);
        if (wrote > 0)
            done += wrote;
        // A failed or short write ends the job here; a negative result is not added to the count.
        if (wrote < batch)
            return done;
        if (done < n) {
            ++k;
            r = 0;
            cluster = GetDiskCluster(k);
            if (!isData(cluster))
                return done;
        }
    }
    return n;
}
