/*
 * Writes one section of a backup file per run: a header, boot data in the first section, the
 * entries folder by folder, and a folder index whose offset is then patched into the header. A new
 * file gets full folder listings; an existing one gets only the differences from what it already
 * holds. Run prepares the file and the volume, WriteBackupSection lays out the section, and
 * WriteFolderTree fills it and counts the folder records that decide whether it is kept. The steps
 * share one file position, so a step that moves it has to put it back.
 */
#include "engine/BackupWriter.h"

#include "core/BackupFile.h"
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/ExtentMap.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_map>

namespace {
const UINT IDS_CANNOT_CREATE = 51224;
const UINT IDS_DISK_FULL = 51244;
const UINT IDS_WRITING_HEADER = 51307;
const UINT IDS_WRITING_FOLDERS = 51309;

// Replaces the first "%s" by search and not by a format call, so other percent signs in text or
// path stay as they are. A null path becomes empty, and a text without the marker comes back
// unchanged.
std::string WithPath(UINT id, const char* path)
{
    std::string text = LoadStringText(id);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path ? path : "");
    return text;
}

// Lets WalkSubfolders stay off the two entries that lead back to the folder itself and to its
// parent. A null name is not a dot name.
bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// A null name counts as empty. With noCase set, a rename that changes only the case of letters is
// no difference, so WriteDeltaFolder stores nothing for it.
bool NamesEqual(const CFileRecord& a, const CFileRecord& b, bool noCase)
{
    const char* x = a.GetName() ? a.GetName() : "";
    const char* y = b.GetName() ? b.GetName() : "";
    return noCase ? strcasecmp(x, y) == 0 : strcmp(x, y) == 0;
}

// Appends the values as little-endian 32-bit words in call order. WriteFolderTree later gets the
// record count by dividing the byte length, so a call must pass exactly one whole record: 4 values
// for 16 bytes, 7 values for 28.
void PutRecord(std::vector<BYTE>& records, std::initializer_list<DWORD> values)
{
    for (DWORD v : values) {
        BYTE b[4];
        PutLe32(b, v);
        records.insert(records.end(), b, b + 4);
    }
}
}

CBackupWriter::CBackupWriter(CCorvessaDoc& doc, IBackupWriteHost& host)
    : m_doc(doc), m_host(host), m_file(INVALID_HANDLE_VALUE)
{
}

CBackupWriter::~CBackupWriter() = default;

// Keeps the first reason only, so the innermost cause survives while outer callers report their
// own. It returns FALSE so that a caller can fail and return in one statement.
BOOL CBackupWriter::Fail(const char* why)
{
    if (m_failure.empty())
        m_failure = why;
    return FALSE;
}

BOOL CBackupWriter::CheckCancel()
{
    m_host.Pump();
    // The flag is read after the pump, so a cancel taken in by that very call already stops the
    // run. WriteBackupSection compares this reason by its text, so both strings must change
    // together.
    if (m_host.IsCancelled())
        return Fail("cancelled");
    return TRUE;
}

// Returns FALSE with the reason in m_failure. A failed run removes a file it created and cuts an
// existing one back to its old end.
BOOL CBackupWriter::Run()
{
    m_failure.clear();
    m_engine = &m_doc.m_engine;
    m_volume = m_engine->GetVolume();
    if (!m_volume || !m_doc.IsSourceSet())
        return Fail("no source");
    const char* target = m_targetPath.GetString();
    // The backup never goes onto the scanned source.
    if (m_doc.RefuseSameDriveDestination(target))
        return Fail("target on the scanned source");
    CString source = m_engine->GetSourcePath();
    if (source.IsEmpty())
        return Fail("no source path");
    // WriteSectionHeader pads the name to 276 bytes by an unsigned subtraction, so the limit must
    // not exceed 276 or the fill length would wrap around.
    if ((DWORD)source.GetLength() > BACKUP_MAX_SOURCE_NAME) {
        PromptMessage(IDS_CANNOT_CREATE, WithPath(IDS_CANNOT_CREATE, target), MB_OK | MB_ICONSTOP);
        return Fail("source name too long");
    }
    m_sourceName = source.GetString();
    m_sourceNameLength = (DWORD)m_sourceName.size();
    m_appending = GetFileAttributes(target) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    DWORD sectionStart = 0;
    if (!m_appending) {
        // CREATE_NEW fails if the file has appeared since the check above, so an existing file is
        // not overwritten.
        m_file = CreateFile(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // Saved before the open and put back on both ways out of an append.
        m_savedAttributes = GetFileAttributes(target);
        // WriteDeltaFolder lists the old state through the volume, so the volume is pointed at the
        // backup. OpenBackupFile takes no path, hence this assignment comes first.
        m_volume->m_backupPath = target;
        m_volume->m_bootFromBackup = 0;
        m_volume->m_contentFromBackup = 1;
        m_volume->m_entrySource = 1;
        m_file = m_volume->OpenBackupFile(TRUE) ? m_volume->GetBackupFile() : INVALID_HANDLE_VALUE;
        // The open leaves the position where the new section begins. It is remembered as the
        // length to cut back to after a failure.
        if (m_file != INVALID_HANDLE_VALUE && !BackupTell(m_file, sectionStart))
            m_file = INVALID_HANDLE_VALUE;
        if (m_file == INVALID_HANDLE_VALUE) {
            m_volume->m_backupPath.Empty();
            m_volume->CloseBackupFile();
            m_volume->SetBackupListing(FALSE);
            SetFileAttributes(target, m_savedAttributes);
            return Fail("cannot open the backup file");
        }
    }
    if (m_file == INVALID_HANDLE_VALUE) {
        // Only a failed creation gets here, since the append branch has returned already. The code
        // is fetched before the string and prompt calls can replace it.
        DWORD code = GetLastError();
        PromptMessage(IDS_CANNOT_CREATE, GetSystemErrorText(code) + "\n" + WithPath(IDS_CANNOT_CREATE, target),
                      MB_OK | MB_ICONSTOP);
        return Fail("cannot create the backup file");
    }
    m_currentPath = "\\";
    BOOL ok = WriteBackupSection();
    if (!m_appending) {
        // The handle does not share deletion, so it has to be closed before DeleteFile can
        // succeed.
        CloseHandle(m_file);
        if (!ok)
            DeleteFile(target);
    } else {
        // A failed or cancelled append leaves the file as it was.
        if (!ok && BackupSeek(m_file, sectionStart))
            SetEndOfFile(m_file);
        // In an append the handle came from the volume, so the volume closes it. Clearing the path
        // and the listing switch turns the volume back to its own content.
        m_volume->m_backupPath.Empty();
        m_volume->CloseBackupFile();
        m_volume->SetBackupListing(FALSE);
        SetFileAttributes(target, m_savedAttributes);
    }
    m_file = INVALID_HANDLE_VALUE;
    return ok;
}

BOOL CBackupWriter::WriteBackupSection()
{
    // Handles a failed step: it takes the error code before other calls change it, stays silent
    // after a cancel, and passes the step name to Fail, which drops it if a deeper reason is
    // already recorded.
    auto report = [&](const char* why) {
        DWORD code = GetLastError();
        if (m_failure.empty() || m_failure != "cancelled") {
            if (code == ERROR_DISK_FULL)
                PromptMessageId(IDS_DISK_FULL, MB_OK | MB_ICONSTOP);
            else
                PromptMessage(0, GetSystemErrorText(code) + "\n", MB_OK | MB_ICONSTOP);
        }
        return Fail(why);
    };
    DWORD headerLength;
    if (!m_appending) {
        m_sectionNumber = 1;
        // Table pairs start right behind the variable part of the header and overwrite its fill: a
        // 20-character source name puts them at offset 256. Later sections have no name and use
        // the fixed header size.
        headerLength = 236 + m_sourceNameLength;
    } else {
        m_sectionNumber = m_volume->m_sectionCount + 1;
        headerLength = BACKUP_HEADER_SIZE;
    }
    m_host.ShowStatus(IDS_WRITING_HEADER);
    DWORD start = 0;
    if (!BackupTell(m_file, start) || !WriteSectionHeader((DWORD)m_sectionNumber))
        return report("header");
    DWORD boot = 0;
    bool memberTables = m_volume->m_fsCode == 8 ||
                        (m_volume->m_fsCode == 9 && m_volume->m_sourceClass == 2 && m_volume->m_logicalVolume != 0);
    if (m_sectionNumber == 1) {
        if (!BackupTell(m_file, boot))
            return report("boot area");
        if (memberTables) {
            // PadToSector returns the padded end, with 0 for failure, so boot now points behind
            // the member tables.
            if (!m_volume->WriteBackupMemberTables(m_file) || (boot = PadToSector(m_file)) == 0)
                return report("member tables");
        }
        if (!WriteBootArea())
            return report("boot area");
    }
    m_host.ShowStatus(IDS_WRITING_FOLDERS);
    // The key under which the root listing is filed: a record number on NTFS, a location
    // elsewhere.
    DWORD root = m_volume->m_fsCode == FS_NTFS ? NTFS_ROOT_RECORD : m_volume->m_rootLocation;
    if (!WriteFolderTree(root)) {
        if (m_failure == "cancelled")
            return FALSE;
        return report("folders");
    }
    if (m_folderRecordCount == 0) {
        // Nothing changed: the chain ends here and the next append starts here.
        BYTE zeros[BACKUP_BLOCK] = {};
        // WriteFolderTree has already put an index behind the header. Zeroing the header block and
        // then cutting right after it removes both, in new and existing files alike.
        if (!BackupSeek(m_file, start) || !WriteBytes(m_file, zeros, sizeof zeros) ||
            !BackupSeek(m_file, start + BACKUP_BLOCK) || !SetEndOfFile(m_file))
            return report("header");
        return TRUE;
    }
    // The padded end is where the next section will start. It goes into the header at offset 56
    // only now, when the folder data is complete and its length known. The last seek then leaves
    // the position at the pair table, where the calls below write one pair after the other.
    DWORD next = PadToSector(m_file);
    if (next == 0 || !BackupSeek(m_file, start + 56) || !WriteU32(m_file, next) ||
        !BackupSeek(m_file, start + headerLength))
        return report("section end");
    if (m_sectionNumber == 1) {
        if ((memberTables && m_volume->m_sourceClass == 2 && m_volume->m_logicalVolume == 1) ||
            m_volume->m_fsCode == 8) {
            // Section 1 begins at offset 0 with a header of one block, so member tables, if there
            // are any, begin at BACKUP_BLOCK.
            if (!WriteTablePair(m_file, BACKUP_PAIR_MEMBER_TABLES, BACKUP_BLOCK))
                return report("pairs");
        }
        if (!WriteTablePair(m_file, BACKUP_PAIR_BOOT_AREA, boot))
            return report("pairs");
    }
    // The offset was set by WriteFolderTree, so the pair can be written only after the walk.
    if (!WriteTablePair(m_file, BACKUP_PAIR_FOLDER_INDEX, m_folderIndexOffset))
        return report("pairs");
    return TRUE;
}

BOOL CBackupWriter::WriteSectionHeader(DWORD n)
{
    BYTE fill[BACKUP_BLOCK];
    memset(fill, BACKUP_FILL, sizeof fill);
    // Later sections carry just the common header. The fill completes the block and leaves room
    // for the pairs that WriteBackupSection writes over it.
    if (n != 1)
        return WriteBackupHeader(m_file, n) && WriteBytes(m_file, fill, 452);
    // Partition starts are stored in 32 bits: a larger one is refused.
    if (m_volume->m_partition.m_startSector > 0xFFFFFFFFull) {
        // Sets a code of its own, since report shows the last error and no system call has failed
        // here.
        SetLastError(ERROR_INVALID_PARAMETER);
        return Fail("partition start past 32 bits");
    }
    BYTE geometry[VOLUME_GEOMETRY_SIZE];
    m_volume->GetGeometryRecord(geometry);
    return WriteBackupHeader(m_file, 1) && WriteU32(m_file, (DWORD)m_volume->m_sourceClass) &&
           WriteU32(m_file, (DWORD)m_volume->m_partition.m_startSector) &&
           WriteU64(m_file, m_volume->m_deviceSectors) && WriteU32(m_file, (DWORD)m_volume->m_logicalVolume) &&
           WriteGeometryRecord(m_file, geometry) && WriteU32(m_file, m_sourceNameLength) &&
           WriteBytes(m_file, m_sourceName.data(), m_sourceNameLength) &&
           WriteBytes(m_file, fill, 276 - m_sourceNameLength);
}

// Stores the start of the volume as the file system code demands. A short read fails the section.
BOOL CBackupWriter::WriteBootArea()
{
    WORD bps = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    // Large enough for the biggest read below: with 4096-byte clusters the 8192 wins and the
    // buffer has 9216 bytes.
    size_t size = std::max<size_t>((size_t)bps * m_volume->m_sectorsPerCluster, 8192) + 1024;
    std::vector<BYTE> buffer(size);
    // The cast loses nothing, because WriteSectionHeader ran before and refused starts beyond 32
    // bits.
    ULONGLONG start = (DWORD)m_volume->m_partition.m_startSector;
    switch (m_volume->m_fsCode) {
    case FS_FAT:
    case FS_FAT32:
    case FS_NTFS:
        return m_volume->ReadSectors(buffer.data(), m_volume->m_baseSector, 1) == 1 &&
               WriteBytes(m_file, buffer.data(), bps);
    case 7:
    case 8: {
        DWORD bytes = m_volume->m_fsCode == 7 ? 8192 : 4096;
        // With 512-byte sectors 8192 bytes are 16 sectors and 4096 bytes are 8. A sector larger
        // than the area gives 0 and fails below.
        int count = (int)(bytes / bps);
        return count > 0 && m_volume->ReadSectors(buffer.data(), start, count) == count &&
               WriteBytes(m_file, buffer.data(), bytes);
    }
    case 9:
    case 10:
        return m_volume->ReadSectors(buffer.data(), start, 1) == 1 && WriteBytes(m_file, buffer.data(), bps);
    default:
        // Other codes store nothing here, and the section goes on without boot data.
        return TRUE;
    }
}

// WriteDeltaFolder calls this for removed entries as well, so in an append the totals count
// changes and not files present.
void CBackupWriter::CountRecord(const CFileRecord& record)
{
    if (record.IsDirectory())
        ++m_folderCount;
    else
        ++m_fileCount;
    m_host.ShowCounts(m_folderCount, m_fileCount);
}

BOOL CBackupWriter::WriteFolderTree(DWORD rootKey)
{
    m_folderRecordCount = 0;
    m_visitedFolders.clear();
    // Seeded with the root key, so a subfolder at the same location is not walked again.
    m_visitedFolders.insert(rootKey);
    m_baseRecords.clear();
    m_deltaRecords.clear();
    if (!m_appending ? !WriteFullFolder(rootKey, m_doc.m_rootEntries) : !WriteDeltaFolder(rootKey, m_doc.m_rootEntries))
        return FALSE;
    if (!WalkSubfolders(m_doc.m_rootEntries))
        return FALSE;
    if (!BackupTell(m_file, m_folderIndexOffset))
        return FALSE;
    // The index is a count followed by fixed-size records: base records in a new file, delta
    // records in an append. It comes after all folders because its records hold their offsets.
    if (!m_appending) {
        if (!WriteU32(m_file, (DWORD)(m_baseRecords.size() / BACKUP_BASE_RECORD_SIZE)) ||
            !WriteRecords16(m_file, m_baseRecords.data(), (DWORD)(m_baseRecords.size() / BACKUP_BASE_RECORD_SIZE)))
            return FALSE;
    } else {
        if (!WriteU32(m_file, (DWORD)(m_deltaRecords.size() / BACKUP_DELTA_RECORD_SIZE)) ||
            !WriteRecords28(m_file, m_deltaRecords.data(), (DWORD)(m_deltaRecords.size() / BACKUP_DELTA_RECORD_SIZE)))
            return FALSE;
    }
    return PadToSector(m_file) != 0;
}

// Depth first over the subfolders, in list order, with an explicit stack.
BOOL CBackupWriter::WalkSubfolders(const CFileRecordList& rootList)
{
    // One open folder. The list pointer is what the walk reads; owned keeps a subfolder's list
    // alive and stays null for the root, whose list belongs to the document.
    struct Frame {
        const CFileRecordList* list;
        std::unique_ptr<CFileRecordList> owned;
        int next = 0;
        int pathLength = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({&rootList, nullptr, 0, m_currentPath.GetLength()});
    while (!stack.empty()) {
        // This reference dies as soon as the stack changes, so the path length is copied before
        // the pop and the push is the last step of a round.
        Frame& top = stack.back();
        const CFileRecord* folder = nullptr;
        while (top.next < top.list->GetCount()) {
            // The index moves past the folder before the descent, so the walk resumes behind it on
            // return.
            const CFileRecord* r = top.list->GetAt(top.next++);
            if (r && r->IsDirectory() && !IsDotName(r->GetName()) && !m_doc.IsEntryDeleted(r)) {
                folder = r;
                break;
            }
        }
        if (!folder) {
            int length = top.pathLength;
            stack.pop_back();
            // Cuts the path back to the parent: with "\a\b" finished and a parent length of 2,
            // "\a" remains.
            if (!stack.empty())
                m_currentPath = CString(m_currentPath.GetString(), stack.back().pathLength);
            else
                m_currentPath = CString(m_currentPath.GetString(), length);
            continue;
        }
        CString path = CString(m_currentPath.GetString(), top.pathLength);
        // The root path already ends with a backslash, so its children become "\a" and not "\\a".
        if (!EndsWithBackslashString(path))
            path += "\\";
        path += folder->GetName() ? folder->GetName() : "";
        CString shown = path;
        ShortenPathForDisplay(shown, m_host.GetPathWidth(), true);
        m_host.ShowFolder(shown);
        // The insert fails for a location already met, which ends loops and keeps a folder
        // reachable twice from being stored twice. Folders at the depth limit are not opened,
        // though their own entries are already stored with the parent.
        if (!m_visitedFolders.insert((DWORD)folder->m_location).second || stack.size() >= (size_t)BACKUP_MAX_FOLDER_DEPTH)
            continue;
        auto list = std::make_unique<CFileRecordList>();
        // A folder that cannot be listed is passed over and does not fail the backup.
        if (!m_engine->FillEntryFolderList(*folder, *list))
            continue;
        m_currentPath = path;
        DWORD key = m_volume->GetEntryLocationCluster(*folder);
        if (!m_appending ? !WriteFullFolder(key, *list) : !WriteDeltaFolder(key, *list))
            return FALSE;
        Frame child;
        // The pointer stays valid after the move, since moving a unique_ptr leaves the list where
        // it is.
        child.list = list.get();
        child.owned = std::move(list);
        child.pathLength = m_currentPath.GetLength();
        stack.push_back(std::move(child));
    }
    return TRUE;
}

BOOL CBackupWriter::WriteFullFolder(DWORD key, const CFileRecordList& list)
{
    DWORD first = 0;
    if (!BackupTell(m_file, first))
        return FALSE;
    // WriteEntryRecord collects one pair per entry here, and the location index covers one folder,
    // so each folder starts empty.
    m_locationPairs.clear();
    DWORD count = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* r = list.GetAt(i);
        if (!r || m_doc.IsEntryDeleted(r))
            continue;
        CountRecord(*r);
        ++count;
        if (!WriteEntryRecord(*r) || !CheckCancel())
            return FALSE;
    }
    // An empty folder gets no folder record and so does not count as content of the section.
    if (count == 0)
        return TRUE;
    DWORD index = 0;
    if (!BackupTell(m_file, index) || !WriteLocationIndex())
        return FALSE;
    // Ties the folder key to its entry count, the offset of the first entry and the offset of the
    // location index.
    PutRecord(m_baseRecords, {key, count, first, index});
    ++m_folderRecordCount;
    return TRUE;
}

BOOL CBackupWriter::WriteDeltaFolder(DWORD key, const CFileRecordList& live)
{
    DWORD removedAt = 0;
    if (!BackupTell(m_file, removedAt))
        return FALSE;
    CFileRecordList old;
    // Switches the volume to the backup for this one listing to get the folder as the earlier
    // sections describe it, then back.
    m_volume->SetBackupListing(TRUE);
    m_engine->ListFolderInto(key, old);
    m_volume->SetBackupListing(FALSE);
    // The listing read through the same file handle, so the position must return before anything
    // is written.
    if (!BackupSeek(m_file, removedAt))
        return FALSE;
    WORD code = m_volume->m_fsCode;
    // Live records by location; the same-entry tests compare within one location.
    std::unordered_multimap<DWORD, const CFileRecord*> byLocation;
    for (int i = 0; i < live.GetCount(); ++i)
        if (const CFileRecord* r = live.GetAt(i))
            byLocation.emplace(m_volume->GetEntryLocationCluster(*r), r);
    DWORD removed = 0;
    for (int i = 0; i < old.GetCount(); ++i) {
        const CFileRecord* o = old.GetAt(i);
        bool kept = false;
        auto range = byLocation.equal_range(m_volume->GetEntryLocationCluster(*o));
        // Any live entry at the same location keeps the old one off the removed list, whatever its
        // name or size. Changes of those are left to the second pass.
        for (auto it = range.first; it != range.second && !kept; ++it)
            kept = !m_doc.IsEntryDeleted(it->second);
        if (!kept) {
            CountRecord(*o);
            ++removed;
            if (!WriteRemovedEntry(*o))
                return FALSE;
        }
        if (!CheckCancel())
            return FALSE;
    }
    DWORD newAt = 0;
    if (!BackupTell(m_file, newAt))
        return FALSE;
    m_locationPairs.clear();
    std::unordered_multimap<DWORD, const CFileRecord*> oldByLocation;
    for (int i = 0; i < old.GetCount(); ++i)
        oldByLocation.emplace(m_volume->GetEntryLocationCluster(*old.GetAt(i)), old.GetAt(i));
    bool noCase = code == FS_NTFS || code == FS_FAT || code == FS_FAT32;
    DWORD added = 0;
    for (int i = 0; i < live.GetCount(); ++i) {
        const CFileRecord* r = live.GetAt(i);
        if (!r || m_doc.IsEntryDeleted(r))
            continue;
        bool same = false;
        auto range = oldByLocation.equal_range(m_volume->GetEntryLocationCluster(*r));
        // Location, size and name together decide. A file at location 40 that shrinks from 1500 to
        // 700 bytes passes the first loop as kept and is stored anew by this one.
        for (auto it = range.first; it != range.second && !same; ++it)
            same = it->second->m_size == r->m_size && NamesEqual(*it->second, *r, noCase);
        if (!same) {
            CountRecord(*r);
            ++added;
            if (!WriteEntryRecord(*r))
                return FALSE;
        }
        if (!CheckCancel())
            return FALSE;
    }
    if (removed + added == 0)
        return TRUE;
    DWORD index = 0;
    if (!BackupTell(m_file, index) || !WriteLocationIndex())
        return FALSE;
    // Removed locations take 4 bytes each, so with 3 of them newAt is removedAt plus 12. The new
    // entries follow, then their index.
    PutRecord(m_deltaRecords, {key, 2, removed, added, removedAt, newAt, index});
    ++m_folderRecordCount;
    return TRUE;
}

// NTFS data is stored as extents only when it is plain: non-resident, not
// compressed, encrypted or sparse; anything else gets no extents.
BYTE* CBackupWriter::BuildEntryMap(const CFileRecord& record)
{
    if (m_volume->m_fsCode == FS_NTFS) {
        CNtfsInode inode;
        if (!inode.LoadForRecord(m_volume, record))
            return nullptr;
        CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
        // The word at offset 12 of an NTFS attribute header holds the flags for compressed,
        // encrypted and sparse data. Returning null is no failure: the entry is then stored
        // without extents.
        if (!data || data->IsResident() || GetLe16(data->m_header + 12) != 0 || data->m_runs.empty())
            return nullptr;
        // Rounds up to whole clusters: 10000 bytes in 4096-byte clusters need 3. Runs that cover
        // less would leave the end of the file without a position, so no map is built.
        ULONGLONG need = m_volume->m_clusterSize ? (record.m_size + m_volume->m_clusterSize - 1) / m_volume->m_clusterSize : 0;
        if (data->m_runTotal < need)
            return nullptr;
        for (const CNtfsRun& run : data->m_runs)
            if (run.m_cluster == NTFS_SPARSE_CLUSTER)
                return nullptr;
        BYTE* map = AllocExtentMap((DWORD)data->m_runs.size(), EXTENT_MAP_CLUSTERS);
        if (!map)
            return nullptr;
        for (DWORD i = 0; i < data->m_runs.size(); ++i) {
            ExtentEntry e;
            e.start = data->m_runs[i].m_cluster;
            e.length = data->m_runs[i].m_length;
            SetExtentEntry(map, i, e);
        }
        return map;
    }
    // Elsewhere the reader opens the entry and builds the map, which the caller has to release
    // with FreeExtentMap.
    CEntryReader reader(m_volume);
    if (!reader.Open(&record, m_engine->m_freeTestFatCopy, TRUE))
        return nullptr;
    BYTE* map = reader.BuildExtentMap();
    reader.Close();
    return map;
}

BOOL CBackupWriter::WriteEntryRecord(const CFileRecord& record)
{
    m_host.ShowEntry(m_doc.GetDisplayName(&record));
    // Taken before the write, as the location index must point at the start of the record.
    DWORD at = 0;
    if (!BackupTell(m_file, at))
        return FALSE;
    DWORD location = m_volume->GetEntryLocationCluster(record);
    CBackupEntryRecord entry;
    entry.name = record.GetName() ? record.GetName() : "";
    entry.attributes = record.m_attributes;
    entry.modified = ((ULONGLONG)record.m_modified.dwHighDateTime << 32) | record.m_modified.dwLowDateTime;
    entry.location = location;
    entry.size = record.m_size;
    BYTE* map = record.IsDirectory() ? nullptr : BuildEntryMap(record);
    if (map && GetExtentMapCount(map) > 0) {
        entry.extentCount = GetExtentMapCount(map);
        entry.extentKind = GetExtentMapKind(map);
    }
    BOOL ok = WriteBackupEntryRecord(m_file, entry, map ? map + EXTENT_MAP_HEADER_SIZE : nullptr);
    // Released before the result is tested, so a failed write does not leak the map.
    FreeExtentMap(map);
    if (!ok)
        return FALSE;
    // A backup file ends below 4 GiB.
    DWORD end = 0;
    if (!BackupTell(m_file, end)) {
        // Passing the 32-bit range is reported as a full disk, which makes report show the
        // disk-full text.
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    m_locationPairs.emplace_back(location, at);
    return TRUE;
}

BOOL CBackupWriter::WriteRemovedEntry(const CFileRecord& record)
{
    // The location is enough, as WriteDeltaFolder matches old and live entries by it alone.
    return WriteU32(m_file, m_volume->GetEntryLocationCluster(record));
}

BOOL CBackupWriter::WriteExtentBlock(const BYTE* map)
{
    if (!map || GetExtentMapCount(map) == 0)
        return WriteU32(m_file, 0);
    BYTE kind = GetExtentMapKind(map);
    DWORD count = GetExtentMapCount(map);
    return WriteU32(m_file, count) && WriteBytes(m_file, &kind, 1) &&
           WriteBytes(m_file, map + EXTENT_MAP_HEADER_SIZE, (DWORD)(GetExtentMapBytes(count, kind) - EXTENT_MAP_HEADER_SIZE));
}

BOOL CBackupWriter::WriteLocationIndex()
{
    // Orders the pairs by location. The stable sort leaves equal locations in the order written:
    // (9,100), (4,160), (9,220) becomes (4,160), (9,100), (9,220).
    std::stable_sort(m_locationPairs.begin(), m_locationPairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each pair takes 8 bytes, the location first and the record offset 4 bytes behind it. A
    // folder with removals only writes an index of zero pairs.
    std::vector<BYTE> pairs(m_locationPairs.size() * 8);
    for (size_t i = 0; i < m_locationPairs.size(); ++i) {
        PutLe32(&pairs[i * 8], m_locationPairs[i].first);
        PutLe32(&pairs[i * 8 + 4], m_locationPairs[i].second);
    }
    return WriteLocationPairs(m_file, pairs.data(), (DWORD)m_locationPairs.size());
}
