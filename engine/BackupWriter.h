// The backup writer's work without a window: one section of a file-system
// backup file for the document's source, the full folder tree in a new
// file or the changes since the sections already in an existing one. The
// backup dialog and the test tool host it.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_set>
#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CFileRecord;
class CFileRecordList;
class CRecoveryEngine;

// What the host shows and answers while a section is written.
class IBackupWriteHost {
public:
    virtual ~IBackupWriteHost() = default;
    virtual void ShowStatus(UINT) {}
    virtual void ShowFolder(const CString&) {}
    virtual void ShowEntry(const char*) {}
    virtual void ShowCounts(int, int) {}
    // Pumps one message; the writer then asks IsCancelled.
    virtual void Pump() {}
    virtual bool IsCancelled() { return false; }
    // Display width of the folder text in characters.
    virtual int GetPathWidth() { return 30; }
};

// Folders deeper than this are not entered (a damaged volume can claim any depth).
const int BACKUP_MAX_FOLDER_DEPTH = 256;

class CBackupWriter {
public:
    CBackupWriter(CCorvessaDoc& doc, IBackupWriteHost& host);
    ~CBackupWriter();

    // The whole write of one section; true on success. A new file is
    // removed on failure; an existing one is cut back to where it was.
    BOOL Run();

    BOOL WriteBackupSection();
    BOOL WriteSectionHeader(DWORD section);
    BOOL WriteBootArea();
    BOOL WriteFolderTree(DWORD rootKey);
    BOOL WriteFullFolder(DWORD key, const CFileRecordList& list);
    BOOL WriteDeltaFolder(DWORD key, const CFileRecordList& live);
    BOOL WriteEntryRecord(const CFileRecord& record);
    BOOL WriteRemovedEntry(const CFileRecord& record);
    BOOL WriteExtentBlock(const BYTE* map);
    BOOL WriteLocationIndex();

    CString m_targetPath;
    int m_appending = 0;
    int m_sectionNumber = 1;
    int m_folderCount = 0;
    int m_fileCount = 0;
    // Why the last run failed ("" on success), for tests and the tool.
    std::string m_failure;

private:
    BOOL Fail(const char* why);
    BOOL CheckCancel();
    BOOL WalkSubfolders(const CFileRecordList& list);
    void CountRecord(const CFileRecord& record);
    BYTE* BuildEntryMap(const CFileRecord& record);

    CCorvessaDoc& m_doc;
    IBackupWriteHost& m_host;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    HANDLE m_file;
    std::unordered_set<DWORD> m_visitedFolders;
    CString m_currentPath;
    DWORD m_savedAttributes = 0;
    int m_folderRecordCount = 0;
    DWORD m_folderIndexOffset = 0;
    DWORD m_sourceNameLength = 0;
    std::string m_sourceName;
    std::vector<BYTE> m_baseRecords;
    std::vector<BYTE> m_deltaRecords;
    std::vector<std::pair<DWORD, DWORD>> m_locationPairs;
    int m_depth = 0;
};
