// What a single cluster of a cluster scan turns out to be: on FAT the first
// sector of a lost folder, on NTFS a found MFT record, otherwise a file for
// the content detection.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "core/NtfsFile.h"
#include "engine/FatFolderReader.h"
#include "engine/NtfsFolderReader.h"
#include "engine/NtfsInode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Sorts one location of a scan into the document's lists. ExamineCluster picks the reader by the
// volume's file system code; the FAT reader adds folders to m_foundFolders, the NTFS reader adds
// files to m_foundMftFiles, and other clusters can go to AddFoundFile. Lost folders and MFT files
// also enter m_lostItems. A result of 1 lets the scan go on, 0 stops it, so content that merely
// does not fit must return 1.
const DWORD kStandardInformationBytes = 48;
// A file name value: parent reference, name length at 64, name from 66.
const DWORD kNameLengthOffset = 64, kNameOffset = 66;
// The longest file name value (255 UTF-16 characters after the header).
const DWORD kMaxFileNameValue = kNameOffset + 2 * 255;
const DWORD kFatEntryBytes = 32;
// IsFatDirectorySector looks at 16 entries.
const size_t kFatSectorEntriesBytes = 512;

bool IsDotEntry(const BYTE* entry, const char* name)
{
    return memcmp(entry, name, 8) == 0;
}

// A negative timeOffset marks a date stored without a time, as for the last access, and gives
// midnight. An invalid date leaves the time zero.
FILETIME FatTime(const BYTE* entry, int dateOffset, int timeOffset)
{
    FILETIME time{};
    WORD dosTime = timeOffset >= 0 ? GetLe16(entry + timeOffset) : 0;
    if (!FatDateTimeToFileTime(GetLe16(entry + dateOffset), dosTime, 0, &time))
        time = FILETIME{};
    return time;
}

ULONGLONG Location(DWORD low, DWORD high)
{
    return ((ULONGLONG)high << 32) | low;
}
}

int CCorvessaDoc::ExamineCluster(DWORD cluster, DWORD high)
{
    if (!m_volume)
        return 0;
    WORD fs = m_volume->m_fsCode;
    // For NTFS the two halves form a sector number, not a cluster: ExamineMftRecord passes them on
    // to LoadAtSector.
    if (fs == FS_NTFS)
        return ExamineMftRecord(cluster, high);
    if (fs >= 7 && fs <= 9)
        return ExamineUnixCluster(cluster, high);
    return ExamineFatCluster(cluster, high);
}

int CCorvessaDoc::ExamineFatCluster(DWORD cluster, DWORD high)
{
    int got = 0;
    const BYTE* sector = m_volume->GetReadAheadSectors(m_volume->ClusterToSector(cluster), got, 1);
    if (!sector || got < 1)
        return m_volume->m_status == VOLUME_OK ? 1 : 0;
    // The size test comes first because the second entry is read up to byte 64 of the sector.
    bool dotForm = m_volume->m_sectorSize >= 2 * kFatEntryBytes && IsDotEntry(sector, ".       ") &&
                   IsDotEntry(sector + kFatEntryBytes, "..      ");
    bool folder = dotForm || (m_volume->m_sectorSize >= kFatSectorEntriesBytes &&
                              IsFatDirectorySector(sector, Location(cluster, high), *m_volume));
    if (folder) {
        // Without dot entries the cluster must be free: a nonzero FAT entry means it belongs to a
        // live chain, such as the second cluster of an existing folder. Dot entries are accepted
        // even when the cluster is in use.
        if (!dotForm && m_volume->GetFatEntry(m_engine.m_chainFatCopy, cluster) != 0)
            folder = false;
        else if (m_visitedFolderClusters.Contains(cluster))
            folder = false;
    }
    if (!folder) {
        if (m_addFilesFromClusters)
            AddFoundFile(cluster, high, sector);
        return 1;
    }
    if (m_skipLostFolders)
        return 1;
    CFileRecord record;
    // The returned buffer belongs to this method and is freed once SetName has read it.
    char* known = m_engine.GetFolderName(cluster);
    if (known) {
        record.SetName(known);
        record.m_kind = RECORD_KIND_FOLDER;
        free(known);
    } else {
        char name[24];
        snprintf(name, sizeof name, "# %ld", (long)cluster);
        record.SetName(name);
        record.m_kind = RECORD_KIND_LOST_FOLDER;
    }
    // Without dot entries the first entry may describe a plain file, so the folder bit is set in
    // any case.
    record.m_attributes = sector[11] | RECORD_ATTR_FOLDER;
    record.m_created = FatTime(sector, 16, 14);
    record.m_accessed = FatTime(sector, 18, -1);
    record.m_modified = FatTime(sector, 24, 22);
    record.m_location = Location(cluster, high);
    if (dotForm) {
        record.m_size = GetLe32(sector + 28);
        record.m_parentLocation = m_volume->GetDirEntryFirstCluster(sector + kFatEntryBytes);
    } else {
        record.m_size = 0;
        record.m_parentLocation = RECORD_NO_PARENT;
    }
    record.m_status = RECORD_STATUS_NORMAL;
    m_foundFolders.Add(record);
    if (record.m_kind == RECORD_KIND_LOST_FOLDER)
        m_lostItems.Add(record);
    return 1;
}

int CCorvessaDoc::ExamineMftRecord(DWORD low, DWORD high)
{
    // Every early stop goes on with the next record unless the volume failed.
    auto stop = [this]() { return m_volume->m_status == VOLUME_OK ? 1 : 0; };
    ULONGLONG at = Location(low, high);
    CNtfsInode inode;
    if (!inode.LoadAtSector(m_volume, at))
        return stop();
    BYTE info[kStandardInformationBytes] = {};
    if (inode.ReadAttribute(NTFS_ATTR_STANDARD_INFORMATION, nullptr, 0, info, kStandardInformationBytes) !=
        kStandardInformationBytes)
        return stop();
    CFileRecord record;
    NtfsTimesToLocal(info, record);
    ULONGLONG nameBytes = inode.GetAttributeSize(NTFS_ATTR_FILE_NAME, nullptr);
    // Allows 66 to 576 bytes (66 + 2 * 255), so a damaged size neither causes a huge allocation
    // nor leaves the header incomplete.
    if (nameBytes < kNameOffset || nameBytes > kMaxFileNameValue)
        return stop();
    std::vector<BYTE> value((size_t)nameBytes);
    if (inode.ReadAttribute(NTFS_ATTR_FILE_NAME, nullptr, 0, value.data(), (DWORD)nameBytes) != nameBytes)
        return stop();
    DWORD parent = GetLe32(value.data());
    DWORD count = value[kNameLengthOffset];
    // The length byte must agree with the value's size: 10 characters need 86 bytes, so a value of
    // 80 is rejected before the loop reads past it.
    if (kNameOffset + 2 * (ULONGLONG)count > nameBytes)
        return stop();
    WCHAR wide[256];
    for (DWORD i = 0; i < count; ++i)
        wide[i] = GetLe16(value.data() + kNameOffset + 2 * i);
    char name[2 * 256 + 1] = {0};
    WideToAnsi(name, wide, (int)count);
    // Both conditions are needed: a user's file with a metadata name in an ordinary folder is
    // kept.
    if (parent < 16 && IsNtfsMetadataName(name))
        return stop();
    CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
    if (!data)
        return stop();
    if (!record.SetName(name))
        return 0;
    record.m_attributes = 0;
    // The parent's number stands in the record number; the entry reader
    // still finds the record itself through its location.
    record.m_recordNumber = parent;
    record.m_parentRecordNumber = RECORD_NO_NUMBER;
    record.m_parentLocation = RECORD_NO_PARENT;
    record.m_location = at;
    record.m_size = data->GetSize();
    record.m_status = RECORD_STATUS_DELETED;
    record.m_kind = RECORD_KIND_FILE;
    // With no start cluster (0) the data start falls back to the record's own sector.
    DWORD lcn = inode.GetDataLcn(0);
    record.m_dataStart = lcn ? m_volume->ClusterToSector(lcn) : at;
    m_foundMftFiles.Add(record);
    m_lostItems.Add(record);
    return 1;
}

int CCorvessaDoc::ExamineUnixCluster(DWORD cluster, DWORD high)
{
    // The 16 extra bytes stay zero behind the sector. Unlike the other readers, a failed read here
    // returns 0 whatever the volume status says.
    std::vector<BYTE> buffer((size_t)m_volume->m_sectorSize + 16, 0);
    if (m_volume->ReadSectors(buffer.data(), m_volume->ClusterToSector(cluster), 1) != 1)
        return 0;
    AddFoundFile(cluster, high, buffer.data());
    return 1;
}
