// Folder enumeration: the choice of folder source, the listings built on it,
// the folder tests and the size and deletion queries of records.
#include "engine/FolderSource.h"
#include "engine/BackupEntrySource.h"
#include "engine/DeletionLogSource.h"
#include "engine/RecoveryEngine.h"

#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "engine/EntryReader.h"
#include "engine/ExtentMap.h"
#include "core/RawArray.h"

#include <cstring>

// The default key is the low 32 bits of the folder's location. A source that finds its folders by
// another field has to override this.
ULONGLONG CFolderSource::FolderKey(const CDiskVolume&, const CFileRecord& folder) const
{
    return (DWORD)folder.m_location;
}

namespace {
bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

// The listing filter: no "." and "..", no folder at location 0.
bool PassesListingFilter(const CFileRecord& record)
{
    if (IsDotName(record.GetName()))
        return false;
    // Only folders are dropped for location 0. A file there passes, since an empty file on FAT has
    // no first cluster and stores 0.
    return !(record.IsDirectory() && record.m_location == 0);
}

bool IsFatCode(WORD code)
{
    return code == FS_FAT || code == FS_FAT32;
}

// FAT12/FAT16/FAT32, and the volumes whose folders take the same reader.
class CFatFolderSource : public CFolderSource {
public:
    explicit CFatFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    int Open(ULONGLONG key) override { return m_engine.OpenFatFolder((DWORD)key); }
    int Next(CFileRecord& out) override { return m_engine.ReadFatEntry(out); }
    int OpenAndReadFirst(ULONGLONG key, CFileRecord& out) override
    {
        return m_engine.FindFirstFatEntry((DWORD)key, out);
    }
    int GetDotEntryLocations(DWORD* self, DWORD* parent) override
    {
        CDiskVolume* volume = m_engine.GetVolume();
        // Both results are set to the root first, so a caller that ignores a return of 0 still
        // gets a defined location.
        if (self)
            *self = volume->m_rootLocation;
        if (parent)
            *parent = volume->m_rootLocation;
        WORD code = volume->m_fsCode;
        if (IsFatCode(code)) {
            const BYTE* e = m_engine.GetFatReader().GetSectorBuffer();
            // Looks straight into the reader's sector buffer, so it has to run right after the
            // open, while the folder's first sector is loaded. Directory entries are 32 bytes and
            // names are padded with blanks to 8, so "." and ".." must be the first two. The cursor
            // doesn't move.
            if (memcmp(e, ".       ", 8) != 0 || memcmp(e + 32, "..      ", 8) != 0)
                return 0;
            if (self)
                *self = volume->GetDirEntryFirstCluster(e);
            if (parent)
                *parent = volume->GetDirEntryFirstCluster(e + 32);
            return 1;
        }
        if (code >= 6 && code <= 10) {
            CFileRecord dot, dotDot;
            if (!Next(dot) || !Next(dotDot) || !dot.IsDirectory() || !dotDot.IsDirectory() ||
                !dot.GetName() || strcmp(dot.GetName(), ".") != 0 || !dotDot.GetName() ||
                strcmp(dotDot.GetName(), "..") != 0)
                return 0;
            if (self)
                *self = (DWORD)dot.m_location;
            if (parent)
                *parent = (DWORD)dotDot.m_location;
            return 1;
        }
        return 0;
    }
    // A FAT directory entry stores size 0 for a folder, so its extent is only known by reading it
    // through.
    bool MeasuresFolders() const override { return IsFatCode(m_engine.GetVolume()->m_fsCode); }
    DWORD GetSectorsRead() const override { return m_engine.GetFatReader().GetSectorsRead(); }

private:
    CRecoveryEngine& m_engine;
};
}

// One source of each kind is made up front and owned here; the pointers given out are borrowed and
// end with the table.
CFolderSourceTable::CFolderSourceTable(CRecoveryEngine& engine)
    : m_fat(std::make_unique<CFatFolderSource>(engine)),
      m_ntfs(MakeNtfsFolderSource(engine)),
      m_iso(MakeIsoFolderSource(engine)),
      m_udf(MakeUdfFolderSource(engine)),
      m_backup(MakeBackupFolderSource(engine)),
      m_log(MakeDeletionLogFolderSource(engine)),
      m_unix(MakeUnixFolderSource(engine))
{
}

CFolderSourceTable::~CFolderSourceTable() = default;

CFolderSource* CFolderSourceTable::ForFileSystem(WORD fsCode) const
{
    switch (fsCode) {
    case FS_NONE:
        return nullptr;
    case FS_NTFS:
        return m_ntfs.get();
    case FS_UDF:
        return m_udf.get();
    case FS_CDFS:
        return m_iso.get();
    default:
        // The codes named above are matched first. Any other code outside 6 to 16 ends at the FAT
        // source, not at null, so a new file system needs its own case.
        if (fsCode >= 6 && fsCode <= 16)
            return m_unix.get();
        // FAT12/FAT16 and FAT32
        return m_fat.get();
    }
}

// ---------------------------------------------------------------------------
// Choosing the source

CFolderSource* CRecoveryEngine::SelectSource()
{
    if (!m_volume || m_volume->m_fsCode == FS_NONE)
        return nullptr;
    // The mode outranks the file system: in backup or deletion log mode the volume's code no
    // longer matters.
    switch (GetEntrySourceMode()) {
    case ENTRY_SOURCE_BACKUP:
        return m_sources->Backup();
    case ENTRY_SOURCE_DELETION_LOG:
        return m_sources->DeletionLog();
    default:
        return m_sources->ForFileSystem(m_volume->m_fsCode);
    }
}

// Chooses for one folder, in a fixed order. Backup mode wins over the folder's own marks; then a
// folder from the deletion log goes to that source even if the engine isn't in log mode; the rest
// follow the general choice.
CFolderSource* CRecoveryEngine::SelectSource(const CFileRecord& folder)
{
    if (!m_volume || m_volume->m_fsCode == FS_NONE)
        return nullptr;
    if (GetEntrySourceMode() == ENTRY_SOURCE_BACKUP)
        return m_sources->Backup();
    if (folder.m_status == RECORD_STATUS_LOG_FOLDER || folder.m_status == RECORD_STATUS_LOG_FOLDER_DELETED ||
        folder.m_kind == RECORD_KIND_LOG)
        return m_sources->DeletionLog();
    return SelectSource();
}

bool CRecoveryEngine::IsFatVolume() const
{
    return m_volume && IsFatCode(m_volume->m_fsCode);
}

// ---------------------------------------------------------------------------
// Enumeration protocol

int CRecoveryEngine::OpenFatFolder(DWORD cluster)
{
    // The engine's settings are copied to the reader at each open, so changing them during an
    // enumeration has no effect on it until the next open.
    m_fat.Bind(m_volume);
    m_fat.m_listDeleted = m_listDeleted;
    m_fat.m_chainFatCopy = m_chainFatCopy;
    m_fat.m_freeTestFatCopy = m_freeTestFatCopy;
    return m_fat.Open(cluster);
}

int CRecoveryEngine::FindFirstFatEntry(DWORD cluster, CFileRecord& out)
{
    return OpenFatFolder(cluster) && m_fat.ReadEntry(out);
}

int CRecoveryEngine::FindFirstEntry(DWORD location)
{
    // There is a single open source, so a new open replaces the one before. Finish one folder
    // before opening another, or FindNextEntry goes on with the new one.
    m_open = SelectSource();
    return m_open && m_open->Open(location) ? 1 : 0;
}

int CRecoveryEngine::OpenEntryFolder(const CFileRecord& folder)
{
    m_open = SelectSource(folder);
    // The chosen source picks the key, as sources differ in the field they need. The volume can be
    // dereferenced because SelectSource gives null without one.
    return m_open && m_open->Open(m_open->FolderKey(*m_volume, folder)) ? 1 : 0;
}

int CRecoveryEngine::OpenFolderAndReadFirst(DWORD location, CFileRecord& out)
{
    m_open = SelectSource();
    return m_open && m_open->OpenAndReadFirst(location, out) ? 1 : 0;
}

int CRecoveryEngine::OpenEntryFolderAndReadFirst(const CFileRecord& folder, CFileRecord& out)
{
    m_open = SelectSource(folder);
    return m_open && m_open->OpenAndReadFirst(m_open->FolderKey(*m_volume, folder), out) ? 1 : 0;
}

// Returns 0 at the end of the folder, and also when nothing was opened or the volume is gone or
// has no file system.
int CRecoveryEngine::FindNextEntry(CFileRecord& out)
{
    // The source chosen at the open holds the cursor.
    return m_open && m_volume && m_volume->m_fsCode != FS_NONE && m_open->Next(out) ? 1 : 0;
}

int CRecoveryEngine::GetDotEntryLocations(DWORD* self, DWORD* parent)
{
    return m_open && m_volume ? m_open->GetDotEntryLocations(self, parent) : 0;
}

// ---------------------------------------------------------------------------
// Listings

CFileRecordList* CRecoveryEngine::ListFolder(DWORD location)
{
    // The caller owns the list. It is not null even if the folder can't be opened; it is then
    // empty.
    auto* list = new CFileRecordList;
    ListFolderInto(location, *list);
    return list;
}

CFileRecordList* CRecoveryEngine::ListEntryFolder(const CFileRecord& folder)
{
    // NTFS finds a folder by its record number, the others by its location; either is cut to 32
    // bits.
    DWORD key = m_volume && m_volume->m_fsCode == FS_NTFS ? (DWORD)folder.m_recordNumber : (DWORD)folder.m_location;
    return ListFolder(key);
}

CFileRecordList* CRecoveryEngine::NewFolderList(DWORD location)
{
    // Null means that no source is set, while a folder that can't be opened gives an empty list.
    return IsSourceSet() ? ListFolder(location) : nullptr;
}

CFileRecordList* CRecoveryEngine::NewEntryFolderList(const CFileRecord& folder)
{
    return IsSourceSet() ? ListEntryFolder(folder) : nullptr;
}

int CRecoveryEngine::ListFolderInto(DWORD location, CFileRecordList& list)
{
    list.RemoveAll();
    if (!FindFirstEntry(location))
        return 0;
    CFileRecord record;
    // Each source names every entry it hands out: the name moves into the list.
    while (FindNextEntry(record)) {
        // The filter has to run first, because AddTaking moves the name out of the record, which
        // is then reused for the next entry. When the list can't grow, the loop stops, but the
        // entries so far are kept and the result is still 1.
        if (PassesListingFilter(record) && !list.AddTaking(record))
            break;
    }
    EndEnumeration();
    return 1;
}

int CRecoveryEngine::FillEntryFolderList(const CFileRecord& folder, CFileRecordList& list)
{
    DWORD key = m_volume && m_volume->m_fsCode == FS_NTFS ? (DWORD)folder.m_recordNumber : (DWORD)folder.m_location;
    return ListFolderInto(key, list);
}

int CRecoveryEngine::FillFolderList(DWORD location, CFileRecordList& list)
{
    return IsSourceSet() ? ListFolderInto(location, list) : 0;
}

int CRecoveryEngine::ListEntryFolderInto(const CFileRecord& folder, CFileRecordList& list)
{
    return IsSourceSet() ? FillEntryFolderList(folder, list) : 0;
}

// ---------------------------------------------------------------------------
// Folder tests

BOOL CRecoveryEngine::IsFolderEmpty(DWORD location, DWORD* parentLocation)
{
    // TRUE covers failure too: no source, or a folder that can't be opened, counts as empty.
    if (!IsSourceSet() || !FindFirstEntry(location))
        return TRUE;
    DWORD self = 0, parent = 0;
    // Asked right after the open, before any entry is read, because a source may need its first
    // sector or first entries for this.
    if (!GetDotEntryLocations(&self, &parent)) {
        EndEnumeration();
        return TRUE;
    }
    if (parentLocation)
        *parentLocation = parent;
    CFileRecord record;
    BOOL empty = TRUE;
    while (FindNextEntry(record)) {
        if (PassesListingFilter(record)) {
            empty = FALSE;
            break;
        }
    }
    EndEnumeration();
    return empty;
}

BOOL CRecoveryEngine::HasSubfolder(DWORD location)
{
    if (!IsSourceSet() || !FindFirstEntry(location))
        return FALSE;
    CFileRecord record;
    BOOL found = FALSE;
    while (FindNextEntry(record)) {
        if (PassesListingFilter(record) && record.IsDirectory()) {
            found = TRUE;
            break;
        }
    }
    EndEnumeration();
    return found;
}

// ---------------------------------------------------------------------------
// Entry queries

namespace {
// Sectors of a folder that has no size: enumerated to its end.
bool MeasureFolder(CRecoveryEngine& engine, CFolderSource* source, const CFileRecord& folder, ULONGLONG& sectors)
{
    if (!engine.OpenEntryFolder(folder))
        return false;
    CFileRecord record;
    // The entries themselves aren't wanted; reading to the end makes the source pass over all the
    // folder's sectors and count them.
    while (engine.FindNextEntry(record)) {
    }
    engine.EndEnumeration();
    // Read after the enumeration has ended, so EndEnumeration must leave the counter alone.
    sectors = source->GetSectorsRead();
    return true;
}
}

// For a measured folder this opens and reads it, which replaces any enumeration in progress. Don't
// call it between two FindNextEntry calls of a listing.
DWORD CRecoveryEngine::GetEntryClusterCount(const CFileRecord& record)
{
    if (!IsSourceSet() || !m_volume)
        return 0;
    CFolderSource* source = SelectSource();
    if (record.IsDirectory() && source && source->MeasuresFolders()) {
        ULONGLONG sectors = 0;
        if (!MeasureFolder(*this, source, record, sectors))
            return 0;
        DWORD perCluster = m_volume->m_sectorsPerCluster ? m_volume->m_sectorsPerCluster : 1;
        // Rounds up: 9 sectors at 8 per cluster give (9 + 7) / 8 = 2. A cluster size of 0 sectors
        // was turned into 1 above to avoid dividing by zero.
        return (DWORD)((sectors + perCluster - 1) / perCluster);
    }
    if (m_volume->m_clusterSize == 0)
        return 0;
    return (DWORD)((record.m_size + m_volume->m_clusterSize - 1) / m_volume->m_clusterSize);
}

bool CRecoveryEngine::GetEntryRuns(const CFileRecord& record, std::vector<RunEntry>& runs)
{
    runs.clear();
    if (!m_volume)
        return false;
    CEntryReader reader(m_volume);
    if (!reader.Open(&record, m_freeTestFatCopy, FALSE))
        return false;
    // The map belongs to this method and must go back through FreeExtentMap. Without a map the
    // result is still true with no runs, so false means only that the record couldn't be opened or
    // there is no volume.
    BYTE* map = reader.BuildExtentMap();
    if (map) {
        // Only the low 32 bits of a run's first cluster and count are used.
        DWORD count = GetExtentMapCount(map);
        for (DWORD i = 0; i < count; ++i) {
            ExtentEntry e;
            if (!GetExtentEntry(map, i, e))
                break;
            runs.push_back(RunEntry{(DWORD)e.start, (DWORD)e.length});
        }
        FreeExtentMap(map);
    }
    reader.Close();
    return true;
}

ULONGLONG CRecoveryEngine::GetEntrySectorCount(const CFileRecord& record)
{
    if (!IsSourceSet() || !m_volume)
        return 0;
    CFolderSource* source = SelectSource();
    if (record.IsDirectory() && source && source->MeasuresFolders()) {
        ULONGLONG sectors = 0;
        return MeasureFolder(*this, source, record, sectors) ? sectors : 0;
    }
    if (m_volume->m_sectorSize == 0)
        return 0;
    // Rounds up as well: 513 bytes in sectors of 512 give 1024 / 512 = 2, and size 0 gives 0.
    return (record.m_size + m_volume->m_sectorSize - 1) / m_volume->m_sectorSize;
}

ULONGLONG CRecoveryEngine::GetEntryByteSize(const CFileRecord& record)
{
    if (m_volume && IsSourceSet() && record.IsDirectory()) {
        CFolderSource* source = SelectSource();
        if (source && source->MeasuresFolders()) {
            ULONGLONG sectors = 0;
            // The sector count is 64 bits wide, so the product is too. A folder that can't be
            // opened gives 0, not its recorded size.
            return MeasureFolder(*this, source, record, sectors) ? sectors * m_volume->m_sectorSize : 0;
        }
    }
    return record.m_size;
}

BOOL CRecoveryEngine::IsEntryDeleted(const CFileRecord* record)
{
    if (!record || !record->GetName() || !m_volume)
        return FALSE;
    // Only records read directly from FAT need the tests below; for others the status decides.
    if (GetEntrySourceMode() == ENTRY_SOURCE_BACKUP || !IsFatVolume())
        return record->m_status != 0;
    // 0xE5 as the first name byte marks a deleted FAT entry. The cast matters where char is
    // signed: the byte would read as -27 and not equal 229.
    if ((BYTE)record->m_shortName[0] == 0xE5)
        return TRUE;
    // The name can be intact while the first cluster is free, so the allocation table chosen for
    // free tests has the last word.
    return m_volume->IsFirstClusterFree(*record, m_freeTestFatCopy);
}

DWORD CRecoveryEngine::GetEntryFirstCluster(const CFileRecord& record)
{
    if (!m_volume)
        return 0;
    if (IsFatVolume())
        return (DWORD)record.m_location;
    // Stand-in until the entry readers of the other file systems exist: the
    // record's location where it is a cluster, else none.
    return GetRecordFirstCluster(&record, m_volume);
}
