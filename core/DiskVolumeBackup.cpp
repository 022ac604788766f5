// The volume's file-system backup state: opening and checking a backup
// file, its sections and tables, the enumeration of a folder's stored
// entries newest section first, and the lookup of an entry's stored runs.
#include "core/DiskVolume.h"

#include "core/DiskVolumeFields.h"
#include "core/RecordLocation.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstring>

namespace {
const UINT IDS_CANNOT_OPEN_FILE = 51245;
const UINT IDS_OTHER_SOURCE = 51574;

// Only the first "%s" of the loaded text is replaced, by plain text substitution, so percent signs
// inside the path have no effect. A text without the mark comes back unchanged, and a null path is
// put in as an empty string.
std::string WithPath(UINT id, const char* path)
{
    std::string text = LoadStringText(id);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path ? path : "");
    return text;
}
}

// Until BuildBackupSectionOffsets has filled m_sectionEnds, and for an index outside it, the
// answer is the file size held to 32 bits. OpenBackupFile relies on this when it reads tables of
// section 0 before the sections are counted.
DWORD CDiskVolume::GetBackupSectionEnd(int s) const
{
    if (s >= 0 && (size_t)s < m_sectionEnds.size())
        return m_sectionEnds[s];
    return (DWORD)std::min<ULONGLONG>(m_backupFileSize, 0xFFFFFFFFull);
}

// The path and the three source flags stay as they are, so a caller that gives the backup up must
// reset them itself. The tables go with the handle because their offsets mean nothing for another
// file.
BOOL CDiskVolume::CloseBackupFile()
{
    if (m_backupFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_backupFile);
    m_backupFile = INVALID_HANDLE_VALUE;
    m_folderIndexes.clear();
    m_folderKeyIndex.clear();
    m_clusterTables6.clear();
    m_clusterTables7.clear();
    m_sectionOffsets.clear();
    m_sectionEnds.clear();
    m_seenLocations.clear();
    return TRUE;
}

// Turning the listing on leaves m_bootFromBackup as it was, while turning it off clears all three
// flags. It has to be set before OpenBackupFile, which loads the folder indexes only when
// m_entrySource is 1.
void CDiskVolume::SetBackupListing(BOOL on)
{
    if (on) {
        m_contentFromBackup = 1;
        m_entrySource = 1;
    } else {
        m_bootFromBackup = 0;
        m_contentFromBackup = 0;
        m_entrySource = 0;
    }
}

BOOL CDiskVolume::OpenBackupFile(BOOL writable)
{
    // The old handle value is overwritten, not closed, so a backup that is still open must go
    // through CloseBackupFile first. An empty path means that no backup is used and counts as
    // success.
    m_backupFile = INVALID_HANDLE_VALUE;
    if (m_backupPath.IsEmpty()) {
        m_bootFromBackup = m_contentFromBackup = m_entrySource = 0;
        return TRUE;
    }
    // Shared exit for errors. The message is built before m_backupPath is emptied because it
    // quotes that path, and the flags are reset so that later reads do not turn to a file that is
    // not open.
    auto fail = [&]() {
        PromptMessage(IDS_CANNOT_OPEN_FILE, WithPath(IDS_CANNOT_OPEN_FILE, m_backupPath.GetString()), MB_OK);
        CloseBackupFile();
        m_backupPath.Empty();
        m_bootFromBackup = m_contentFromBackup = m_entrySource = 0;
        return FALSE;
    };
    const char* path = m_backupPath.GetString();
    if (writable) {
        // Opening a read-only file with GENERIC_WRITE fails on Windows, so the attributes are
        // reset first. The share mode 0 below then keeps every other handle off the file while it
        // is being appended to, whereas the reading case lets others read and write.
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        m_backupFile = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    } else {
        m_backupFile = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    }
    if (m_backupFile == INVALID_HANDLE_VALUE)
        return fail();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_backupFile, &size) || size.QuadPart < 0)
        return fail();
    // Every offset of the format is 32-bit: the usable part ends at 4 GiB.
    m_backupFileSize = std::min<ULONGLONG>((ULONGLONG)size.QuadPart, 0xFFFFFFFFull);
    // Ends left from another file would give GetBackupSectionEnd wrong limits during the reads of
    // section 0 below.
    m_sectionEnds.clear();
    DWORD section = 0, time = 0, next = 0, start = 0, sourceClass = 0;
    LONG logical = 0;
    BYTE geometry[VOLUME_GEOMETRY_SIZE];
    ULONGLONG deviceSectors = 0;
    DWORD version = BACKUP_VERSION_21;
    // These reads carry no offsets of their own: each continues where the one before stopped, so
    // their order is the order of the fields in the file and must not change.
    if (!BackupSeek(m_backupFile, 0) || !ReadBackupHeader(m_backupFile, section, time, next, &version) ||
        !ReadU32(m_backupFile, sourceClass) || !ReadU32(m_backupFile, start) ||
        !ReadU64(m_backupFile, deviceSectors) || !ReadU32(m_backupFile, (DWORD&)logical) ||
        !ReadGeometryRecord(m_backupFile, geometry))
        return fail();
    m_backupVersion = version;
    // A file being appended to is written between listings: a small window, refilled per folder.
    m_backupWritable = writable != FALSE;
    m_backupWindow.Attach(m_backupFile, m_backupFileSize, m_backupWritable ? 16384 : 0);
    m_partition.m_startSector = start;
    m_deviceSectors = deviceSectors;
    m_logicalVolume = logical;
    SetGeometryRecord(geometry);
    if (m_backupVersion == BACKUP_VERSION_21) {
        // The length is checked before the string is allocated, so a damaged value cannot ask for
        // a huge buffer.
        DWORD length = 0;
        if (!ReadU32(m_backupFile, length) || length >= BACKUP_NAME_LIMIT)
            return fail();
        std::string stored(length, '\0');
        if (!ReadBytes(m_backupFile, stored.data(), length))
            return fail();
        CString source = m_engine ? m_engine->GetSourcePath() : CString();
        if (source.IsEmpty())
            return fail();
        // A different source path is not an error but a question to the user. Cancel drops the
        // backup as fail() does, yet without the "cannot open" message.
        if (stored != source.GetString() &&
            PromptMessage(IDS_OTHER_SOURCE, LoadStringText(IDS_OTHER_SOURCE), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
            CloseBackupFile();
            m_backupPath.Empty();
            m_bootFromBackup = m_contentFromBackup = m_entrySource = 0;
            return FALSE;
        }
    }
    m_baseSector = m_partition.m_startSector;
    // This runs before the sections are counted, which works because FindBackupTableEntry accepts
    // section 0 while m_sectionOffsets is still empty.
    if (m_bootFromBackup) {
        if ((m_fsCode == 8 || (m_fsCode == 9 && m_sourceClass == 2 && m_logicalVolume != 0)) &&
            !LoadBackupMemberTables())
            return fail();
        if (!LoadBackupBootAreaOffset())
            return fail();
    }
    // The sections of every file are counted anew.
    m_sectionCount = CountBackupSections();
    // The count has to come first, since BuildBackupSectionOffsets sizes its arrays by
    // m_sectionCount. The folder indexes in turn need the offsets and ends built here.
    if (m_sectionCount <= 0 || !BuildBackupSectionOffsets())
        return fail();
    if (m_entrySource == 1 && !LoadBackupFolderIndexes())
        return fail();
    m_partitionFixed = 1;
    m_wholeDrive = 1;
    // Kept as the last step because the loaders above move the file pointer, and a writer needs it
    // at the end of the last section.
    if (writable && SeekBackupEnd() == 0xFFFFFFFFu)
        return fail();
    return TRUE;
}

namespace {
// A next-section offset that may be followed from a section at start.
bool IsFollowableNext(DWORD start, DWORD next, ULONGLONG fileSize)
{
    // Demanding a larger offset each time makes every walk over the sections end, even on damaged
    // links. An offset equal to the file size is allowed: it is the end of the last section, where
    // the next header read then fails.
    return next > start && next % BACKUP_BLOCK == 0 && next <= fileSize;
}
}

// Walks the chain of next offsets from 0 and counts the headers it can read. With sections at 0
// and 4 * BACKUP_BLOCK, the second one pointing to the end of the file, the third header read
// fails and the count is 2. The file position is restored, and failing to do so gives 0.
int CDiskVolume::CountBackupSections()
{
    DWORD saved = 0;
    if (!BackupTell(m_backupFile, saved))
        return 0;
    int count = 0;
    DWORD at = 0;
    for (;;) {
        DWORD section, time, next;
        if (!BackupSeek(m_backupFile, at) || !ReadBackupHeader(m_backupFile, section, time, next, nullptr))
            break;
        ++count;
        if (!IsFollowableNext(at, next, m_backupFileSize))
            break;
        at = next;
    }
    return BackupSeek(m_backupFile, saved) ? count : 0;
}

// Repeats the walk of CountBackupSections with the same stop test, so each counted section gets
// its offset. If the two walks differed, entries at the end would keep offset 0.
BOOL CDiskVolume::BuildBackupSectionOffsets()
{
    DWORD saved = 0;
    if (!BackupTell(m_backupFile, saved))
        return FALSE;
    m_sectionOffsets.assign(m_sectionCount > 0 ? m_sectionCount : 0, 0);
    // The file size is the default end; it stays for a last section whose next offset cannot be
    // followed.
    m_sectionEnds.assign(m_sectionOffsets.size(), (DWORD)m_backupFileSize);
    DWORD at = 0;
    for (size_t i = 0; i < m_sectionOffsets.size(); ++i) {
        m_sectionOffsets[i] = at;
        DWORD section, time, next;
        if (!BackupSeek(m_backupFile, at) || !ReadBackupHeader(m_backupFile, section, time, next, nullptr))
            break;
        if (!IsFollowableNext(at, next, m_backupFileSize))
            break;
        m_sectionEnds[i] = next;
        at = next;
    }
    return BackupSeek(m_backupFile, saved);
}

// Unlike the two walks above, this one leaves the file pointer where it stops, which is the place
// for a new section. The normal stop is a header that cannot be read at the offset the last
// section names as its end.
DWORD CDiskVolume::SeekBackupEnd()
{
    DWORD at = 0;
    for (;;) {
        DWORD section, time, next;
        if (!BackupSeek(m_backupFile, at))
            return 0xFFFFFFFFu;
        if (!ReadBackupHeader(m_backupFile, section, time, next, nullptr))
            break;
        // A section whose end cannot be followed cannot be appended to.
        if (!IsFollowableNext(at, next, m_backupFileSize))
            return 0xFFFFFFFFu;
        at = next;
    }
    return BackupSeek(m_backupFile, at) ? at : 0xFFFFFFFFu;
}

// Searches the type and value pairs at the head of section s and sets value only on a match. A
// missing type, the end pair and a failed read all give FALSE, so callers cannot tell them apart.
BOOL CDiskVolume::FindBackupTableEntry(int s, DWORD type, DWORD& value)
{
    if (s < 0 || (size_t)s >= std::max<size_t>(m_sectionOffsets.size(), 1))
        return FALSE;
    DWORD limit = GetBackupSectionEnd(s);
    DWORD at;
    if (s > 0) {
        at = m_sectionOffsets[s] + BACKUP_HEADER_SIZE;
        if (!BackupSeek(m_backupFile, at))
            return FALSE;
    } else {
        // Section 0 holds the source fields before its pairs, and in version 21 also the source
        // path. With a path of 10 bytes the pairs start 4 + 10 = 14 bytes after
        // BACKUP_NAME_LENGTH_OFFSET.
        at = BACKUP_NAME_LENGTH_OFFSET;
        if (!BackupSeek(m_backupFile, at))
            return FALSE;
        if (m_backupVersion == BACKUP_VERSION_21) {
            DWORD length = 0;
            if (!ReadU32(m_backupFile, length) || length >= BACKUP_NAME_LIMIT)
                return FALSE;
            at += 4 + length;
            if (!BackupSeek(m_backupFile, at))
                return FALSE;
        }
    }
    for (int i = 0; i < BACKUP_PAIR_LIMIT; ++i) {
        DWORD t, v;
        // The whole pair must end inside the section: for the third pair, i = 2, that means at +
        // 24 <= limit.
        if ((ULONGLONG)at + 8 * (i + 1) > limit || !ReadTablePair(m_backupFile, t, v) || t == BACKUP_PAIR_END)
            return FALSE;
        if (t == type) {
            value = v;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CDiskVolume::LoadBackupBootAreaOffset()
{
    // The default stays in place when the entry is missing or points past the file, although the
    // call then reports failure.
    m_bootAreaOffset = BACKUP_BLOCK;
    DWORD value = 0;
    if (!FindBackupTableEntry(0, BACKUP_PAIR_BOOT_AREA, value) || value >= m_backupFileSize)
        return FALSE;
    m_bootAreaOffset = value;
    return TRUE;
}

// One section without a readable index fails the whole load, because the enumeration combines all
// sections and would otherwise show wrong entries.
BOOL CDiskVolume::LoadBackupFolderIndexes()
{
    m_folderIndexes.assign(m_sectionCount > 0 ? m_sectionCount : 0, CBackupFolderIndex());
    m_folderKeyIndex.assign(m_folderIndexes.size(), {});
    for (int s = 0; s < m_sectionCount; ++s)
        if (!LoadBackupFolderIndex(s))
            return FALSE;
    return TRUE;
}

BOOL CDiskVolume::LoadBackupFolderIndex(int s)
{
    if (s < 0 || (size_t)s >= m_folderIndexes.size())
        return FALSE;
    CBackupFolderIndex& index = m_folderIndexes[s];
    index.m_folderKeys.clear();
    m_folderKeyIndex[s].clear();
    DWORD offset = 0;
    if (!FindBackupTableEntry(s, BACKUP_PAIR_FOLDER_INDEX, offset))
        return FALSE;
    index.m_indexOffset = offset;
    DWORD limit = GetBackupSectionEnd(s);
    // Records of the base section and of later sections differ in size, but both begin with the
    // 4-byte folder key, which is all that is kept here. The other fields are read from the file
    // when a folder is opened.
    DWORD size = s == 0 ? BACKUP_BASE_RECORD_SIZE : BACKUP_DELTA_RECORD_SIZE;
    if (offset < (s == 0 ? 0 : m_sectionOffsets[s]) || !BackupSeek(m_backupFile, offset) ||
        !ReadU32(m_backupFile, index.m_recordCount))
        return FALSE;
    // The records must lie inside the section.
    if ((ULONGLONG)offset + 4 + (ULONGLONG)index.m_recordCount * size > limit)
        return FALSE;
    std::vector<BYTE> records((size_t)index.m_recordCount * size);
    if (!ReadBytes(m_backupFile, records.data(), (DWORD)records.size()))
        return FALSE;
    index.m_folderKeys.reserve(index.m_recordCount);
    for (DWORD i = 0; i < index.m_recordCount; ++i) {
        DWORD key = GetLe32(&records[(size_t)i * size]);
        index.m_folderKeys.push_back(key);
        m_folderKeyIndex[s].emplace(key, i); // the first record of a key counts
    }
    return TRUE;
}

namespace {
// When section 0 lacks the table, only the BACKUP_PAIR_CLUSTERS7 type counts that as success. A
// later section without a usable table ends the loop, still with TRUE, and the tables from there
// on have no cluster numbers.
BOOL LoadClusterTables(CDiskVolume& v, DWORD type, std::vector<CBackupClusterTable>& tables)
{
    DWORD value = 0;
    if (!v.FindBackupTableEntry(0, type, value))
        return type == BACKUP_PAIR_CLUSTERS7;
    HANDLE file = v.GetBackupFile();
    tables.assign(v.m_sectionCount > 0 ? v.m_sectionCount : 0, CBackupClusterTable());
    for (int s = 0; s < v.m_sectionCount; ++s) {
        if (!v.FindBackupTableEntry(s, type, value))
            break;
        CBackupClusterTable& t = tables[s];
        t.m_tableOffset = value;
        if (!BackupSeek(file, value) || !ReadU32(file, t.m_savedClusterCount) || !ReadU32(file, t.m_clusterDataOffset))
            break;
        // The table is two 4-byte fields followed by 4 bytes per cluster, so 3 saved clusters need
        // 8 + 12 = 20 bytes inside the section.
        if ((ULONGLONG)value + 8 + (ULONGLONG)t.m_savedClusterCount * 4 > v.GetBackupSectionEnd(s)) {
            t.m_savedClusterCount = 0;
            break;
        }
        t.m_clusterNumbers.resize(t.m_savedClusterCount);
        if (!ReadU32Array(file, t.m_clusterNumbers.data(), t.m_savedClusterCount)) {
            t.m_clusterNumbers.clear();
            break;
        }
    }
    return TRUE;
}
}

BOOL CDiskVolume::LoadBackupClusterTables6()
{
    return LoadClusterTables(*this, BACKUP_PAIR_CLUSTERS6, m_clusterTables6);
}

BOOL CDiskVolume::LoadBackupClusterTables7()
{
    return LoadClusterTables(*this, BACKUP_PAIR_CLUSTERS7, m_clusterTables7);
}

// The newest section that holds the cluster answers, and an older copy is not tried if that read
// fails. The count is in sectors and the read starts at the beginning of the cluster.
BOOL CDiskVolume::ReadBackupClusters(BYTE* buffer, DWORD cluster, int count)
{
    if (m_backupFile == INVALID_HANDLE_VALUE || count <= 0)
        return FALSE;
    for (size_t s = m_clusterTables7.size(); s-- > 0;) {
        const CBackupClusterTable& t = m_clusterTables7[s];
        // The binary search needs the cluster numbers in ascending order. The place in that list
        // is also the place of the data: with numbers 5, 9, 12, cluster 9 lies one cluster size
        // after m_clusterDataOffset.
        auto it = std::lower_bound(t.m_clusterNumbers.begin(), t.m_clusterNumbers.end(), cluster);
        if (it == t.m_clusterNumbers.end() || *it != cluster)
            continue;
        ULONGLONG at = t.m_clusterDataOffset + (ULONGLONG)(it - t.m_clusterNumbers.begin()) * m_clusterSize;
        ULONGLONG bytes = (ULONGLONG)count * m_sectorSize;
        if (t.m_clusterDataOffset == 0 || at + bytes > m_backupFileSize)
            return FALSE;
        return BackupSeek(m_backupFile, (DWORD)at) && ReadBytes(m_backupFile, buffer, (DWORD)bytes);
    }
    return FALSE;
}

BOOL CDiskVolume::ReadBaseFolderRecord(DWORD key, BYTE* record)
{
    if (m_folderKeyIndex.empty())
        return FALSE;
    auto it = m_folderKeyIndex[0].find(key);
    if (it == m_folderKeyIndex[0].end())
        return FALSE;
    // The 4 bytes skipped are the record count in front of the records, so record 2 starts at the
    // index offset + 4 + 2 * BACKUP_BASE_RECORD_SIZE.
    return BackupSeek(m_backupFile, m_folderIndexes[0].m_indexOffset + 4 + it->second * BACKUP_BASE_RECORD_SIZE) &&
           ReadRecord16(m_backupFile, record);
}

BOOL CDiskVolume::ReadDeltaFolderRecord(int s, DWORD key, BYTE* record)
{
    // Section 0 is refused because its records have the shorter base layout and must be read with
    // ReadBaseFolderRecord.
    if (s <= 0 || (size_t)s >= m_folderKeyIndex.size())
        return FALSE;
    auto it = m_folderKeyIndex[s].find(key);
    if (it == m_folderKeyIndex[s].end())
        return FALSE;
    return BackupSeek(m_backupFile, m_folderIndexes[s].m_indexOffset + 4 + it->second * BACKUP_DELTA_RECORD_SIZE) &&
           ReadRecord28(m_backupFile, record);
}

// A folder without a record in this section is no error: the result is TRUE with m_backupRemaining
// at 0, and ReadNextBackupEntry moves on to the next older section. FALSE means that offsets lie
// outside the section or a read failed.
BOOL CDiskVolume::OpenBackupFolderInSection(int s, DWORD key)
{
    m_backupRemaining = 0;
    m_backupRecordKind = 2;
    DWORD limit = GetBackupSectionEnd(s);
    DWORD start = s >= 0 && (size_t)s < m_sectionOffsets.size() ? m_sectionOffsets[s] : 0;
    BYTE r[BACKUP_DELTA_RECORD_SIZE];
    if (s > 0) {
        if (!ReadDeltaFolderRecord(s, key, r))
            return TRUE;
        DWORD kind = GetLe32(r + 4), removed = GetLe32(r + 8), added = GetLe32(r + 12);
        DWORD removedAt = GetLe32(r + 16), firstAt = GetLe32(r + 20);
        if (firstAt < start || firstAt >= limit)
            return FALSE;
        // Kind 2 builds on older sections. The locations it lists as removed are put among the
        // seen ones, so that ReadNextBackupEntry passes over them when it reaches the older
        // sections.
        if (kind == 2 && removed != 0) {
            if (removedAt < start || (ULONGLONG)removedAt + (ULONGLONG)removed * 4 > limit ||
                !BackupSeek(m_backupFile, removedAt))
                return FALSE;
            std::vector<DWORD> locations(removed);
            if (!ReadU32Array(m_backupFile, locations.data(), removed))
                return FALSE;
            m_seenLocations.insert(locations.begin(), locations.end());
        }
        m_backupRecordKind = (LONG)kind;
        m_backupPos = firstAt;
        // Each entry record takes 47 bytes at least.
        m_backupRemaining = (LONG)std::min<DWORD>(added, (limit - firstAt) / 47 + 1);
        return TRUE;
    }
    if (!ReadBaseFolderRecord(key, r))
        return TRUE;
    DWORD count = GetLe32(r + 4), firstAt = GetLe32(r + 8);
    if (firstAt >= limit)
        return FALSE;
    m_backupPos = firstAt;
    m_backupRemaining = (LONG)std::min<DWORD>(count, (limit - firstAt) / 47 + 1);
    return TRUE;
}

// Only places the enumeration at the newest section. TRUE does not promise an entry, since an
// empty or unknown folder shows up as FALSE from the first ReadNextBackupEntry.
BOOL CDiskVolume::FindFirstBackupEntry(DWORD key)
{
    if (m_backupFile == INVALID_HANDLE_VALUE || m_folderIndexes.empty())
        return FALSE;
    m_backupFolderKey = key;
    m_backupSection = m_sectionCount >= 2 ? m_sectionCount - 1 : 0;
    m_seenLocations.clear();
    if (m_backupWritable)
        m_backupWindow.Invalidate();
    return OpenBackupFolderInSection(m_backupSection, key);
}

BOOL CDiskVolume::ReadNextBackupEntry(CBackupEntryRecord& out)
{
    for (;;) {
        // A loop, because several sections in a row may have nothing for this folder. A record of
        // kind 1 stands for the whole folder, so the walk ends there without looking at older
        // sections.
        while (m_backupRemaining < 1) {
            if (m_backupSection < 1 || m_backupRecordKind == 1) {
                m_seenLocations.clear();
                return FALSE;
            }
            --m_backupSection;
            if (!OpenBackupFolderInSection(m_backupSection, m_backupFolderKey)) {
                m_seenLocations.clear();
                return FALSE;
            }
        }
        if (!ReadBackupEntryRecordAt(m_backupWindow, m_backupPos, GetBackupSectionEnd(m_backupSection), out))
            return FALSE;
        --m_backupRemaining;
        // The insert fails for a location that a newer section has returned or removed. If
        // location 700 is stored in sections 2 and 0, only the entry of section 2 is returned.
        if (m_seenLocations.insert((DWORD)out.location).second)
            return TRUE;
    }
}

// Returns the number of location pairs and leaves the file pointer at the first one, ready for
// ReadLocationPairs. Zero covers a folder without a record, an empty list and a list that does not
// fit in the section.
DWORD CDiskVolume::SeekBackupLocationIndex(int s, DWORD key)
{
    BYTE r[BACKUP_DELTA_RECORD_SIZE];
    DWORD count, at;
    if (s == 0) {
        if (!ReadBaseFolderRecord(key, r))
            return 0;
        count = GetLe32(r + 4);
        at = GetLe32(r + 12);
    } else {
        if (!ReadDeltaFolderRecord(s, key, r))
            return 0;
        count = GetLe32(r + 12);
        at = GetLe32(r + 24);
    }
    if (count == 0 || (ULONGLONG)at + (ULONGLONG)count * 8 > GetBackupSectionEnd(s) || !BackupSeek(m_backupFile, at))
        return 0;
    return count;
}

// Goes from the newest section to the oldest, so the latest stored state of the entry is found. On
// success the file pointer is at the entry record itself.
BOOL CDiskVolume::SeekBackupEntry(const CRecordLocation& record)
{
    DWORD location = GetEntryLocationCluster(record);
    for (int s = m_sectionCount - 1; s >= 0; --s) {
        DWORD n = SeekBackupLocationIndex(s, (DWORD)record.m_parentLocation);
        if (n == 0)
            continue;
        std::vector<BYTE> pairs((size_t)n * 8);
        if (!ReadLocationPairs(m_backupFile, pairs.data(), n))
            return FALSE;
        // Finds the first pair whose location is not below the one sought, which needs pairs
        // sorted by location. For 10, 20, 30 and location 20: mid 1 sets hi to 1, mid 0 sets lo to
        // 1, and pair 1 matches.
        DWORD lo = 0, hi = n;
        while (lo < hi) {
            DWORD mid = lo + (hi - lo) / 2;
            DWORD key = GetLe32(&pairs[(size_t)mid * 8]);
            if (key < location)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < n && GetLe32(&pairs[(size_t)lo * 8]) == location)
            return BackupSeek(m_backupFile, GetLe32(&pairs[(size_t)lo * 8 + 4]));
    }
    return FALSE;
}

BOOL CDiskVolume::ReadBackupEntryRuns(const CRecordLocation& record, CBackupEntryRecord& entry, std::vector<BYTE>& runs)
{
    if (m_backupFile == INVALID_HANDLE_VALUE || !SeekBackupEntry(record))
        return FALSE;
    DWORD at = 0;
    if (!BackupTell(m_backupFile, at))
        return FALSE;
    // SeekBackupEntry does not tell which section it hit, so the section is found again as the
    // last one starting at or before the position. Its end limits how far the entry record may be
    // read.
    int s = m_sectionCount - 1;
    while (s > 0 && m_sectionOffsets[s] > at)
        --s;
    return ReadBackupEntryRecord(m_backupFile, GetBackupSectionEnd(s), entry, &runs);
}

// The offset counts from the start of the backup file, not from m_bootAreaOffset.
BOOL CDiskVolume::ReadBackupBootArea(BYTE* buffer, ULONGLONG offset, ULONGLONG bytes)
{
    if (m_backupFile == INVALID_HANDLE_VALUE || offset + bytes > m_backupFileSize || bytes > 0xFFFFFFFFull)
        return FALSE;
    return BackupSeek(m_backupFile, (DWORD)offset) && ReadBytes(m_backupFile, buffer, (DWORD)bytes);
}

// Writes the fields in exactly the order LoadBackupMemberTables reads them, so both must change
// together. A failure can leave part of the tables in the file.
BOOL CDiskVolume::WriteBackupMemberTables(HANDLE file)
{
    if (!WriteBytes(file, m_memberSetHeader, 16) || !WriteU32(file, m_memberSetValues[0]) ||
        !WriteU32(file, m_memberSetValues[1]) || m_memberNames.size() >= BACKUP_MEMBER_LIMIT ||
        !WriteU16(file, (WORD)m_memberNames.size()))
        return FALSE;
    for (size_t i = 0; i < m_memberNames.size(); ++i) {
        const CString& name = m_memberNames[i];
        // Names without extra bytes, or with fewer than 16, are filled up with zeros, because the
        // reader always takes 16.
        BYTE extra[16] = {};
        if (i < m_memberNameExtras.size())
            memcpy(extra, m_memberNameExtras[i].data(), std::min<size_t>(16, m_memberNameExtras[i].size()));
        DWORD n = (DWORD)name.GetLength();
        if (n > 0xFFFF || !WriteU16(file, (WORD)n) || !WriteBytes(file, name.GetString(), n) ||
            !WriteBytes(file, extra, 16))
            return FALSE;
    }
    if ((ULONGLONG)m_lpCount * BACKUP_LP_ENTRY_SIZE > m_lpMap.size())
        return FALSE;
    return WriteU64(file, m_lvDataStart) && WriteU64(file, m_lpSectors) && WriteU32(file, m_lpShift) &&
           WriteU32(file, m_lpCount) && WriteBytes(file, m_lpMap.data(), m_lpCount * BACKUP_LP_ENTRY_SIZE);
}

BOOL CDiskVolume::LoadBackupMemberTables()
{
    m_memberNames.clear();
    m_memberNameExtras.clear();
    m_lpMap.clear();
    m_lpCount = 0;
    DWORD offset = 0;
    if (!FindBackupTableEntry(0, BACKUP_PAIR_MEMBER_TABLES, offset) || !BackupSeek(m_backupFile, offset))
        return FALSE;
    DWORD limit = GetBackupSectionEnd(0);
    WORD members = 0;
    if (!ReadBytes(m_backupFile, m_memberSetHeader, 16) || !ReadU32(m_backupFile, m_memberSetValues[0]) ||
        !ReadU32(m_backupFile, m_memberSetValues[1]) || !ReadU16(m_backupFile, members) ||
        members >= BACKUP_MEMBER_LIMIT)
        return FALSE;
    // Parts already read are dropped so that no half-filled member list or map is used.
    auto discard = [&]() {
        m_memberNames.clear();
        m_memberNameExtras.clear();
        m_lpMap.clear();
        m_lpCount = 0;
        m_logicalVolume = 0;
        return FALSE;
    };
    for (WORD i = 0; i < members; ++i) {
        WORD n = 0;
        DWORD at = 0;
        // One member takes its 2-byte length, the name and 16 extra bytes: a 5-character name
        // needs 23 bytes inside the section.
        if (!BackupTell(m_backupFile, at) || !ReadU16(m_backupFile, n) || (ULONGLONG)at + 2 + n + 16 > limit)
            return discard();
        std::string name(n, '\0');
        std::vector<BYTE> extra(16);
        if (!ReadBytes(m_backupFile, name.data(), n) || !ReadBytes(m_backupFile, extra.data(), 16))
            return discard();
        m_memberNames.push_back(CString(name.c_str()));
        m_memberNameExtras.push_back(std::move(extra));
    }
    DWORD count = 0, at = 0;
    if (!ReadU64(m_backupFile, m_lvDataStart) || !ReadU64(m_backupFile, m_lpSectors) ||
        !ReadU32(m_backupFile, m_lpShift) || !ReadU32(m_backupFile, count) || !BackupTell(m_backupFile, at))
        return discard();
    // The map must fit a 32-bit read and the section. A shift of 64 or more is refused because C++
    // does not define it for 64-bit values.
    if ((ULONGLONG)count * BACKUP_LP_ENTRY_SIZE > 0xFFFFFFFFull ||
        (ULONGLONG)at + (ULONGLONG)count * BACKUP_LP_ENTRY_SIZE > limit || m_lpShift >= 64)
        return discard();
    m_lpMap.resize((size_t)count * BACKUP_LP_ENTRY_SIZE);
    if (!ReadBytes(m_backupFile, m_lpMap.data(), (DWORD)m_lpMap.size()))
        return discard();
    m_lpCount = count;
    m_memberCount = (int)m_memberNames.size();
    // Replaces the value OpenBackupFile took from the file header; from here on the source class
    // decides.
    m_logicalVolume = m_sourceClass == 2 ? 1 : 0;
    return TRUE;
}
