// NTFS folders as found-entry records: a live folder is listed by walking its
// $I30 index and completing each entry from the child's own MFT record; any
// MFT record (by number or found at a sector) can be turned into a record,
// deleted when its in-use flag is clear. Folder listings therefore hold live
// entries only; deleted files are found by reading MFT records.
#pragma once

#include "engine/NtfsInode.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CDiskVolume;
class CFileRecord;

// MFT record of the root folder.
const DWORD NTFS_ROOT_RECORD = 5;

// One folder's listing: the folder's inode and its walk, and a scratch inode
// for the children.
class CNtfsFolderReader {
public:
    CNtfsFolderReader();
    void Bind(CDiskVolume* volume) { m_volume = volume; }
    // Loads folder record n and starts its index walk; FALSE when either fails.
    BOOL Open(DWORD recordNumber);
    // The next listable entry of the folder (metadata records and DOS names
    // left out); FALSE at the end.
    BOOL ReadEntry(CFileRecord& out);
    CNtfsInode& GetFolderInode() { return m_folder; }

private:
    CDiskVolume* m_volume = nullptr;
    CNtfsInode m_folder;
    CNtfsInode m_child;
    std::vector<BYTE> m_entry;
    bool m_open = false;
};

// What FillRecordFromMft fills in: the whole record, or for a record still
// in use only its kind, attributes, size, number, places and status (its
// name left empty, its times unset), for a walk that lists only the records
// no longer in use.
enum class NtfsFill { Whole, PlacesWhenInUse };
// Fills record from MFT record n. TRUE when filled; also TRUE, with kind 0
// and no name, when the record exists but is no listable file or folder;
// FALSE when the volume reported a read error.
BOOL FillRecordFromMft(CNtfsInode& inode, CDiskVolume* volume, ULONGLONG n, CFileRecord& record,
                       NtfsFill fill = NtfsFill::Whole);
// One of the metadata names of the records below 16 ("$MFT" ... "$UpCase").
BOOL IsNtfsMetadataName(const char* name);
// The standard-information value's creation, last-write and last-access
// times in local time.
void NtfsTimesToLocal(const BYTE* standardInformation, CFileRecord& record);
