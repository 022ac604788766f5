// InflateReader: reads deflate-compressed or plain data from a found entry,
// a recovered file, a memory block or a byte stream through one owned
// CInflateSourceStream, and turns the engine's results into true or false.
// With the compressed flag off the same reader delivers raw input bytes, so
// a format mixing stored headers and deflated parts is read through one
// object.
#pragma once

#include "engine/InflateSourceStream.h"

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CRecoveredFile;
class CStreamIO;

class InflateReader {
public:
    InflateReader() = default;
    ~InflateReader();
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    void CloseSource();
    // A new owned reader on m_record (set by the owner, with m_document and
    // the cluster list); TRUE when the engine's buffers exist, also when the
    // entry itself could not be opened.
    BOOL OpenEntry();
    BOOL OpenRecoveredFile(CRecoveredFile* file, ULONGLONG count, LONGLONG offset);
    BOOL OpenEntryReader(CEntryReader* reader);
    BOOL OpenMemory(const void* memory, ULONGLONG length);
    BOOL OpenStream(CStreamIO* stream);
    // OpenStream that keeps an open stream source's buffers and window (a
    // fresh decoder all the same); the first read takes at most firstRead
    // bytes (0: a whole buffer).
    BOOL ReopenStream(CStreamIO* stream, ULONGLONG firstRead);
    void SetMemorySource(const void* memory, ULONGLONG length);
    void SetCompressed(int flag) { m_compressed = flag; }
    void SetResultMode(int strict) { m_strictResult = strict; }

    // n bytes into buffer (null skips them). Strict: TRUE only when all n
    // came; otherwise also TRUE at the end of the stream. FALSE without a
    // source.
    BOOL Read(void* buffer, LONG n);
    int Inflate(void* buffer, LONG n);
    DWORD InflateAll(void* buffer);
    DWORD ReadAll() { return InflateAll(nullptr); }

    // Raw input, whatever the compressed flag.
    BYTE ReadByte();
    BYTE ReadByteOr255();
    BOOL ExpectByte(BYTE value);
    ULONGLONG ReadUncompressed(void* buffer, ULONGLONG n);
    ULONGLONG TellSource() const;

    DWORD GetTotalOut() const { return m_source ? m_source->GetTotalOut() : 0; }
    DWORD GetPendingCount() const { return m_source ? m_source->GetPending() : 0; }
    int GetEngineState() const { return m_source ? m_source->GetState() : 0; }
    void SetEngineState(int state)
    {
        if (m_source)
            m_source->SetState(state);
    }
    int GetCodeResumePoint() const { return m_source ? m_source->GetCodeResume() : 0; }
    void SetCodeResumePoint(int point)
    {
        if (m_source)
            m_source->SetCodeResume(point);
    }
    DWORD GetClusterCount() const { return m_clusterCount; }
    CInflateSourceStream* GetSource() const { return m_source; }

    CCorvessaDoc* m_document = nullptr;
    const CFileRecord* m_record = nullptr;
    DWORD m_clusterCount = 0;
    const DWORD* m_clusterList = nullptr;

private:
    BOOL Adopt(CInflateSourceStream* source);

    CInflateSourceStream* m_source = nullptr;
    int m_strictResult = 1;
    int m_compressed = 1;
    CEntryReader* m_ownedReader = nullptr;
};
