#include "scans/core/ClusterFileScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/LocationList.h"

namespace {
struct ReadAheadRelease {
    CDiskVolume* volume;
    ~ReadAheadRelease()
    {
        if (volume)
            volume->FreeReadAhead();
    }
};
} // namespace

CClusterFileScan::CClusterFileScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last)
    : m_doc(doc), m_host(host), m_volume(doc.m_engine.GetVolume()), m_first(first), m_last(last)
{
}

int CClusterFileScan::Run()
{
    m_examined = 0;
    if (!m_volume || m_first > m_last)
        return IDCANCEL;
    m_doc.m_volume = m_volume;
    switch (ChooseClusterScan(m_volume->m_fsCode)) {
    case ClusterScanKind::LostFolders:
        return RunClusters();
    case ClusterScanKind::Records:
        return RunSectors();
    default:
        return IDCANCEL;
    }
}

int CClusterFileScan::RunClusters()
{
    ReadAheadRelease release{m_volume};
    CLocationListWalk lists{&m_doc.m_scanClusters, &m_doc.m_visitedFolderClusters};
    const ULONGLONG volumeLast = m_volume->GetLastClusterNumber();
    for (ULONGLONG current = m_first; current <= m_last; ++current) {
        current = ApplySkipRanges(m_doc, current);
        if (current > volumeLast)
            break;
        if (m_doc.m_skipBadClusterMarks && m_volume->IsBadClusterMark((DWORD)current))
            continue;
        if (m_doc.m_visitedFolderClusters.Contains(current) || m_doc.m_scanClusters.Contains(current))
            continue;
        int got = 0;
        const BYTE* data = m_volume->GetReadAheadSectors(m_volume->ClusterToSector((DWORD)current), got, 1);
        if (!data || got < 1) {
            m_host.ShowReadFailure(current);
            return IDCANCEL;
        }
        ++m_examined;
        if (!m_doc.ExamineCluster((DWORD)current, (DWORD)(current >> 32)) && !m_host.AskGoOn(current))
            return IDCANCEL;
        CClusterScanStep step;
        step.percent = m_last ? (int)(current * 100 / m_last) : -1;
        step.shown = step.position = current;
        step.first = m_first;
        step.last = m_last;
        m_host.ShowCounters(0, 0);
        m_host.ShowStep(step);
        m_host.Pump();
        if (m_host.IsCancelRequested())
            return IDCANCEL;
    }
    return IDOK;
}

int CClusterFileScan::RunSectors()
{
    CSectorWindow window;
    if (!window.Allocate(*m_volume)) {
        m_host.ShowMessage(IDS_CLUSTER_NO_MEMORY);
        return IDCANCEL;
    }
    const ULONGLONG firstSector = m_volume->ClusterToSector((DWORD)m_first);
    const ULONGLONG end = EndSectorOfClusters(*m_volume, m_last);
    ULONGLONG lastShown = ~0ull;
    int result = IDOK;
    for (ULONGLONG s = firstSector; s < end;) {
        ULONGLONG cluster = m_volume->SectorToCluster(s);
        if (!SkipRangesAtSector(m_doc, *m_volume, end, s, cluster, window))
            break;
        const bool shownOnly = m_doc.m_knownFileClusters.ContainsSorted(s) || m_doc.m_deletedFileClusters.ContainsSorted(s);
        if (!shownOnly && m_doc.IsClusterKnown(s)) {
            if (window.m_index != 0)
                window.Advance();
            ++s;
            continue;
        }
        if (!shownOnly) {
            if (window.m_index == 0 && !window.Read(*m_volume, s, end - s)) {
                m_host.ShowReadFailure(cluster);
                result = IDCANCEL;
                break;
            }
            // Examined once, a file record as any other sector.
            ++m_examined;
            if (!m_doc.ExamineCluster((DWORD)s, (DWORD)(s >> 32)) && !m_host.AskGoOn(cluster)) {
                result = IDCANCEL;
                break;
            }
            m_host.ShowCounters(0, 0);
        }
        ShowSectorStep(m_host, lastShown, cluster, s, firstSector, end);
        if (m_host.IsCancelRequested()) {
            result = IDCANCEL;
            break;
        }
        if (!(shownOnly && window.m_index == 0))
            window.Advance();
        ++s;
    }
    m_doc.m_tarHeaderSectors.RemoveAll();
    return result;
}
