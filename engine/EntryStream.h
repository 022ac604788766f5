// CEntryStream: a ByteStream over the content of a found entry, read in
// sectors through an entry reader (its own or a borrowed one). Reads stop
// at the entry size, or unclipped at the size rounded up to whole clusters.
// Its raw seek is real, so windows (and Find) move freely.
#pragma once

#include "core/ByteStream.h"
#include "engine/EntryReader.h"

#include <vector>

class CCorvessaDoc;
class CFileRecord;

class CEntryStream : public ByteStream {
public:
    CEntryStream();
    ~CEntryStream() override;

    void OverReader(CEntryReader* reader);
    void OverRecord(CCorvessaDoc* document, const CFileRecord* record, BOOL clipToSize);

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    ULONGLONG ReadDirect(BYTE* buffer, ULONGLONG count) override;
    void SeekRaw(ULONGLONG position) override;
    // Slot 5: forgets the explicit cluster list.
    virtual void ClearClusterList();

    // Opens the record on the document's current volume with its FAT copy
    // for free tests; the reader's result.
    BOOL Open() override;
    void CloseEntry();
    DWORD GetClusterSize() const;
    ULONGLONG GetSourceLength() override;
    CEntryReader* GetReader() const { return m_reader; }
    // Scratch sector reads of the last raw reads (for tests).
    DWORD GetScratchReads() const { return m_scratchReads; }

private:
    void ResetOpenState();
    ULONGLONG ReadableSize() const;

    CCorvessaDoc* m_document = nullptr;
    const CFileRecord* m_record = nullptr;
    CEntryReader m_ownReader;
    CEntryReader* m_reader = &m_ownReader;
    DWORD m_clusterCount = 0;
    const DWORD* m_clusterList = nullptr;
    ULONGLONG m_position = 0;
    BOOL m_clipToSize = TRUE;
    BOOL m_entryOpen = FALSE;
    std::vector<BYTE> m_scratch;
    DWORD m_scratchReads = 0;
};
