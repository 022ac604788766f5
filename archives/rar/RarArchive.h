// CRarArchive: the RAR reader (block format of RAR 1.5 to 4.x). Lists the
// members from their block headers itself; extracts a member through the
// extraction layer (CRarExtractor), which decodes it with libarchive.
#pragma once

#include "archives/ArchiveReader.h"

#include <cstdint>

class CRarExtractor;
struct RarOptions;

class CRarArchive : public CArchiveReader {
public:
    CRarArchive();
    ~CRarArchive() override;

    int Rewind() override;
    ULONGLONG GetEntryEnd(CArchiveEntry* entry) override;
    int GetKind() override { return 72; }
    const char* GetKindLetter() override { return "R "; }
    CArchiveEntry* ReadNextEntry() override;
    CArchiveEntry* ReadNextFileEntry() override;
    bool OpenArchive(const char* path) override;
    void AttachStream(CStreamIO* stream) override;
    ULONGLONG BuildEntryList() override;
    int ListStreamIntoNodeTree(CStreamIO* stream, CArchiveTreeNode* root) override;
    int IndexOfEntry(CArchiveEntry* entry) override;
    const char* ExtractEntry(CArchiveEntry* entry, CWnd* progress) override;

    // The layer's option set (overwrite mode, flush size), null before the
    // first stream came through AttachStream or OpenArchive.
    RarOptions* GetOptions() const { return m_rarOptions; }
    // The layer's result of the last extraction: 0, 1 read error, 3 CRC or
    // data error, 9 create or write error.
    int GetErrorCode() const;
    void SetCreateFiles(int allow) { m_createFiles = allow; }

    // Largest block header the lister accepts.
    static constexpr DWORD kMaxHeaderSize = 1016;
    // End of the main header of the last Rewind (0 when it failed).
    ULONGLONG GetMainHeaderEnd() const { return m_mainHeaderEnd; }

private:
    void CreateExtractor();
    bool ReadRaw(void* buffer, DWORD length);
    CArchiveEntry* ReadFileHeaderInto(CArchiveEntry* entry, const BYTE* header, DWORD size, ULONGLONG offset);
    LONGLONG SumUnpackedSizes(int count);
    // Past the packed data of the entry just read; false when its size would
    // not move the walk on (one that wraps back to an earlier header).
    bool SkipPackedData(const CArchiveEntry* entry);
    int FindEntryIndex(CArchiveEntry* entry);

    RarOptions* m_rarOptions = nullptr;
    CRarExtractor* m_rarExtractor = nullptr;
    int m_createFiles = 1;
    ULONGLONG m_mainHeaderEnd = 0;
    int m_lastIndex = 0;
    BYTE m_header[1024] = {};
};
