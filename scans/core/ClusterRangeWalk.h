// The two walks the lost-file and the mail-store cluster scans share: FAT
// volumes cluster by cluster, sector-wise volumes sector by sector through
// a window. Each walk passes over what the document already knows, shows
// its steps and stops at a cancel; what a position means is the caller's.
#pragma once

#include "scans/core/ClusterScan.h"

#include <functional>

// Frees the volume's read-ahead buffer on every way out of a scan.
struct ReadAheadRelease {
    CDiskVolume* volume;
    ~ReadAheadRelease();
};

// The walk the volume's file system takes, the document's volume set to it:
// clusters() on FAT, sectors() on sector-wise volumes. IDCANCEL without a
// volume, for a range that ends before it starts, or on another volume.
int RunRangeWalk(CCorvessaDoc& doc, CDiskVolume* volume, ULONGLONG first, ULONGLONG last,
                 const std::function<int()>& clusters, const std::function<int()>& sectors);

// Every cluster of [first, last] that no skip range, bad-cluster mark (when
// the document skips them), walked folder or scanned cluster holds: its
// first sector read ahead and handed to examine, which returns false to end
// the walk; then the step shown and the host pumped. IDOK at the end of the
// range or of the volume; IDCANCEL on a failed read (shown), a false from
// examine or a cancel.
int WalkRangeClusters(CCorvessaDoc& doc, IClusterScanHost& host, CDiskVolume& volume, ULONGLONG first,
                      ULONGLONG last, const std::function<bool(ULONGLONG cluster, const BYTE* data)>& examine);

// Every sector of the clusters [first, last] past the skip ranges: known
// files' sectors are shown but not examined, other known sectors passed
// over; the rest read through the window and handed to examine (the sector
// at window.m_index), which returns false to end the walk. A step shown
// once per cluster. IDOK at the end; IDCANCEL without the memory for the
// window (shown), on a failed read (shown), a false from examine or a
// cancel. The document's TAR header sectors are emptied whichever way the
// walk ends once it has started.
int WalkRangeSectors(CCorvessaDoc& doc, IClusterScanHost& host, CDiskVolume& volume, ULONGLONG first,
                     ULONGLONG last,
                     const std::function<bool(ULONGLONG sector, ULONGLONG cluster, CSectorWindow& window)>& examine);
