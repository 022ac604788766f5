/*
 * Supplies compressed bytes from one chosen source to the inflate engine it derives from, which
 * receives them through ReadRaw. Each constructor or setter first clears the source fields and
 * then fills those of its own kind, so a single source is set at a time. File and memory sources
 * are bounded by a count of bytes left; the reader and the stream are not. A reader entry opened
 * here is closed before a switch to another source or on destruction.
 */
#include "engine/InflateSourceStream.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"
#include "engine/StreamIO.h"

#include <algorithm>
#include <cstring>

CInflateSourceStream::CInflateSourceStream()
{
    ClearSources();
}

CInflateSourceStream::CInflateSourceStream(CCorvessaDoc* document, CEntryReader* reader, const CFileRecord* record,
                                           DWORD clusterCount, const DWORD* clusterList)
{
    ClearSources();
    if (!reader)
        return;
    if (document)
        reader->SetVolume(document->m_volume);
    BOOL opened;
    if (clusterCount && clusterList)
        opened = reader->OpenClusterList(record, clusterCount, clusterList, TRUE);
    else
        opened = reader->Open(record, document ? document->m_engine.m_freeTestFatCopy : 0, TRUE);
    if (opened)
        m_reader = reader;
    // The destructor closes the entry only when m_reader is set too, so after a failed open this
    // flag has no effect.
    m_closeReaderEntry = 1;
}

CInflateSourceStream::CInflateSourceStream(CEntryReader* reader)
{
    ClearSources();
    m_reader = reader;
}

CInflateSourceStream::CInflateSourceStream(CRecoveredFile* file, ULONGLONG count, LONGLONG offset)
{
    ClearSources();
    m_file = file;
    if (m_file && offset >= 0)
        m_file->Seek(offset, 0);
    m_remaining = count;
}

CInflateSourceStream::CInflateSourceStream(const void* memory, ULONGLONG length)
{
    ClearSources();
    m_memory = (const BYTE*)memory;
    m_remaining = memory ? length : 0;
}

CInflateSourceStream::CInflateSourceStream(CStreamIO* stream)
{
    ClearSources();
    m_stream = stream;
}

CInflateSourceStream::~CInflateSourceStream()
{
    if (m_closeReaderEntry && m_reader)
        m_reader->Close();
}

void CInflateSourceStream::Delete(int flags)
{
    if (flags & 1)
        delete this;
    else
        this->~CInflateSourceStream();
}

void CInflateSourceStream::ClearSources()
{
    m_closeReaderEntry = 0;
    m_reader = nullptr;
    m_file = nullptr;
    m_stream = nullptr;
    m_memory = nullptr;
    m_remaining = 0;
    m_memoryOffset = 0;
    m_firstRead = 0;
}

void CInflateSourceStream::SetMemorySource(const void* memory, ULONGLONG length)
{
    // Must come before ClearSources, which forgets both the reader and the duty to close it.
    if (m_closeReaderEntry && m_reader)
        m_reader->Close();
    ClearSources();
    m_memory = (const BYTE*)memory;
    m_remaining = memory ? length : 0;
    Rewind();
    ResetState(FALSE);
}

void CInflateSourceStream::SetStreamSource(CStreamIO* stream, ULONGLONG firstRead)
{
    if (m_closeReaderEntry && m_reader)
        m_reader->Close();
    ClearSources();
    m_stream = stream;
    m_firstRead = firstRead;
    Rewind();
    ResetState(FALSE);
}

ULONGLONG CInflateSourceStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    if (m_file) {
        ULONGLONG want = std::min(count, m_remaining);
        if (want == 0)
            return 0;
        m_remaining -= want;
        return m_file->Read(buffer, (size_t)want);
    }
    if (m_reader)
        return m_reader->Read(buffer, (size_t)count);
    if (m_memory) {
        // With 10 bytes left a request for 64 copies 10, and the next one returns 0.
        ULONGLONG take = std::min(count, m_remaining);
        if (take == 0)
            return 0;
        memcpy(buffer, m_memory + m_memoryOffset, (size_t)take);
        m_memoryOffset += take;
        m_remaining -= take;
        return take;
    }
    if (m_stream) {
        // The limit serves one read: with m_firstRead 100 and a request for 4096, 100 bytes are
        // asked for, then it is cleared and later reads use their full count.
        if (m_firstRead) {
            count = std::min(count, m_firstRead);
            m_firstRead = 0;
        }
        return m_stream->Read(buffer, (DWORD)std::min<ULONGLONG>(count, 0x7FFFFFFF));
    }
    return 0;
}
