// The walk over every MFT record of the opened NTFS volume, independent of
// the folder tree, handing the records no longer in use to the document:
// deleted folders and files (the lost-record scan), the deleted mail stores
// among them, or the deleted INDEX.DAT files. Records already known (read by
// the folder walk or an earlier run) are neither read nor pumped for. Every
// list the walk writes is sorted when it ends, whichever way it ends.
#pragma once

#include "scans/core/ScanProgress.h"

#include "platform/win32/Win32Types.h"

#include <functional>

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;

enum class RecordScanKind { LostRecords, MailStores, IndexDat };

class IRecordScanHost : public IScanHost {
public:
    // The folder and file counters (texts 1031 and 1032) changed.
    virtual void ShowCounts(int folders, int files) = 0;
};

// 1 with the mail file kind of the record open on the reader, else 0.
using MailFileDetector = std::function<int(CEntryReader& reader, int& kind)>;

class CMftRecordScan {
public:
    CMftRecordScan(CCorvessaDoc& doc, IRecordScanHost& host, RecordScanKind kind);

    // The mail-store variant's detection (the mail readers' by default).
    void SetMailDetector(MailFileDetector detector) { m_detect = std::move(detector); }

    // IDOK after the last record; IDCANCEL on a cancel, a read error or an
    // MFT without usable data. The host's position is the percentage done.
    int Run();

    int Folders() const { return m_folders; }
    // Files found (mail stores or INDEX.DAT files in those variants).
    int Files() const { return m_files; }
    ULONGLONG RecordsRead() const { return m_read; }

private:
    // A record not in use; false when the walk must stop.
    bool HandleDeleted(CFileRecord& record);
    bool TestMailStore(CFileRecord& record);

    CCorvessaDoc& m_doc;
    IRecordScanHost& m_host;
    RecordScanKind m_kind;
    MailFileDetector m_detect;
    CEntryReader* m_reader = nullptr;
    int m_folders = 0;
    int m_files = 0;
    ULONGLONG m_read = 0;
};

class CFileRecordList;
// The document's store list and the record kind a detected mail file kind
// is filed under; null for kinds that are no mail store.
CFileRecordList* GetMailStoreList(CCorvessaDoc& doc, int detectedKind, WORD& kindCode);
