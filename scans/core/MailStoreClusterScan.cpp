#include "scans/core/MailStoreClusterScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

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

CMailStoreClusterScan::CMailStoreClusterScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first,
                                             ULONGLONG last)
    : m_doc(doc), m_host(host), m_volume(doc.m_engine.GetVolume()), m_first(first), m_last(last)
{
}

int CMailStoreClusterScan::Run()
{
    m_finds = m_trees = 0;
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

int CMailStoreClusterScan::AddFoundFolderTree(const CFileRecord& record)
{
    CFileRecord outermost;
    if (record.m_location > 0xFFFFFFFFull ||
        !m_doc.m_engine.GetOutermostFolder((DWORD)record.m_location, outermost))
        return 1;
    for (int i = 0; i < m_doc.m_lostItems.GetCount(); ++i)
        if (m_doc.m_lostItems.GetAt(i)->m_location == outermost.m_location)
            return 1;
    ++m_trees;
    m_doc.m_lostItems.Add(outermost);
    m_doc.m_scanClusters.Sort();
    return 1;
}

int CMailStoreClusterScan::Recognise(ULONGLONG position, const BYTE* data)
{
    char name[kNameSize] = {0};
    if (m_doc.AddFoundMailStore((DWORD)position, (DWORD)(position >> 32), data, name, sizeof name) != 1)
        return 0;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)tolower(c); });
    if (lower.find(".alm") != std::string::npos)
        return 2;
    ++m_finds;
    m_host.AddListLine(name);
    return 1;
}

int CMailStoreClusterScan::RunClusters()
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
        Recognise(current, data);
        CClusterScanStep step;
        step.percent = m_last ? (int)(current * 100 / m_last) : -1;
        step.shown = step.position = current;
        step.first = m_first;
        step.last = m_last;
        m_host.ShowCounters(m_finds, 0);
        m_host.ShowStep(step);
        m_host.Pump();
        if (m_host.IsCancelRequested())
            return IDCANCEL;
    }
    return IDOK;
}

int CMailStoreClusterScan::RunSectors()
{
    CSectorWindow window;
    if (!window.Allocate(*m_volume)) {
        m_host.ShowMessage(IDS_CLUSTER_NO_MEMORY);
        return IDCANCEL;
    }
    const ULONGLONG firstSector = m_volume->ClusterToSector((DWORD)m_first);
    const ULONGLONG end = EndSectorOfClusters(*m_volume, m_last);
    const size_t sectorSize = m_volume->m_sectorSize;
    ULONGLONG lastShown = ~0ull;
    int result = IDOK;
    for (ULONGLONG s = firstSector; s < end;) {
        ULONGLONG cluster = m_volume->SectorToCluster(s);
        if (!SkipRangesAtSector(m_doc, *m_volume, end, s, cluster, window))
            break;
        // Known files' sectors are shown but not examined; other known
        // places are passed over.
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
            const BYTE* data = window.At(window.m_index);
            // The record test looks at the sector before a find clears the window.
            const bool fileRecord = !m_doc.m_skipLostFolders && IsFileRecordOfFile(data, sectorSize);
            if (Recognise(s, data) == 1)
                window.ZeroRead();
            m_host.ShowCounters(m_finds, 0);
            if (fileRecord && !m_doc.ExamineCluster((DWORD)s, (DWORD)(s >> 32)) && !m_host.AskGoOn(cluster)) {
                result = IDCANCEL;
                break;
            }
        }
        ShowSectorStep(m_host, lastShown, cluster, s, firstSector, end);
        if (m_host.IsCancelRequested()) {
            result = IDCANCEL;
            break;
        }
        // A sector shown only leaves a window not yet read unread.
        if (!(shownOnly && window.m_index == 0))
            window.Advance();
        ++s;
    }
    m_doc.m_tarHeaderSectors.RemoveAll();
    return result;
}
