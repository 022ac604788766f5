// The stored entries of a file-system backup file as CFileRecords: the
// backup row of the folder sources and the stored extent maps of its
// entries for the entry reader.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>

class CDiskVolume;
class CFileRecord;
class CFolderSource;
class CRecoveryEngine;

// The next stored entry of the folder that CDiskVolume::FindFirstBackupEntry
// opened, as a record of kind 142 or 147 and status 0; false at the end.
BOOL FindNextBackupEntry(CDiskVolume& volume, CFileRecord& out);
BOOL FindFirstBackupEntryRecord(CDiskVolume& volume, DWORD key, CFileRecord& out);
// The record's stored extent map (free with FreeExtentMap); null when the
// backup holds none for it.
BYTE* ReadBackupExtentMap(CDiskVolume& volume, const CFileRecord& record);

std::unique_ptr<CFolderSource> MakeBackupFolderSource(CRecoveryEngine& engine);
