// The cluster scan on volumes other than FAT: the file-record scan sector by
// sector (NTFS, UDF, ISO 9660), the inode scan by cluster (UNIX family) and
// the raw signature scan sector by sector (every other volume).
#include "scans/core/ClusterScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// The bit in a file record's flags that marks a directory.
const WORD kDirectoryFlag = 0x0002;
// Byte offset of the 16-bit little-endian flags in the record header.
const size_t kFlagsOffset = 22;
} // namespace

// True for an NTFS file record that is not a directory's, whether or not it is in use: flags
// 0x0000 and 0x0001 pass, 0x0003 does not. The size is tested first, so fewer than 24 bytes give
// false without being read.
bool IsFileRecordOfFile(const BYTE* data, size_t size)
{
    return size >= kFlagsOffset + 2 && memcmp(data, "FILE", 4) == 0 &&
           ((data[kFlagsOffset] | (data[kFlagsOffset + 1] << 8)) & kDirectoryFlag) == 0;
}

bool CSectorWindow::Allocate(const CDiskVolume& volume)
{
    // A volume that reports no sector size gets 512, so that the buffer is not empty.
    m_sectorSize = volume.m_sectorSize ? volume.m_sectorSize : 512;
    // Yields null when memory is short instead of throwing, which lets the callers show their
    // message and return IDCANCEL.
    m_buffer.reset(new (std::nothrow) BYTE[m_sectorSize * CClusterScan::kBufferSectors]);
    if (!m_buffer)
        return false;
    memset(m_buffer.get(), 0, m_sectorSize * CClusterScan::kBufferSectors);
    m_index = 0;
    return true;
}

bool CSectorWindow::Read(CDiskVolume& volume, ULONGLONG sector, ULONGLONG count)
{
    // The smaller value is taken in 64 bits and narrowed afterwards, so a very large count cannot
    // wrap. With 3 sectors left and a larger kReadSectors, n is 3 and the rest of the read area is
    // zeroed.
    int n = (int)std::min<ULONGLONG>(count, CClusterScan::kReadSectors);
    // What the read does not cover is zeroed; a read that came back short
    // ends the scan.
    if (n < CClusterScan::kReadSectors)
        memset(m_buffer.get() + (size_t)std::max(n, 0) * m_sectorSize, 0,
               m_sectorSize * (size_t)(CClusterScan::kReadSectors - std::max(n, 0)));
    // A count of 0 fails without touching the volume.
    return n > 0 && volume.ReadSectors(m_buffer.get(), sector, n) >= n;
}

// Clears the area a read fills; the buffer and m_index stay as they are.
void CSectorWindow::ZeroRead()
{
    memset(m_buffer.get(), 0, m_sectorSize * CClusterScan::kReadSectors);
}

int CClusterScan::RunRecords()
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
    // Differs from the real count, so the counters are shown at the first step even while both are
    // 0.
    ULONGLONG shownSeen = ~0ull;
    int result = IDOK;
    for (ULONGLONG s = firstSector; s < end;) {
        ULONGLONG cluster = m_volume->SectorToCluster(s);
        if (!SkipRangesAtSector(m_doc, *m_volume, end, s, cluster, window))
            break;
        // Known sectors are passed over without being read, but those of known or deleted files
        // still count as seen. The new count is shown with the next examined sector.
        if (m_doc.IsClusterKnown(s)) {
            if (m_doc.m_knownFileClusters.ContainsSorted(s) || m_doc.m_deletedFileClusters.ContainsSorted(s))
                ++m_seen;
            // Keeps the window in step with s; at index 0 nothing is loaded, and the next read
            // will start at the sector then reached.
            if (window.m_index != 0)
                window.Advance();
            ++s;
            continue;
        }
        if (window.m_index == 0 && !window.Read(*m_volume, s, end - s)) {
            m_host.ShowReadFailure(cluster);
            result = IDCANCEL;
            break;
        }
        const BYTE* data = window.At(window.m_index);
        // The signature test sees each sector that gets this far, file records included, and does
        // not depend on the record examination below.
        if (m_doc.m_addFilesFromClusters)
            m_doc.AddFoundFileAtSector(s, data);
        if (!m_doc.m_skipLostFolders && IsFileRecordOfFile(data, sectorSize)) {
            // ExamineCluster tells failure from success but not whether it found something, so the
            // list's length is compared. Going from 4 to 5 means one new record, at index 4.
            const int before = m_doc.m_foundMftFiles.GetCount();
            if (!m_doc.ExamineCluster((DWORD)s, (DWORD)(s >> 32)) && !GoOnAfterFailure(cluster)) {
                result = IDCANCEL;
                break;
            }
            const int count = m_doc.m_foundMftFiles.GetCount();
            if (count > before) {
                // Takes the length of the whole list, so records found before this scan are
                // included.
                m_finds = (ULONGLONG)count;
                const CFileRecord* last = m_doc.m_foundMftFiles.GetAt(count - 1);
                char line[1200];
                // A longer name is cut to fit the line, and a record without a name leaves the
                // part after the arrow empty.
                snprintf(line, sizeof line, "%llu => %s", (unsigned long long)cluster,
                         last && last->GetName() ? last->GetName() : "");
                m_host.AddListLine(line);
                ++m_seen;
            }
        }
        ShowSectorStep(m_host, lastShown, cluster, s, firstSector, end);
        // Redrawn only when the seen count has changed; a find raises it too, so new finds are
        // shown as well.
        if (m_seen != shownSeen) {
            shownSeen = m_seen;
            m_host.ShowCounters(m_seen, m_finds);
        }
        if (m_host.IsCancelRequested()) {
            result = IDCANCEL;
            break;
        }
        window.Advance();
        ++s;
    }
    // Both the normal end and each break of the loop pass through here.
    m_doc.m_tarHeaderSectors.RemoveAll();
    return result;
}

int CClusterScan::RunInodes()
{
    CLocationListWalk lists{&m_doc.m_claimedClusters};
    std::unique_ptr<BYTE[]> ahead(new (std::nothrow) BYTE[(size_t)kInodeSectors * m_volume->m_sectorSize]);
    if (!ahead) {
        m_host.ShowMessage(IDS_CLUSTER_NO_MEMORY);
        return IDCANCEL;
    }
    // Ends the scan at a failure: a lost link at once, else the question.
    auto goOn = [this](ULONGLONG cluster) {
        if (m_volume->m_status == VOLUME_LINK_LOST)
            return false;
        return GoOnAfterFailure(cluster);
    };
    const ULONGLONG volumeLast = m_volume->GetLastClusterNumber();
    for (ULONGLONG current = m_first; current <= m_last && current <= volumeLast; ++current) {
        const int before = m_doc.m_foundFolders.GetCount();
        if (m_doc.m_claimedClusters.Contains(current))
            continue;
        // On clusters of one or two sectors, a block of kInodeSectors is read at each multiple of
        // that number. Its bytes are not looked at here; what counts is whether the read came back
        // short, and goOn is asked only if it did.
        if (m_volume->m_sectorsPerCluster <= 2 && current % kInodeSectors == 0 &&
            m_volume->ReadClusterSectors(ahead.get(), (DWORD)current, kInodeSectors) < kInodeSectors &&
            !goOn(current))
            return IDCANCEL;
        // A failure here goes through the same question, so a lost link ends the scan without
        // asking.
        if (!m_doc.ExamineCluster((DWORD)current, (DWORD)(current >> 32)) && !goOn(current))
            return IDCANCEL;
        const int count = m_doc.m_foundFolders.GetCount();
        // As in the record scan, a longer list is the sign of a find; here it is the list of found
        // folders, whose last entry is named in the line.
        if (count > before) {
            m_finds = (ULONGLONG)count;
            m_host.ShowCounters(m_seen, m_finds);
            const char* name = m_doc.GetDisplayName(m_doc.m_foundFolders.GetAt(count - 1));
            char line[1200];
            snprintf(line, sizeof line, "%llu => %s", (unsigned long long)current, name ? name : "");
            m_host.AddListLine(line);
        }
        CClusterScanStep step;
        step.percent = ScanPercent(current, m_first, m_last);
        step.shown = step.position = current;
        step.first = m_first;
        step.last = m_last;
        if (StepAndTest(step))
            return IDCANCEL;
    }
    return IDOK;
}

// Here m_first and m_last are sector numbers counted from the start of the volume, not clusters;
// ToAbsoluteSector converts each one for reading. The loop itself consults neither the skip ranges
// nor the lists of known sectors.
int CClusterScan::RunSignatures()
{
    CSectorWindow window;
    if (!window.Allocate(*m_volume)) {
        m_host.ShowMessage(IDS_CLUSTER_NO_MEMORY);
        return IDCANCEL;
    }
    for (ULONGLONG s = m_first; s <= m_last; ++s) {
        const ULONGLONG at = m_volume->ToAbsoluteSector(s);
        // Both ends belong to the range, hence the 1: at sector 10 with last 12, three sectors
        // remain.
        if (window.m_index == 0 && !window.Read(*m_volume, at, m_last - s + 1)) {
            m_host.ShowReadFailure(s);
            return IDCANCEL;
        }
        // Named by the cluster the sector starts (every sector where a
        // cluster is one sector), so that a find is read back from where it lies.
        if (m_doc.AddFoundFileAtSector(at, window.At(window.m_index)) == 1) {
            ++m_finds;
            // Finds go into the first counter here, whereas the record and inode scans show theirs
            // in the second.
            m_host.ShowCounters(m_finds, 0);
        }
        CClusterScanStep step;
        step.percent = ScanPercent(s, m_first, m_last);
        step.shown = step.position = s;
        step.first = m_first;
        step.last = m_last;
        if (StepAndTest(step))
            return IDCANCEL;
        window.Advance();
        // Without this, a range that ends at the highest number would wrap s to 0 and start again.
        if (s == ~0ull)
            break;
    }
    return IDOK;
}
