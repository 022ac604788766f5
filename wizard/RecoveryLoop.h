// The recovery loop: writes found records (files, then folders recursed
// into) to a destination folder, restoring their times and attributes. The
// recover dialog drives it with its window; fsprobe and the tests drive it
// with scripted answers and no window at all, through IRecoveryHost.
//
// Names found on the medium never leave the destination: a file or folder
// name holding a separator, a drive colon, a wildcard, a control character,
// or made of dots is refused before any path is built and replaced by its
// numbered form "#<first data cluster><ext>" (message 51838); reserved device
// names get "~2" (FixReservedDeviceName); every final path must lie inside the
// destination folder the run started in, with no symbolic link on the way;
// files are created with create-new, so nothing is replaced behind the
// user's back.
#pragma once

#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <unordered_set>
#include <vector>

class CCorvessaDoc;
class CDiskVolume;
class CFileRecordList;
class CRecoveryEngine;

// Answers of the overwrite questions (as the overwrite dialogs give them).
#ifndef OVERWRITE_YES
#define OVERWRITE_YES 6
#define OVERWRITE_NO 7
#define OVERWRITE_SAVE_AS 1078
#define OVERWRITE_CANCEL 2
#endif

// How one record of the run ended.
enum class RecoveryOutcome {
    Written,     // the file was written whole (or a folder made or entered)
    ZeroFilled,  // written, with unreadable parts filled with zeros
    Skipped,     // left out: an answer, a size limit, a cancelled choice
    Failed,      // not written: the reason says why
};

// What the loop needs of its window (or of a script).
class IRecoveryHost {
public:
    virtual ~IRecoveryHost() = default;
    // Controls 1016/1018 (name, size), 1056 (folder relative to the
    // destination, whole: the window shortens it), 1014 (progress).
    virtual void ShowFile(const char* name, ULONGLONG size) { (void)name; (void)size; }
    virtual void ShowFolder(const char* relativePath) { (void)relativePath; }
    virtual void SetProgress(int percent) { (void)percent; }
    // Passes on one pending window message (Cancel may set the stop flag).
    virtual void Pump() {}
    // The overwrite question for an existing file at path (the record's
    // display name is name): sets answer and the do-not-ask-again flag.
    virtual void AskOverwrite(const char* path, const char* name, const CFileRecord& record, int& answer,
                              int& doNotAsk) = 0;
    virtual void AskFolderOverwrite(const char* path, int& answer, int& doNotAsk) = 0;
    // Another destination folder ("X:\..."); false when none was chosen.
    virtual bool ChooseDestination(CString& folder) = 0;
    // The FAT copy choice for record: IDOK when the engine's chosen FAT copy
    // now holds the user's choice.
    virtual int ChooseFatCopy(CRecoveryEngine& engine, const CFileRecord& record) = 0;
    // One record handled. depth 0 is the list the run started with, index
    // the record's index there. text: the path written, or the reason.
    virtual void OnRecordDone(const CFileRecord& record, int depth, int index, RecoveryOutcome outcome,
                              const char* text)
    {
        (void)record; (void)depth; (void)index; (void)outcome; (void)text;
    }
};

// Answers fixed in advance: overwrite No (or the given answer), no other
// destination, the FAT copy choice cancelled. What fsprobe uses.
class CScriptedRecoveryHost : public IRecoveryHost {
public:
    void AskOverwrite(const char*, const char*, const CFileRecord&, int& answer, int& doNotAsk) override
    {
        answer = m_fileAnswer;
        doNotAsk = m_fileDoNotAsk;
        ++m_fileQuestions;
    }
    void AskFolderOverwrite(const char*, int& answer, int& doNotAsk) override
    {
        answer = m_folderAnswer;
        doNotAsk = m_folderDoNotAsk;
        ++m_folderQuestions;
    }
    bool ChooseDestination(CString& folder) override
    {
        ++m_destinationQuestions;
        if (m_destinations.empty())
            return false;
        folder = m_destinations.front();
        m_destinations.erase(m_destinations.begin());
        return true;
    }
    int ChooseFatCopy(CRecoveryEngine& engine, const CFileRecord& record) override;

    int m_fileAnswer = OVERWRITE_NO;
    int m_fileDoNotAsk = 0;
    int m_folderAnswer = OVERWRITE_YES;
    int m_folderDoNotAsk = 0;
    // Folders ChooseDestination hands out in turn.
    std::vector<CString> m_destinations;
    // The FAT copy choice: IDOK with this copy, or IDCANCEL when below -1.
    int m_fatCopyChoice = -2;
    int m_fileQuestions = 0;
    int m_folderQuestions = 0;
    int m_destinationQuestions = 0;
    int m_fatCopyQuestions = 0;
};

// The found files of a lost-data type folder (record kind 170): the
// document's found-file list of the type index the record carries; null
// for any other record or an unknown type.
CFileRecordList* GetFoundTypeList(CCorvessaDoc& document, const CFileRecord& record);

class CRecoveryLoop {
public:
    CRecoveryLoop(CCorvessaDoc& document, IRecoveryHost& host);
    ~CRecoveryLoop();
    CRecoveryLoop(const CRecoveryLoop&) = delete;
    CRecoveryLoop& operator=(const CRecoveryLoop&) = delete;

    // Volume, engine and copy buffer; false without a volume or memory.
    bool Begin();
    // Writes the records of list to destinationFolder ("X:\..."): 1 when
    // every record was handled, 0 when the run stopped.
    int Run(CFileRecordList& list, const char* destinationFolder);

    // The steps of the run (public for the dialog and the tests).
    int RecoverItems(CFileRecordList& list);
    int PrepareDestination();
    int CloseDestination();
    int MakeNumberedName();
    int MarkFolderVisited(DWORD key);
    int MarkEntryFolderVisited(const CFileRecord& record);
    int GrowVisitedKeys();

    // Cancel: the run stops after the chunk in progress.
    void RequestStop() { m_stop = 1; }
    int IsStopped() const { return m_stop; }
    const CString& GetDestinationBase() const { return m_destBase; }
    const CString& GetCurrentDestination() const { return m_currentDest; }
    const CString& GetDestinationPath() const { return m_destPath; }
    WORD GetDestinationKind() const { return m_destKind; }

private:
    enum Diagnosis { GO_ON, OTHER_DESTINATION, FULL_DISK, STOP_RUN };

    int RecoverFiles(CFileRecordList& list, int pass, const std::vector<BYTE>& deleted);
    int RecoverFolders(CFileRecordList& list, int pass, const std::vector<BYTE>& deleted, CFileRecordList& levelList);
    int CopyData();
    Diagnosis DiagnoseCreateFailure();
    // 1 when another destination was chosen (the same record is tried
    // again), 0 when the run ends.
    int ChooseOtherDestination();
    int AskFullDisk();
    void RebuildCurrentDestination();
    bool IsPathAllowed(const char* path);
    bool CreateOutput();
    // Closes and deletes a file made before the source could be opened.
    void DropOutput();
    void Report(RecoveryOutcome outcome, const char* text);
    void Skip(const char* reason) { m_skipReason = reason; }
    // Shows message id with an optional %s or %c argument; its answer. The
    // text is kept as the reason of the current record.
    int Message(UINT id, const char* arg, UINT style = MB_OK | MB_ICONEXCLAMATION);
    int MessageChar(UINT id, char letter, UINT style = MB_OK | MB_ICONEXCLAMATION);
    bool ReadWithQuestion(BYTE* buffer, ULONGLONG first, int sectors, size_t chunk, size_t& valid);

    CCorvessaDoc& m_document;
    IRecoveryHost& m_host;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;

    int m_success = 1;
    CString m_relativePath;
    CString m_currentDest;
    CString m_destBase;
    int m_depth = 0;
    int m_index = 0;
    int m_startIndex = 0;
    std::vector<DWORD> m_visitedKeys;
    size_t m_visitedCapacity = 0;
    CEntryReader m_reader;
    DWORD m_bufferSize = 0;
    std::vector<BYTE> m_buffer;
    CFileRecord* m_record = nullptr;
    CString m_nameText;
    CString m_destPath;
    ULONGLONG m_fileSize = 0;
    ULONGLONG m_remaining = 0;
    ULONGLONG m_written = 0;
    HANDLE m_output = INVALID_HANDLE_VALUE;
    int m_fileAnswer = OVERWRITE_YES;
    int m_fileDoNotAsk = 0;
    int m_folderAnswer = OVERWRITE_YES;
    int m_folderDoNotAsk = 0;
    int m_stop = 0;
    int m_destChecked = 0;
    WORD m_destKind = 0;
    int m_createFailed = 0;
    // Per record: why it was left out, the last message, zero-filled bytes.
    CString m_skipReason;
    CString m_lastMessage;
    ULONGLONG m_zeroFilledBytes = 0;
    bool m_skipAllShortReads = false;
    // The last folder found free of symbolic links, below which base.
    CString m_checkedFolder;
    CString m_checkedBase;
    // Files this loop made: a second record of one name is written beside them.
    std::unordered_set<std::string> m_madePaths;
};

// Destination file-system kinds.
enum : WORD { DEST_FS_UNKNOWN = 0, DEST_FS_FAT16 = 1, DEST_FS_FAT32 = 2, DEST_FS_NTFS = 3 };

// The string id shown when a file fails: 51221 unless a saver set another.
void SetSaveErrorMessageId(int id);
int GetSaveErrorMessageId();

// "aux", "con" (alone or with an extension) and "com1".."com9",
// "lpt1".."lpt9" get "~2" after their device part; every other name is kept.
void FixReservedDeviceName(CString& name);
// name~n.ext for the first n from 1 whose path is free; false after 10,000.
bool MakeUniqueDestinationPath(CString& path);
// folder~n for the first free n; false after 10,000.
bool MakeUniqueFolderName(CString& path);
// The file-system name of the path's drive (at most 15 characters).
int GetVolumeFsName(const char* path, char* name, size_t nameSize);
// Creates every folder on the way to path (failures are not reported).
int CreateFolderPath(const char* path);
int IsCdromDrive(char letter);
// A name that may stand as one component under the destination: not
// empty, ".", ".." or only dots and spaces, no trailing dot or space, no \ / : * ? " < > |, no
// character below 32 or DEL, at most 255 bytes, and expressible on the host.
bool IsAcceptableMediumName(const char* name);
// The bad-sector question with the caller's text: 3, 4, 5 or 1097.
int AskBadSectorWithText(const char* text);
// Folder and name joined with one backslash.
CString JoinDestination(const char* folder, const char* name);
// True when a component of path below folder (or path itself) is a symbolic link.
bool HasSymlinkBelow(const char* folder, const char* path);
