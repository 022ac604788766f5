#include "scans/core/FolderTreeWalk.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "unixfs/UnixVolume.h"

#include <cstring>
#include <memory>

namespace {

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// Volumes whose data start is taken from the file's first disk cluster.
bool TakesFirstCluster(WORD fsCode)
{
    return fsCode == UNIX_FS_EXT2 || fsCode == UNIX_FS_EXT2 + 1;
}

} // namespace

bool AskLongPathQuestion(const std::string& path)
{
    std::string format = LoadStringText(IDS_FOLDER_PATH_TOO_LONG);
    std::string text;
    size_t at = format.find("%s");
    if (at == std::string::npos)
        text = path + "\n" + format;
    else
        text = format.substr(0, at) + path + format.substr(at + 2);
    return PromptMessage(IDS_FOLDER_PATH_TOO_LONG, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

CFolderTreeWalk::CFolderTreeWalk(CCorvessaDoc& doc, IFolderWalkHost& host, FolderWalkKind kind)
    : m_doc(doc), m_host(host), m_kind(kind)
{
}

int CFolderTreeWalk::Run(const std::string& startPath)
{
    m_counts = CFolderWalkCounts();
    m_path = startPath;
    CLocationListWalk lists{&m_doc.m_visitedFolderClusters, &m_doc.m_knownFileClusters, &m_doc.m_knownFileRecords,
                            m_kind == FolderWalkKind::Walk ? &m_doc.m_claimedClusters : nullptr};
    if (!m_doc.m_volume)
        return IDCANCEL;
    return WalkList(m_doc.m_rootEntries) ? IDOK : IDCANCEL;
}

bool CFolderTreeWalk::PumpAndTest()
{
    m_host.Pump();
    return m_host.IsCancelRequested();
}

void CFolderTreeWalk::CollectIndexDat(CFileRecord& entry, bool deleted)
{
    CDiskVolume& volume = *m_doc.m_volume;
    if (deleted) {
        m_doc.m_deletedIndexDatFiles.Add(entry);
        ++m_counts.indexDatDeleted;
    } else {
        m_doc.m_indexDatFiles.Add(entry);
        ++m_counts.indexDatLive;
        volume.MarkEntryRunsInFat(entry);
        if (volume.m_fsCode != FS_NTFS)
            m_host.AddListLine(entry.GetName() ? entry.GetName() : "");
    }
    m_doc.m_knownFileClusters.Add(volume.m_fsCode == FS_NTFS ? volume.ToAbsoluteSector(entry.m_location)
                                                             : entry.m_location);
}

bool CFolderTreeWalk::WalkFile(CFileRecord& entry)
{
    CDiskVolume& volume = *m_doc.m_volume;
    const bool deleted = m_doc.IsEntryDeleted(&entry) != FALSE;
    if (m_kind == FolderWalkKind::IndexDat) {
        if (IsIndexDatFile(&entry))
            CollectIndexDat(entry, deleted);
        ++m_counts.checked;
        m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
        m_host.ShowCounts(m_counts);
        return !PumpAndTest();
    }
    if (deleted) {
        m_doc.m_deletedFiles.Add(entry);
        ++m_counts.deletedFiles;
    } else {
        if (m_kind == FolderWalkKind::Walk)
            volume.MarkEntryRunsInFat(entry);
        ++m_counts.liveFiles;
    }
    m_doc.m_knownFileClusters.Add(entry.m_location);
    m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
    if (m_kind == FolderWalkKind::Walk) {
        ULONGLONG start = entry.m_dataStart;
        if (TakesFirstCluster(volume.m_fsCode))
            start = m_doc.m_engine.GetEntryFirstCluster(entry);
        if (start != 0)
            m_doc.m_claimedClusters.Add(start);
    }
    m_host.ShowCounts(m_counts);
    return !PumpAndTest();
}

bool CFolderTreeWalk::IsSkippedFolder(const CFileRecord& entry) const
{
    if (IsDotName(entry.GetName()))
        return true;
    if (m_kind == FolderWalkKind::Walk)
        return false;
    const bool ntfs = m_doc.m_volume->m_fsCode == FS_NTFS;
    if (entry.m_parentLocation == RECORD_NO_PARENT && !(m_kind == FolderWalkKind::IndexDat && ntfs))
        return true;
    DWORD cluster = m_doc.m_volume->GetEntryLocationCluster(entry);
    return cluster == 0 || m_doc.m_volume->IsRootCluster(cluster);
}

bool CFolderTreeWalk::WalkFolder(CFileRecord& entry)
{
    CDiskVolume& volume = *m_doc.m_volume;
    const bool deleted = m_doc.IsEntryDeleted(&entry) != FALSE;
    if (m_kind == FolderWalkKind::Scan && deleted) {
        // Counted before any other test, even when it cannot be listed.
        m_doc.m_deletedFolders.Add(entry);
        ++m_counts.deletedFolders;
    }
    if (m_doc.m_visitedFolderClusters.Contains(entry.m_location))
        return true;
    std::string child = m_path;
    if (!EndsWithBackslash(child.c_str()))
        child += '\\';
    const char* name = m_doc.GetDisplayName(&entry);
    child += name ? name : "";
    if (child.size() >= kLongPath)
        return m_host.AskPassOverLongPath(child);
    std::unique_ptr<CFileRecordList> folder(m_doc.m_engine.ListEntryFolder(entry));
    if (!folder)
        return true;
    m_doc.m_visitedFolderClusters.Add(entry.m_location);
    m_doc.m_knownFileRecords.Add(entry.m_recordNumber);
    if (!deleted) {
        if (m_kind == FolderWalkKind::Walk)
            volume.MarkEntryRunsInFat(entry);
        ++m_counts.liveFolders;
    } else if (m_kind != FolderWalkKind::Scan && folder->GetCount() > 0) {
        m_doc.m_deletedFolders.Add(entry);
        ++m_counts.deletedFolders;
    }
    const size_t cut = m_path.size();
    m_path = child;
    m_host.ShowFolder(m_path);
    m_host.ShowCounts(m_counts);
    if (PumpAndTest())
        return false;
    if (!WalkList(*folder))
        return false;
    m_path.resize(cut);
    return true;
}

bool CFolderTreeWalk::WalkList(CFileRecordList& list)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        CFileRecord* entry = list.GetAt(i);
        if (entry && !entry->IsDirectory() && !WalkFile(*entry))
            return false;
    }
    for (int i = 0; i < list.GetCount(); ++i) {
        CFileRecord* entry = list.GetAt(i);
        if (!entry || !entry->IsDirectory() || IsSkippedFolder(*entry))
            continue;
        if (!WalkFolder(*entry))
            return false;
    }
    return true;
}
