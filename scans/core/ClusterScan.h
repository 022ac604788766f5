// The cluster scan over a chosen range, beyond what the folder tree reaches.
// By file system: on FAT every cluster is examined for a lost folder, whose
// whole tree is then walked from its outermost folder; on NTFS, UDF and ISO
// 9660 every sector is tested for a file record; on UNIX volumes every
// cluster is examined as an inode; on any other volume every sector is
// handed to the signature recognition. What is found stays in the
// document's lists. The walked-folder and known lists are sorted when the
// scan ends, whichever way it ends.
#pragma once

#include "scans/core/ScanProgress.h"

#include "platform/win32/Win32Types.h"

#include <memory>
#include <string>
#include <unordered_set>

class CCorvessaDoc;
class CDiskVolume;
class CFileRecord;

#define IDS_CLUSTER_LABEL_NTFS 51740
#define IDS_CLUSTER_LABEL_OTHER 51741
#define IDS_CLUSTER_LABEL2_NTFS 51742
#define IDS_CLUSTER_LABEL2_OTHER 51743
#define IDS_UNREADABLE_CLUSTER 51744
#define IDS_CLUSTER_READ_FAILED 51745
#define IDS_CLUSTER_SCAN_NOTHING 51746
#define IDS_IMAGE_SOURCE_TEXT 51712
#define IDS_CLUSTER_NO_MEMORY 51303

// One step of a scan as its dialog shows it.
struct CClusterScanStep {
    // Percent of the range done; -1 leaves the bar as it is.
    int percent = -1;
    // The position text (a cluster number).
    ULONGLONG shown = 0;
    // The position and bounds the times are computed from.
    ULONGLONG position = 0;
    ULONGLONG first = 0;
    ULONGLONG last = 0;
};

class IClusterScanHost : public IScanHost {
public:
    void ShowPosition(ULONGLONG) override {}
    // The bar, the position text and the times.
    virtual void ShowStep(const CClusterScanStep& step) = 0;
    // The two counters: folders seen (or finds) and folders walked (or
    // records found).
    virtual void ShowCounters(ULONGLONG first, ULONGLONG second) = 0;
    // A line of the list box, the caret moved to it.
    virtual void AddListLine(const std::string& line) = 0;
    // The Yes/No question about a cluster that could not be examined; true
    // for Yes.
    virtual bool AskGoOn(ULONGLONG cluster) = 0;
    // A read that failed ended the scan.
    virtual void ShowReadFailure(ULONGLONG cluster) = 0;
};

enum class ClusterScanKind { LostFolders, Records, Inodes, Signatures };

// The scan the file-system code is served by.
ClusterScanKind ChooseClusterScan(WORD fsCode);

// The document's skip ranges applied to cluster: each range, in order, that
// holds it moves it past its end. Never less than cluster.
ULONGLONG ApplySkipRanges(const CCorvessaDoc& doc, ULONGLONG cluster);

// The sector after the last one of cluster last (the end of a sector-wise
// scan of a cluster range).
ULONGLONG EndSectorOfClusters(const CDiskVolume& volume, ULONGLONG last);

// The sector-wise scans' buffer: reads of up to 129 sectors of which a
// window of 128 is examined, the sector at the window index being the data
// of the current position.
class CSectorWindow {
public:
    // False when the memory cannot be had.
    bool Allocate(const CDiskVolume& volume);
    // Zeroes the read's part and reads count (at most 129) sectors at sector;
    // false when fewer came back.
    bool Read(CDiskVolume& volume, ULONGLONG sector, ULONGLONG count);
    const BYTE* At(int index) const { return m_buffer.get() + (size_t)index * m_sectorSize; }
    // Zeroes the current read's part (no further finds in this window).
    void ZeroRead();
    int m_index = 0;
    void Advance() { m_index = (m_index + 1) % 128; }

private:
    std::unique_ptr<BYTE[]> m_buffer;
    size_t m_sectorSize = 0;
};

// A sector-wise scan at sector s of cluster: when a skip range holds the
// cluster, s moves to the first sector after it (end past 32-bit clusters),
// cluster with it, and the window starts again. False when s reached end.
bool SkipRangesAtSector(const CCorvessaDoc& doc, const CDiskVolume& volume, ULONGLONG end, ULONGLONG& s,
                        ULONGLONG& cluster, CSectorWindow& window);

// A sector-wise scan's step at sector s of cluster, shown and pumped once
// per cluster (lastShown keeps the cluster last shown).
void ShowSectorStep(IClusterScanHost& host, ULONGLONG& lastShown, ULONGLONG cluster, ULONGLONG s,
                    ULONGLONG firstSector, ULONGLONG end);

// True when data (a sector of size bytes) starts a "FILE" record that is
// not a directory's.
bool IsFileRecordOfFile(const BYTE* data, size_t size);

// What the scan dialog empties when it opens: the found lists of every
// file type and the file-type folders.
void PrepareClusterScan(CCorvessaDoc& doc);

class CClusterScan {
public:
    // A descent whose path would pass this many characters is refused.
    static constexpr size_t kPathLimit = 1000;
    // Sectors of the sector-wise scans' buffer, of one read, of a window.
    static constexpr int kBufferSectors = 138;
    static constexpr int kReadSectors = 129;
    static constexpr int kWindowSectors = 128;
    // Sectors the inode scan reads ahead on volumes of small clusters.
    static constexpr int kInodeSectors = 32;

    // first and last: clusters (sectors for the signature scan), both included.
    CClusterScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last);

    // Characters of a list line (the list box's width).
    void SetPathWidth(int width) { m_pathWidth = width > 0 ? width : 1; }

    // The scan of the volume's file system; IDOK at the end of the range,
    // IDCANCEL on a stop, a No, a failed read or nothing to run.
    int Run();
    int Run(ClusterScanKind kind);

    ULONGLONG Seen() const { return m_seen; }
    ULONGLONG Trees() const { return m_trees; }
    ULONGLONG Walked() const { return m_walked; }
    ULONGLONG Files() const { return m_files; }
    // Records found by the record scan, finds of the signature scan.
    ULONGLONG Finds() const { return m_finds; }

private:
    int RunLostFolders();
    int RunRecords();
    int RunInodes();
    int RunSignatures();
    void WalkTree(const CFileRecord& found);
    bool WalkFolder(const CFileRecord& folder);
    // The question after a failed examination; true to go on.
    bool GoOnAfterFailure(ULONGLONG cluster);
    // One step shown and one message passed on; true when asked to stop.
    bool StepAndTest(const CClusterScanStep& step);
    void ShowCounters();

    CCorvessaDoc& m_doc;
    IClusterScanHost& m_host;
    CDiskVolume* m_volume;
    ULONGLONG m_first;
    ULONGLONG m_last;
    int m_pathWidth = 50;
    std::string m_path;
    // Outermost folders of the trees met so far (the lost items' locations).
    std::unordered_set<ULONGLONG> m_treeRoots;
    ULONGLONG m_seen = 0;
    ULONGLONG m_trees = 0;
    ULONGLONG m_walked = 0;
    ULONGLONG m_files = 0;
    ULONGLONG m_finds = 0;
};
