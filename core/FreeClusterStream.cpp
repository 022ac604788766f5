/*
 * Hands out the free clusters of a volume as one forward-only sequence of bytes. The constructor
 * finds the first free cluster; each ReadRaw then reads from the current run of free clusters and
 * moves the position, a cluster plus a sector within it, past what was read. A request that
 * reaches the end of a run is cut short there, and the next call goes on in the next run. A result
 * of 0 stands alike for the end, a failed read and a request below one sector.
 */
#include "core/FreeClusterStream.h"

#include "core/DiskVolume.h"

#include <algorithm>

CFreeClusterStream::CFreeClusterStream(CDiskVolume* volume) : m_volume(volume)
{
    if (!m_volume)
        return;
    m_lastCluster = m_volume->GetLastClusterNumber();
    DWORD first = m_volume->GetFirstClusterNumber();
    if (first > m_lastCluster)
        m_cluster = m_lastCluster + 1;
    else if (m_volume->IsClusterUnused(0, first))
        m_cluster = first;
    else
        m_cluster = NextFreeAfter(first);
}

DWORD CFreeClusterStream::NextFreeAfter(DWORD k) const
{
    if (k >= m_lastCluster)
        return m_lastCluster + 1;
    // The FAT searches go round the volume: a result not beyond k is none.
    DWORD next = m_volume->SeekFreeClusterForward(0, k);
    return next > k && next <= m_lastCluster ? next : m_lastCluster + 1;
}

ULONGLONG CFreeClusterStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    // With a last cluster of 0xFFFFFFFF the end value, last cluster + 1, would wrap to 0 and could
    // not be told from a real position.
    if (!m_volume || m_lastCluster == 0xFFFFFFFF || m_cluster > m_lastCluster)
        return 0;
    DWORD sectorSize = m_volume->m_sectorSize;
    DWORD perCluster = m_volume->m_sectorsPerCluster;
    ULONGLONG clusterBytes = (ULONGLONG)sectorSize * perCluster;
    if (clusterBytes == 0 || count < sectorSize)
        return 0;
    // The run of free clusters ends before the next used one (looked up
    // once per run).
    if (m_runEnd <= m_cluster) {
        DWORD used = m_volume->SeekUsedClusterForward(0, m_cluster);
        m_runEnd = used > m_cluster && used <= m_lastCluster ? used : (ULONGLONG)m_lastCluster + 1;
    }
    ULONGLONG runEnd = m_runEnd;

    int sectors;
    int got;
    if (m_sectorInCluster == 0 && count >= clusterBytes) {
        // Whole clusters, as many as the request holds, within the run.
        ULONGLONG clusters = std::min<ULONGLONG>(count / clusterBytes, runEnd - m_cluster);
        // The sector count is passed on as an int, so the product must stay within 0x7FFFFFFF.
        clusters = std::min<ULONGLONG>(clusters, 0x7FFFFFFFull / perCluster);
        sectors = (int)(clusters * perCluster);
        got = m_volume->ReadClusterSectors(buffer, m_cluster, sectors);
    } else {
        // Part of one cluster, in whole sectors.
        ULONGLONG want = std::min<ULONGLONG>(count / sectorSize, perCluster - m_sectorInCluster);
        sectors = (int)want;
        got = m_volume->ReadSectors(buffer, m_volume->ClusterToSector(m_cluster) + m_sectorInCluster, sectors);
    }
    if (got <= 0)
        return 0;
    got = std::min(got, sectors);
    // A short read may stop inside a cluster: with 8 sectors a cluster, 19 sectors read from a
    // cluster's start move on 2 clusters and leave 3 sectors handed out.
    ULONGLONG position = (ULONGLONG)m_sectorInCluster + (ULONGLONG)got;
    ULONGLONG cluster = (ULONGLONG)m_cluster + position / perCluster;
    m_sectorInCluster = (DWORD)(position % perCluster);
    if (cluster >= runEnd) {
        // The cluster at runEnd is in use, so the search for the next run starts after it.
        m_cluster = runEnd > m_lastCluster ? m_lastCluster + 1 : NextFreeAfter((DWORD)runEnd);
        m_sectorInCluster = 0;
    } else {
        m_cluster = (DWORD)cluster;
    }
    return (ULONGLONG)got * sectorSize;
}
