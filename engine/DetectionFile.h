// The detection file "%c:\Drive Information\wkQuillog.dat" of the outside
// logging service: a fixed-size ring of records after a 512-byte header
// ("Velmorant Detection File", 0, "VNT02", W at 30, X at 38, 0xFF fill).
// The writer without a window: creates the file at a size, fills it, and
// carries the records of an existing file over. The detection-file dialog
// hosts it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

const DWORD DETECTION_HEADER_SIZE = 512;
const ULONGLONG DETECTION_MIN_SIZE = 1048576;
const ULONGLONG DETECTION_SMALL_SIZE = 1049600;
// Records carried over at most (a record is 24 bytes at least).
const DWORD DETECTION_RECORD_LIMIT = 2048 * 1024;

class IDetectionFileHost {
public:
    virtual ~IDetectionFileHost() = default;
    // Progress over 0..range in steps of 1; false without a progress bar.
    virtual bool SetProgressRange(DWORD) { return true; }
    virtual void StepProgress() {}
    virtual void Pump() {}
    // The question whether to carry the old records over (string 51581):
    // IDYES or IDNO.
    virtual int AskCarryOver();
    virtual void Wait(DWORD milliseconds);
};

class CDetectionFileWriter {
public:
    explicit CDetectionFileWriter(IDetectionFileHost& host) : m_host(host) {}

    // The size of a new file for a requested size.
    static ULONGLONG GetFileSizeFor(ULONGLONG requested);
    // TRUE (OK) when the file was made; FALSE (Cancel) when it could not be.
    BOOL CreateDetectionFile();
    // TRUE when every record of the old file was carried over (then the old
    // file is deleted); FALSE leaves it in place.
    BOOL MigrateDetectionRecords(const char* oldPath, const char* newPath);
    BOOL AppendDetectionRecord(const char* newPath, ULONGLONG length, const BYTE* record);
    ULONGLONG FindDetectionWritePlace(HANDLE file, ULONGLONG fileSize, ULONGLONG w, ULONGLONG x, ULONGLONG length,
                                      BOOL& wrapped);
    static BOOL ReadDetectionPositions(HANDLE file, ULONGLONG& w, ULONGLONG& x);
    static BOOL WriteDetectionPositions(HANDLE file, ULONGLONG w, ULONGLONG x);
    static BOOL TellPosition(HANDLE file, ULONGLONG& position);
    static BOOL SeekPosition(HANDLE file, ULONGLONG position);

    ULONGLONG m_requestedSize = 0;
    char m_drive = 0;
    // 2 from the start; 1 after a new file was created, 2 after a file was replaced.
    int m_createMode = 2;
    // Records carried over by the last migration.
    DWORD m_carried = 0;
    std::string m_failure;

private:
    IDetectionFileHost& m_host;
};

// The detection file of a drive: 2 when its header is valid; -1 when the
// header differs; without a file, 1 when a fixed drive has a deletion log,
// else -1.
int ReadDetectionFile(char letter);
// 1 when "%c:\Quillog.dat" on the drive opens for reading, else 0.
int HasDeletionLogFile(char letter);
// 1 when some fixed drive gives a detection-file answer other than -1.
int AnyDriveHasDeletionLog();
