// The import of the deletion log without a window: finds "%c:\Quillog.dat"
// on the fixed drives (the last one wins), reads the log once and turns the
// days on which files of the source drive were deleted into day folders of
// the document's deletion-log list. The import dialog and the test tool
// host it.
#pragma once

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CFileRecord;
class CRecoveryEngine;

class IDeletionLogImportHost {
public:
    virtual ~IDeletionLogImportHost() = default;
    virtual void ShowCount(int) {}
    virtual void SetProgress(int) {}
    // Dispatches one pending message; the import then asks IsCancelled.
    virtual void Pump() {}
    virtual bool IsCancelled() { return false; }
};

class CDeletionLogImport {
public:
    CDeletionLogImport(CCorvessaDoc& doc, CRecoveryEngine& engine, IDeletionLogImportHost& host);

    // TRUE at the end of the log or without a log; FALSE after Cancel.
    BOOL OnScanLog();
    // Fills record as a day folder when the log record starts a new day.
    BOOL MakeDayFolder(CFileRecord& record, const BYTE* bytes, DWORD length);
    static BOOL LogExists(char letter);
    // The last fixed drive with a log; 0 when there is none.
    static char FindLogDrive();

    SYSTEMTIME m_lastDay = {};
    int m_counter = 0;
    char m_drive = 0; // the drive whose log was read, 0 without one

private:
    CCorvessaDoc& m_doc;
    CRecoveryEngine& m_engine;
    IDeletionLogImportHost& m_host;
    char m_sourceLetter = 0; // the source's drive letter during a scan
};
