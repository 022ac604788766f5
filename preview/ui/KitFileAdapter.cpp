/*
 * Lets the imaging kit and the MPEG module read through the program's own streams. The adapter
 * works on either a stream or an entry reader, chosen by its constructor, and keeps no position of
 * its own: reads, seeks and end checks all act on the source's position, so other use of that
 * source in between moves the adapter too. The text calls build on GetC, which builds on Eof and
 * Read. The MPEG callbacks are free functions that take the entry reader as their handle.
 */
#include "preview/ui/KitFileAdapter.h"

#include "engine/EntryReader.h"
#include "engine/StreamIO.h"

CKitFileAdapter::CKitFileAdapter(CStreamIO* stream) : m_stream(stream)
{
    if (m_stream)
        m_stream->Seek(0, 0);
}

CKitFileAdapter::CKitFileAdapter(CEntryReader* reader) : m_reader(reader)
{
    if (m_reader)
        m_reader->Seek(0);
}

size_t CKitFileAdapter::Read(void* buffer, size_t size, size_t count)
{
    if (!buffer || (!m_stream && !m_reader))
        return 0;
    // Refuses a product that would wrap. With a 32-bit size_t, 4 x 0x40000001 would become 4 and
    // pass for a complete small read.
    if (size && count > (size_t)-1 / size)
        return 0;
    size_t want = size * count;
    if (m_stream) {
        size_t done = 0;
        auto* out = static_cast<BYTE*>(buffer);
        while (done < want) {
            // The stream takes a DWORD count, so larger requests go in pieces of at most 1 GB; a
            // short piece ends the loop.
            const DWORD part = (DWORD)(want - done > 0x40000000u ? 0x40000000u : want - done);
            const DWORD got = m_stream->Read(out + done, part);
            done += got;
            if (got < part)
                break;
        }
        return done;
    }
    return (size_t)m_reader->Read(buffer, want);
}

bool CKitFileAdapter::Seek(LONG offset, int origin)
{
    ULONGLONG position;
    if (m_stream)
        position = m_stream->Seek((LONGLONG)offset, origin);
    else if (m_reader)
        position = m_reader->SeekFrom((LONGLONG)offset, origin);
    else
        return false;
    return position != 0;
}

LONG CKitFileAdapter::Tell()
{
    if (m_stream)
        return (LONG)(DWORD)m_stream->Tell();
    if (m_reader)
        return (LONG)(DWORD)m_reader->GetPosition();
    return 0;
}

LONG CKitFileAdapter::Size()
{
    if (m_stream)
        return (LONG)(DWORD)m_stream->GetLength();
    if (m_reader)
        return (LONG)(DWORD)m_reader->GetSize();
    return 0;
}

bool CKitFileAdapter::Eof()
{
    // Without a source both are 0, so this is true and GetC reports the end.
    return Tell() >= Size();
}

LONG CKitFileAdapter::GetC()
{
    // Tested first, so that -1 means the end and a failed read gives 0. A data byte 0xFF comes
    // back as 255.
    if (Eof())
        return -1;
    BYTE c = 0;
    return Read(&c, 1, 1) == 1 ? c : 0;
}

char* CKitFileAdapter::GetS(char* string, int n)
{
    if (!string || n < 1)
        return nullptr;
    int stored = 0;
    while (stored < n - 1) {
        const LONG c = GetC();
        // Bytes read before the end are consumed and lie in the buffer without a terminator.
        if (c == -1)
            return nullptr;
        string[stored++] = (char)c;
        if (c == 10)
            break;
    }
    string[stored] = 0;
    return string;
}

void* MpegStreamReset(void* stream)
{
    if (stream)
        static_cast<CEntryReader*>(stream)->Seek(0);
    return stream;
}

int MpegStreamRead(void* stream, void* buffer, DWORD count, DWORD* read)
{
    DWORD got = 0;
    if (stream && buffer)
        got = (DWORD)static_cast<CEntryReader*>(stream)->Read(buffer, count);
    if (read)
        *read = got;
    // Success even at the end, which shows as a read count of 0.
    return 1;
}

DWORD MpegStreamSeek(void* stream, LONG offset, DWORD, int origin)
{
    if (!stream)
        return 0;
    auto* reader = static_cast<CEntryReader*>(stream);
    LONGLONG target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = (LONGLONG)reader->GetPosition() + offset;
        break;
    case 2:
        // The offset counts backwards from the end: size 100 and offset 16 give 84.
        target = (LONGLONG)reader->GetSize() - offset;
        break;
    default:
        // Not used by the module: the position stays.
        return (DWORD)reader->GetPosition();
    }
    // Before the start is the start.
    return (DWORD)reader->Seek(target < 0 ? 0 : (ULONGLONG)target);
}

DWORD MpegStreamSize(void* stream, DWORD* shifted)
{
    const ULONGLONG size = stream ? static_cast<CEntryReader*>(stream)->GetSize() : 0;
    // The low 32 bits of size x 65536: 70000 (0x11170) gives 0x11700000.
    if (shifted)
        *shifted = (DWORD)((DWORD)size << 16);
    return (DWORD)size;
}

int MpegStreamClose(void* stream)
{
    if (stream)
        static_cast<CEntryReader*>(stream)->Close();
    return 1;
}
