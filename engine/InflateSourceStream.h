// CInflateSourceStream: the inflate engine fed from one source: a found
// entry, an open entry reader, a recovered file from an offset, a memory
// block or a CStreamIO. The raw read tries them in the order recovered file,
// entry reader, memory block, byte stream.
#pragma once

#include "core/InflateEngine.h"

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CRecoveredFile;
class CStreamIO;

class CInflateSourceStream : public InflateEngine {
public:
    CInflateSourceStream();
    // The record opened on the document's volume (through the cluster list
    // when given); the reader is the source only when the open succeeded,
    // and its entry is closed with the stream.
    CInflateSourceStream(CCorvessaDoc* document, CEntryReader* reader, const CFileRecord* record, DWORD clusterCount,
                         const DWORD* clusterList);
    explicit CInflateSourceStream(CEntryReader* reader);
    // count bytes of the file from offset (a negative offset: where it stands).
    CInflateSourceStream(CRecoveredFile* file, ULONGLONG count, LONGLONG offset);
    CInflateSourceStream(const void* memory, ULONGLONG length);
    explicit CInflateSourceStream(CStreamIO* stream);
    ~CInflateSourceStream() override;

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    // Switches to a memory block: empty buffer, offsets 0, a fresh decoder
    // with a 32 KB window.
    void SetMemorySource(const void* memory, ULONGLONG length);
    // Switches to a stream read on from where it stands, the same way; the
    // first read takes at most firstRead bytes (0: a whole buffer), for
    // data known to be short.
    void SetStreamSource(CStreamIO* stream, ULONGLONG firstRead);
    // Runs the destructor and frees the object when bit 0 of flags is set.
    void Delete(int flags);

private:
    void ClearSources();

    int m_closeReaderEntry = 0;
    CEntryReader* m_reader = nullptr;
    CRecoveredFile* m_file = nullptr;
    CStreamIO* m_stream = nullptr;
    const BYTE* m_memory = nullptr;
    ULONGLONG m_remaining = 0;
    ULONGLONG m_memoryOffset = 0;
    ULONGLONG m_firstRead = 0;
};
