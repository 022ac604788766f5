// The lost-record scan of a UNIX-family volume: the inode table walked by
// number. Every inode the folder walk did not reach that holds a regular
// file or a non-empty folder becomes a found record named after its number
// ("#<inode>", files with the detected type's extension). The JFS worker
// (AIX JFS other than version 1) leaves the rest of an allocation group at
// its first unallocated inode and names finds by number alone.
#pragma once

#include "scans/core/MftRecordScan.h"

#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CFileRecord;
struct CUnixInode;

enum class InodeWorker { None, Unix, Jfs };

// The worker the volume's file-system code is served by.
InodeWorker ChooseInodeWorker(const CCorvessaDoc& doc);

class CLostInodeScan {
public:
    // Directories of this size or more are no finds.
    static constexpr ULONGLONG kMaxFolderSize = 0x6400000;

    CLostInodeScan(CCorvessaDoc& doc, IRecordScanHost& host);

    // IDOK after the last inode (or with no worker: IDCANCEL); IDCANCEL on a
    // cancel or a load failure the volume reports as an error. The host's
    // position is the percentage done.
    int Run();

    int Folders() const { return m_folders; }
    int Files() const { return m_files; }
    ULONGLONG InodesLoaded() const { return m_loaded; }

private:
    int Walk(bool jfs);
    // Fills the record for inode i when it is a find; false otherwise.
    bool Classify(const CUnixInode& inode, DWORD i, CFileRecord& record);
    void NameFile(CFileRecord& record, DWORD i);

    CCorvessaDoc& m_doc;
    IRecordScanHost& m_host;
    int m_folders = 0;
    int m_files = 0;
    ULONGLONG m_loaded = 0;
};
