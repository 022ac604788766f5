// CZipRepair: finds the intact local entries of a damaged ZIP archive by
// their signatures, lists them as a folder tree, extracts them into a
// destination they cannot leave, or writes them into a rebuilt archive
// with a new central directory.
#pragma once

#include "archives/ArchiveEntry.h"
#include "archives/ZipArchive.h"
#include "archives/ZipRecords.h"
#include "platform/afx/AfxString.h"

#include <memory>
#include <vector>

class CArchiveFolderNode;
class CRecoveredFile;
class CStreamIO;
class CWnd;

struct CZipFoundEntry {
    // 0 normal; 1 left out of the rebuilt archive (its data failed its check).
    int m_state = 0;
    CString m_name;
    // The whole local entry: header, data and any data descriptor.
    ULONGLONG m_length = 0;
    ULONGLONG m_offset = 0;
    ULONGLONG m_newOffset = 0;
    // The header as read, its real sizes and CRC-32 filled in.
    CArchiveEntry m_entry;
    BYTE m_header[30] = {};
    std::vector<BYTE> m_rawName;
    std::vector<BYTE> m_extra;
};

class CZipRepair {
public:
    enum : int { REPAIR_OK = 0, REPAIR_NO_MEMORY = 1, REPAIR_BAD_METHOD = 2 };
    static constexpr DWORD kSearchBlock = kZipSearchBlock;

    CZipRepair() = default;
    ~CZipRepair() = default;

    // Scans the whole source; true when the end was reached.
    bool ScanEntries(CStreamIO* source);
    // Scans a recovered file from where its reader stands up to its size.
    bool ScanEntries(CRecoveredFile* source);
    CZipFoundEntry* GetFirstEntry();
    CZipFoundEntry* GetNextEntry();
    int GetEntryCount() const { return (int)m_found.size(); }
    int BuildFolderTree(CArchiveFolderNode* root);
    // Every intact member below the folder (a drive path); existing files
    // are kept. False without a source or when the folder cannot be had.
    // A member that could not be written for want of memory (51303) or for
    // its method (51637) is reported once at the end.
    bool ExtractAll(const char* folder);
    // The members not left out, then a new central directory; true when it
    // was all written (a file left unfinished is deleted). The progress bar
    // gets the share of members copied.
    bool WriteRepairedArchive(const char* outputPath, CWnd* progress = nullptr);
    // Offset of the next local header signature from `from` (none: -1).
    LONGLONG FindNextZipLocalHeader(ULONGLONG from);

    int GetError() const { return m_error; }
    // One line per member ExtractAll wrote or refused: "ok", "skipped",
    // "failed" or "damaged" (its partial data kept under a damaged name),
    // the member, the reason and the path written.
    const std::vector<CString>& GetExtractLog() const { return m_log; }
    // Members of the last ExtractAll whose data failed its check.
    int GetDamagedCount() const { return m_damaged; }

private:
    bool Scan(CStreamIO* source, ULONGLONG start, ULONGLONG size);
    bool ExtractFoundEntry(CZipFoundEntry& found, const CString& path);

    CStreamIO* m_source = nullptr;
    // The stream over a recovered file given to ScanEntries.
    std::unique_ptr<CStreamIO> m_ownedSource;
    ULONGLONG m_sourceSize = 0;
    CZipArchive m_reader;
    std::vector<std::unique_ptr<CZipFoundEntry>> m_found;
    size_t m_cursor = 0;
    int m_error = 0;
    std::vector<CString> m_log;
    int m_damaged = 0;
};
