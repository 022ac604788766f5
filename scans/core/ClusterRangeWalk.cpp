/*
 * Carries a scan over a range of clusters while the caller's examine function decides what each
 * position means. RunRangeWalk sets the document's volume and picks one of two callbacks by file
 * system; those callbacks are expected to call WalkRangeClusters or WalkRangeSectors. Both walks
 * consult the document's lists before reading, so positions already accounted for cost no read,
 * and both report to the host after an examination and then test for a cancel.
 */
#include "scans/core/ClusterRangeWalk.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/LocationList.h"

ReadAheadRelease::~ReadAheadRelease()
{
    if (volume)
        volume->FreeReadAhead();
}

int RunRangeWalk(CCorvessaDoc& doc, CDiskVolume* volume, ULONGLONG first, ULONGLONG last,
                 const std::function<int()>& clusters, const std::function<int()>& sectors)
{
    if (!volume || first > last)
        return IDCANCEL;
    doc.m_volume = volume;
    switch (ChooseClusterScan(volume->m_fsCode)) {
    case ClusterScanKind::LostFolders:
        return clusters();
    case ClusterScanKind::Records:
        return sectors();
    default:
        return IDCANCEL;
    }
}

int WalkRangeClusters(CCorvessaDoc& doc, IClusterScanHost& host, CDiskVolume& volume, ULONGLONG first,
                      ULONGLONG last, const std::function<bool(ULONGLONG cluster, const BYTE* data)>& examine)
{
    // Declared first, so the read-ahead buffer is freed on each return below, after the list walk
    // declared next has ended.
    ReadAheadRelease release{&volume};
    CLocationListWalk lists{&doc.m_scanClusters, &doc.m_visitedFolderClusters};
    const ULONGLONG volumeLast = volume.GetLastClusterNumber();
    for (ULONGLONG current = first; current <= last; ++current) {
        current = ApplySkipRanges(doc, current);
        if (current > volumeLast)
            break;
        if (doc.m_skipBadClusterMarks && volume.IsBadClusterMark((DWORD)current))
            continue;
        if (doc.m_visitedFolderClusters.Contains(current) || doc.m_scanClusters.Contains(current))
            continue;
        int got = 0;
        const BYTE* data = volume.GetReadAheadSectors(volume.ClusterToSector((DWORD)current), got, 1);
        if (!data || got < 1) {
            host.ShowReadFailure(current);
            return IDCANCEL;
        }
        if (!examine(current, data))
            return IDCANCEL;
        CClusterScanStep step;
        // Measured from cluster 0, not from the start of the range: cluster 50 with last 200 gives
        // 25. A last of 0 gives -1, which avoids a division by zero.
        step.percent = last ? (int)(current * 100 / last) : -1;
        step.shown = step.position = current;
        step.first = first;
        step.last = last;
        host.ShowStep(step);
        host.Pump();
        if (host.IsCancelRequested())
            return IDCANCEL;
    }
    return IDOK;
}

int WalkRangeSectors(CCorvessaDoc& doc, IClusterScanHost& host, CDiskVolume& volume, ULONGLONG first,
                     ULONGLONG last,
                     const std::function<bool(ULONGLONG sector, ULONGLONG cluster, CSectorWindow& window)>& examine)
{
    CSectorWindow window;
    if (!window.Allocate(volume)) {
        host.ShowMessage(IDS_CLUSTER_NO_MEMORY);
        return IDCANCEL;
    }
    const ULONGLONG firstSector = volume.ClusterToSector((DWORD)first);
    const ULONGLONG end = EndSectorOfClusters(volume, last);
    // Differs from any real cluster number, so the first cluster is shown even if it is 0.
    ULONGLONG lastShown = ~0ull;
    int result = IDOK;
    // The header has no increment because a skip range can move s, and each path through the body
    // steps it itself.
    for (ULONGLONG s = firstSector; s < end;) {
        ULONGLONG cluster = volume.SectorToCluster(s);
        if (!SkipRangesAtSector(doc, volume, end, s, cluster, window))
            break;
        // Worked out before the general test, since a file's sector that is also known must still
        // reach ShowSectorStep.
        const bool shownOnly = doc.m_knownFileClusters.ContainsSorted(s) || doc.m_deletedFileClusters.ContainsSorted(s);
        if (!shownOnly && doc.IsClusterKnown(s)) {
            // Index 0 means that nothing is read yet and the next examined sector will start a
            // read at itself. At any other index the window has to step along with s, or its bytes
            // would belong to an earlier sector.
            if (window.m_index != 0)
                window.Advance();
            ++s;
            continue;
        }
        if (!shownOnly) {
            // The count is what remains of the range, so the window does not read past its last
            // cluster.
            if (window.m_index == 0 && !window.Read(volume, s, end - s)) {
                host.ShowReadFailure(cluster);
                result = IDCANCEL;
                break;
            }
            if (!examine(s, cluster, window)) {
                result = IDCANCEL;
                break;
            }
        }
        ShowSectorStep(host, lastShown, cluster, s, firstSector, end);
        if (host.IsCancelRequested()) {
            result = IDCANCEL;
            break;
        }
        // A sector shown only leaves a window not yet read unread.
        if (!(shownOnly && window.m_index == 0))
            window.Advance();
        ++s;
    }
    // Every break above arrives here too; only the return for lack of memory comes earlier.
    doc.m_tarHeaderSectors.RemoveAll();
    return result;
}
