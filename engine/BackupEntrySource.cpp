/*
 * Presents the entries stored in a backup file as CFileRecords and copies an entry's stored
 * extents into an in-memory extent map. The volume holds the read position: opening a folder by
 * key sets it and FindNextBackupEntry moves it on, so an open has to come first and two listings
 * on one volume cannot be mixed.
 */
#include "engine/BackupEntrySource.h"

#include "core/DiskVolume.h"
#include "engine/ExtentMap.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"

#include <cstring>

BOOL FindNextBackupEntry(CDiskVolume& volume, CFileRecord& out)
{
    CBackupEntryRecord entry;
    if (!volume.ReadNextBackupEntry(entry))
        return FALSE;
    out.SetName(entry.name.c_str());
    out.m_attributes = entry.attributes;
    // The time was stored as one 64-bit number; 0x0000000500000007 gives high 5 and low 7.
    out.m_modified.dwHighDateTime = (DWORD)(entry.modified >> 32);
    out.m_modified.dwLowDateTime = (DWORD)entry.modified;
    out.m_location = entry.location;
    out.m_size = entry.size;
    // Cleared so that a record the caller reuses keeps nothing from the entry before.
    memset(out.m_shortName, 0, sizeof out.m_shortName);
    out.m_created = FILETIME{0, 0};
    out.m_accessed = FILETIME{0, 0};
    out.m_parentLocation = volume.m_backupFolderKey;
    out.m_parentRecordNumber = volume.m_backupFolderKey;
    out.m_recordNumber = out.m_location;
    out.m_inode = (DWORD)out.m_location;
    out.m_kind = out.IsDirectory() ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
    out.m_status = RECORD_STATUS_NORMAL;
    return TRUE;
}

BOOL FindFirstBackupEntryRecord(CDiskVolume& volume, DWORD key, CFileRecord& out)
{
    return volume.FindFirstBackupEntry(key) && FindNextBackupEntry(volume, out);
}

BYTE* ReadBackupExtentMap(CDiskVolume& volume, const CFileRecord& record)
{
    CBackupEntryRecord entry;
    std::vector<BYTE> runs;
    if (!volume.ReadBackupEntryRuns(record, entry, runs) || entry.extentCount == 0)
        return nullptr;
    size_t size = GetExtentEntrySize(entry.extentKind);
    // The runs are copied as one block, so stored and in-memory entry sizes must agree and the
    // length must fit exactly: 3 extents of 8 bytes would need 24 bytes.
    if (size == 0 || size != BackupExtentSize(entry.extentKind) || runs.size() != (size_t)entry.extentCount * size)
        return nullptr;
    BYTE* map = AllocExtentMap(entry.extentCount, entry.extentKind);
    if (!map)
        return nullptr;
    memcpy(map + EXTENT_MAP_HEADER_SIZE, runs.data(), runs.size());
    return map;
}

namespace {
class CBackupFolderSource : public CFolderSource {
public:
    explicit CBackupFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    ULONGLONG FolderKey(const CDiskVolume& volume, const CFileRecord& folder) const override
    {
        // CBackupWriter files a subfolder under this same value, so the lookup finds it.
        return volume.GetEntryLocationCluster(folder);
    }
    int Open(ULONGLONG key) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        return volume && volume->FindFirstBackupEntry((DWORD)key);
    }
    int Next(CFileRecord& out) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        return volume && FindNextBackupEntry(*volume, out);
    }

private:
    CRecoveryEngine& m_engine;
};
}

std::unique_ptr<CFolderSource> MakeBackupFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CBackupFolderSource>(engine);
}
