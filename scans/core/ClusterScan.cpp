/*
 * Scans a range of clusters in the way chosen for the volume's file system, and carries out the
 * scan for lost folders itself. That scan goes through the range in ascending order; a newly found
 * folder leads to the outermost folder of its tree, and the tree is then walked depth first. The
 * document's lists take the results and also tell which clusters are already dealt with, so the
 * outer loop and the walk both consult them. The free functions choose the scan, jump skip ranges,
 * convert bounds and report progress.
 */
#include "scans/core/ClusterScan.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"
#include "scans/core/ClusterRangeWalk.h"

#include <cstring>

namespace {

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

} // namespace

ClusterScanKind ChooseClusterScan(WORD fsCode)
{
    switch (fsCode) {
    case FS_FAT:
    case FS_FAT32:
        return ClusterScanKind::LostFolders;
    case FS_NTFS:
    case FS_UDF:
    case FS_CDFS:
        return ClusterScanKind::Records;
    case 7:
    case 8:
    case 9:
        return ClusterScanKind::Inodes;
    default:
        return ClusterScanKind::Signatures;
    }
}

ULONGLONG ApplySkipRanges(const CCorvessaDoc& doc, ULONGLONG cluster)
{
    // Each range sees the cluster as the ranges before it left it: with 10-19 and then 20-29,
    // cluster 12 becomes 20 and then 30. A range ending at the highest 64-bit number is passed
    // over, since adding 1 would wrap to 0.
    for (const CCorvessaDoc::SkipRange& range : doc.m_skipRanges)
        if (cluster >= range.first && cluster <= range.last && range.last != ~0ull)
            cluster = range.last + 1;
    return cluster;
}

ULONGLONG EndSectorOfClusters(const CDiskVolume& volume, ULONGLONG last)
{
    // ClusterToSector is given 32 bits, so 0xFFFFFFFE is the highest cluster whose successor can
    // be converted. From there on, the end is the start of cluster 0xFFFFFFFF plus one cluster's
    // sectors, a count of 0 being taken as 1.
    if (last < 0xFFFFFFFFull)
        return volume.ClusterToSector((DWORD)(last + 1));
    WORD fs = volume.m_fsCode;
    ULONGLONG perCluster = fs == FS_UDF || fs == FS_CDFS ? 1 : (volume.m_sectorsPerCluster ? volume.m_sectorsPerCluster : 1);
    return volume.ClusterToSector(0xFFFFFFFFu) + perCluster;
}

bool SkipRangesAtSector(const CCorvessaDoc& doc, const CDiskVolume& volume, ULONGLONG end, ULONGLONG& s,
                        ULONGLONG& cluster, CSectorWindow& window)
{
    const ULONGLONG moved = ApplySkipRanges(doc, cluster);
    if (moved == cluster)
        return true;
    const ULONGLONG to = moved <= 0xFFFFFFFFull ? volume.ClusterToSector((DWORD)moved) : end;
    // The position only moves forward: a target at or before s changes nothing. After a jump the
    // window index returns to 0, because the buffered sectors belong to the old position.
    if (to > s) {
        s = to;
        window.m_index = 0;
        cluster = moved;
        if (s >= end)
            return false;
    }
    return true;
}

void ShowSectorStep(IClusterScanHost& host, ULONGLONG& lastShown, ULONGLONG cluster, ULONGLONG s,
                    ULONGLONG firstSector, ULONGLONG end)
{
    if (cluster == lastShown)
        return;
    lastShown = cluster;
    CClusterScanStep step;
    step.percent = ScanPercent(s, firstSector, end);
    step.shown = cluster;
    step.position = s;
    step.first = firstSector;
    step.last = end;
    host.ShowStep(step);
    host.Pump();
}

void PrepareClusterScan(CCorvessaDoc& doc)
{
    doc.GetFileTypes().ClearFoundLists();
    doc.m_fileTypeFolders.RemoveAll();
}

CClusterScan::CClusterScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last)
    : m_doc(doc), m_host(host), m_volume(doc.m_volume), m_first(first), m_last(last)
{
}

int CClusterScan::Run()
{
    if (!m_volume)
        return IDCANCEL;
    return Run(ChooseClusterScan(m_volume->m_fsCode));
}

int CClusterScan::Run(ClusterScanKind kind)
{
    // Starting over lets one scan object be run again; an empty range leaves the counters at 0.
    m_seen = m_trees = m_walked = m_files = m_finds = 0;
    if (!m_volume || m_first > m_last)
        return IDCANCEL;
    switch (kind) {
    case ClusterScanKind::LostFolders:
        return RunLostFolders();
    case ClusterScanKind::Records:
        return RunRecords();
    case ClusterScanKind::Inodes:
        return RunInodes();
    default:
        return RunSignatures();
    }
}

void CClusterScan::ShowCounters()
{
    m_host.ShowCounters(m_seen, m_walked);
}

bool CClusterScan::GoOnAfterFailure(ULONGLONG cluster)
{
    return m_host.AskGoOn(cluster);
}

bool CClusterScan::StepAndTest(const CClusterScanStep& step)
{
    // Messages are pumped before the question, so a stop pressed meanwhile is seen at this step.
    m_host.ShowStep(step);
    m_host.Pump();
    return m_host.IsCancelRequested();
}

int CClusterScan::RunLostFolders()
{
    ReadAheadRelease release{m_volume};
    // Membership by hash set while the scan appends; sorted on every way out.
    CLocationListWalk lists{&m_doc.m_scanClusters, &m_doc.m_visitedFolderClusters};
    m_treeRoots.clear();
    // Trees already listed before the scan count as met, so WalkTree neither lists nor walks them
    // again.
    for (int i = 0; i < m_doc.m_lostItems.GetCount(); ++i)
        m_treeRoots.insert(m_doc.m_lostItems.GetAt(i)->m_location);
    const ULONGLONG volumeLast = m_volume->GetLastClusterNumber();
    for (ULONGLONG current = m_first; current <= m_last; ++current) {
        const int before = m_doc.m_foundFolders.GetCount();
        current = ApplySkipRanges(m_doc, current);
        if (current > volumeLast)
            break;
        if (m_doc.m_skipBadClusterMarks && m_volume->IsBadClusterMark((DWORD)current))
            continue;
        if (m_doc.m_visitedFolderClusters.Contains(current)) {
            ++m_seen;
            ShowCounters();
            continue;
        }
        // If a folder at 50 holds one at 80, walking the first puts 80 in this list before the
        // loop gets there, and WalkFolder has already counted it.
        if (m_doc.m_scanClusters.Contains(current))
            continue;
        if (!m_doc.ExamineCluster((DWORD)current, (DWORD)(current >> 32)) && !GoOnAfterFailure(current))
            return IDCANCEL;
        if (m_doc.m_foundFolders.GetCount() > before)
            WalkTree(*m_doc.m_foundFolders.GetAt(m_doc.m_foundFolders.GetCount() - 1));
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

void CClusterScan::WalkTree(const CFileRecord& found)
{
    // The location is cut to 32 bits below, where a larger one would name another cluster.
    if (found.m_location > 0xFFFFFFFFull)
        return;
    CFileRecord outermost;
    if (!m_doc.m_engine.GetOutermostFolder((DWORD)found.m_location, outermost))
        return;
    // A tree met before (its outermost folder already a lost item) is not
    // walked again; the nameless folder the examination has just put in the
    // lost items is that tree's root and is walked once.
    if (!m_treeRoots.insert(outermost.m_location).second)
        return;
    ++m_trees;
    bool listed = false;
    const int count = m_doc.m_lostItems.GetCount();
    if (count > 0 && m_doc.m_lostItems.GetAt(count - 1)->m_location == outermost.m_location &&
        found.m_location == outermost.m_location)
        listed = true;
    if (!listed)
        m_doc.m_lostItems.Add(outermost);
    m_path.clear();
    WalkFolder(outermost);
}

bool CClusterScan::WalkFolder(const CFileRecord& folder)
{
    std::string name;
    if (const char* shown = m_doc.GetDisplayName(&folder))
        name = shown;
    // The 1 is for the backslash: after 990 characters a name of 9 still fits, one of 10 does not.
    // Each level adds at least that backslash, so the limit also bounds the recursion depth.
    if (m_path.size() + name.size() + 1 > kPathLimit)
        return true;
    if (m_doc.m_visitedFolderClusters.Contains(folder.m_location) || m_doc.m_scanClusters.Contains(folder.m_location))
        return true;
    if (folder.m_location > 0xFFFFFFFFull)
        return true;
    CFileRecordList entries;
    if (!m_doc.m_engine.ListFolderInto((DWORD)folder.m_location, entries))
        return true;
    // Entered before the descent, so an entry that points back at this folder or at one above it
    // is refused by the test at the top.
    m_doc.m_scanClusters.Add(folder.m_location);
    const size_t cut = m_path.size();
    std::string line = m_path + name;
    m_path = line + "\\";
    CString shown(line.c_str());
    ShortenPathForDisplay(shown, m_pathWidth, true);
    m_host.AddListLine((const char*)shown);
    ++m_seen;
    ++m_walked;
    ShowCounters();
    entries.Sort(0, 1, &m_doc);
    for (int i = 0; i < entries.GetCount(); ++i)
        if (!entries.GetAt(i)->IsDirectory())
            ++m_files;
    bool result = true;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const CFileRecord* entry = entries.GetAt(i);
        if (!entry->IsDirectory() || IsDotName(entry->GetName()))
            continue;
        m_host.Pump();
        // False comes back only for a stop; a refused or unreadable folder returns true, and its
        // siblings are still walked.
        if (m_host.IsCancelRequested() || !WalkFolder(*entry)) {
            result = false;
            break;
        }
    }
    // Gives the caller its own path back, after a stop as well.
    m_path.resize(cut);
    return result;
}
