// The folder sources behind the engine's enumeration: one object per file
// system or entry source, chosen once per open (CRecoveryEngine::SelectSource).
// Private to engine/.
#pragma once

#include "platform/win32/Win32Types.h"

#include <memory>

class CDiskVolume;
class CFileRecord;
class CRecoveryEngine;

class CFolderSource {
public:
    virtual ~CFolderSource() = default;
    // The key under which the folder a record describes is opened.
    virtual ULONGLONG FolderKey(const CDiskVolume& volume, const CFileRecord& folder) const;
    virtual int Open(ULONGLONG key) = 0;
    virtual int Next(CFileRecord& out) = 0;
    virtual int OpenAndReadFirst(ULONGLONG key, CFileRecord& out) { return Open(key) && Next(out); }
    // "." and ".." locations of the folder just opened; 0 where folders have none.
    virtual int GetDotEntryLocations(DWORD*, DWORD*) { return 0; }
    // Folders have no size of their own: their length is the sectors read.
    virtual bool MeasuresFolders() const { return false; }
    virtual DWORD GetSectorsRead() const { return 0; }
};

// One row per file system and entry source.
class CFolderSourceTable {
public:
    explicit CFolderSourceTable(CRecoveryEngine& engine);
    ~CFolderSourceTable();
    CFolderSource* ForFileSystem(WORD fsCode) const;
    CFolderSource* Backup() const { return m_backup.get(); }
    CFolderSource* DeletionLog() const { return m_log.get(); }

private:
    std::unique_ptr<CFolderSource> m_fat, m_ntfs, m_iso, m_udf, m_backup, m_log;
    std::unique_ptr<CFolderSource> m_unix;
};

// The NTFS row (engine/NtfsFolderReader.cpp).
std::unique_ptr<CFolderSource> MakeNtfsFolderSource(CRecoveryEngine& engine);
// The UDF row (engine/UdfFolderReader.cpp).
std::unique_ptr<CFolderSource> MakeUdfFolderSource(CRecoveryEngine& engine);
// The UNIX-family row, codes 6 to 16 (engine/UnixFolderSource.cpp).
std::unique_ptr<CFolderSource> MakeUnixFolderSource(CRecoveryEngine& engine);
// The ISO 9660 row (engine/IsoFolderReader.cpp).
std::unique_ptr<CFolderSource> MakeIsoFolderSource(CRecoveryEngine& engine);
