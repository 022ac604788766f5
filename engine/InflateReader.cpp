/*
 * Decodes or passes through input from one CInflateSourceStream at a time. Each Open method drops
 * the current source, builds a new one and hands it to Adopt, which keeps it only if its Open
 * succeeds. Read then inflates or copies raw bytes from m_source, while the byte-level methods
 * take input directly, so both kinds of call advance the same source. Without a source, calls give
 * failure values, except ReadByte, which throws.
 */
#include "engine/InflateReader.h"

#include "engine/EntryReader.h"

#include <new>

InflateReader::~InflateReader()
{
    CloseSource();
}

void InflateReader::CloseSource()
{
    // The source goes before m_ownedReader, because OpenEntry built it on that reader.
    if (m_source)
        m_source->Delete(1);
    m_source = nullptr;
    delete m_ownedReader;
    m_ownedReader = nullptr;
}

BOOL InflateReader::Adopt(CInflateSourceStream* source)
{
    if (!source)
        return FALSE;
    if (!source->Open()) {
        // A source that fails to open is dropped here; m_source is already null by then, so later
        // reads fail cleanly.
        source->Delete(1);
        return FALSE;
    }
    m_source = source;
    return TRUE;
}

BOOL InflateReader::OpenEntry()
{
    CloseSource();
    m_ownedReader = new (std::nothrow) CEntryReader();
    if (!m_ownedReader)
        return FALSE;
    return Adopt(new (std::nothrow)
                     CInflateSourceStream(m_document, m_ownedReader, m_record, m_clusterCount, m_clusterList));
}

BOOL InflateReader::OpenRecoveredFile(CRecoveredFile* file, ULONGLONG count, LONGLONG offset)
{
    // Only the source is replaced; a reader left by OpenEntry stays until CloseSource or the
    // destructor frees it.
    if (m_source)
        m_source->Delete(1);
    m_source = nullptr;
    return Adopt(new (std::nothrow) CInflateSourceStream(file, count, offset));
}

BOOL InflateReader::OpenEntryReader(CEntryReader* reader)
{
    if (m_source)
        m_source->Delete(1);
    m_source = nullptr;
    return Adopt(new (std::nothrow) CInflateSourceStream(reader));
}

BOOL InflateReader::OpenMemory(const void* memory, ULONGLONG length)
{
    if (m_source)
        m_source->Delete(1);
    m_source = nullptr;
    return Adopt(new (std::nothrow) CInflateSourceStream(memory, length));
}

BOOL InflateReader::OpenStream(CStreamIO* stream)
{
    if (m_source)
        m_source->Delete(1);
    m_source = nullptr;
    return Adopt(new (std::nothrow) CInflateSourceStream(stream));
}

BOOL InflateReader::ReopenStream(CStreamIO* stream, ULONGLONG firstRead)
{
    // A non-null m_ownedReader means OpenEntry ran earlier, so everything is closed and a stream
    // source built anew.
    if (!m_source || m_ownedReader) {
        CloseSource();
        if (!Adopt(new (std::nothrow) CInflateSourceStream(stream)))
            return FALSE;
    }
    m_source->SetStreamSource(stream, firstRead);
    return TRUE;
}

void InflateReader::SetMemorySource(const void* memory, ULONGLONG length)
{
    if (m_source)
        m_source->SetMemorySource(memory, length);
}

BOOL InflateReader::Read(void* buffer, LONG n)
{
    if (n < 0 || !m_source)
        return FALSE;
    if (n == 0)
        return TRUE;
    int r = 0;
    BYTE* out = (BYTE*)buffer;
    if (m_compressed) {
        // The engine never lets the end of its input escape.
        r = m_source->Inflate(out, n);
    } else {
        // The end of input arrives as a thrown int. Bytes copied before it stay in buffer, and the
        // result is FALSE in lax mode too.
        try {
            for (LONG i = 0; i < n; ++i) {
                BYTE b = m_source->ReadByte();
                if (out)
                    out[i] = b;
            }
        } catch (int) {
            return FALSE;
        }
    }
    if (m_strictResult)
        return r == INFLATE_OK;
    return r == INFLATE_OK || r == INFLATE_STREAM_END;
}

int InflateReader::Inflate(void* buffer, LONG n)
{
    return m_source ? m_source->Inflate((BYTE*)buffer, n) : INFLATE_NOTHING_LEFT;
}

DWORD InflateReader::InflateAll(void* buffer)
{
    // The result is ignored because a strict Read returns FALSE when the stream ends before
    // 0x7FFFFFFF bytes. The total tells how much came, including output of earlier reads from this
    // source.
    Read(buffer, 0x7FFFFFFF);
    return GetTotalOut();
}

BYTE InflateReader::ReadByte()
{
    if (!m_source)
        throw BYTESTREAM_END_OF_DATA;
    return m_source->ReadByte();
}

BYTE InflateReader::ReadByteOr255()
{
    if (!m_source)
        return 0xFF;
    // A real 0xFF byte and the end of input give the same answer; ReadByte tells them apart.
    try {
        return m_source->ReadByte();
    } catch (int) {
        return 0xFF;
    }
}

BOOL InflateReader::ExpectByte(BYTE value)
{
    return ReadByteOr255() == value;
}

ULONGLONG InflateReader::ReadUncompressed(void* buffer, ULONGLONG n)
{
    return m_source ? m_source->Read(buffer, n) : 0;
}

ULONGLONG InflateReader::TellSource() const
{
    return m_source ? m_source->Tell() : 0;
}
