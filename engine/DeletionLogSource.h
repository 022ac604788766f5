// The deletion log's records as CFileRecords (kind 242, status 3): the
// deletion-log row of the folder sources, the parse of one log record, the
// folder part of a logged path, and the data of a logged file found again
// through the free clusters from its first cluster.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <memory>

class CDiskVolume;
class CFileRecord;
class CFolderSource;
class CRecoveryEngine;

// Fills out from one log record of length bytes at offset P of the log;
// false when the record is not used (path length, drive, day, name).
BOOL ParseDeletionLogRecord(CDiskVolume& volume, DWORD length, const BYTE* bytes, CFileRecord& out, ULONGLONG offset);
// The next record of the day that OpenDeletionLogDay opened; false at the end.
BOOL FindNextDeletionLogEntry(CDiskVolume& volume, CFileRecord& out);
// Opens the day of the record's own location and reads its first entry into it.
BOOL FindFirstDeletionLogEntryRecord(CDiskVolume& volume, CFileRecord& record);
// "\a\b\" for a logged file a\b\f.txt, "\" in the drive root.
BOOL GetDeletionLogEntryPath(CDiskVolume& volume, const CFileRecord& record, CString& text);
// The clusters a logged file would hold when it was deleted: from its
// stored first cluster on through free clusters, for its size. Null when
// the first cluster is in use again or cannot be tested.
BYTE* ReadDeletionLogExtentMap(CDiskVolume& volume, const CFileRecord& record, int fatCopy);
// The local DOS date and time of a FILETIME.
BOOL FileTimeToLocalDosDateTime(const FILETIME& time, WORD& date, WORD& dosTime);

std::unique_ptr<CFolderSource> MakeDeletionLogFolderSource(CRecoveryEngine& engine);
