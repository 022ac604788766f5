/*
 * Serves a record's content as a ByteStream by turning byte requests into whole-sector reads on a
 * CEntryReader, its own or a borrowed one. OverRecord or OverReader picks the source, and Open
 * then opens the record on the document's current volume. ReadRaw follows m_position while
 * ReadDirect goes straight to the reader, so SeekRaw has to move both.
 */
#include "engine/EntryStream.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstring>

namespace {
// The scratch sector holds at least this many bytes (and always one sector).
const DWORD kMinScratch = 2048;
// Sectors of one direct read into the caller's buffer.
const ULONGLONG kMaxDirectSectors = 0x10000;
}

CEntryStream::CEntryStream()
{
    ResetOpenState();
}

CEntryStream::~CEntryStream()
{
    CloseEntry();
}

void CEntryStream::ResetOpenState()
{
    m_clusterCount = 0;
    m_clusterList = nullptr;
    m_clipToSize = TRUE;
    m_entryOpen = FALSE;
    m_position = 0;
    m_reader = &m_ownReader;
}

void CEntryStream::OverReader(CEntryReader* reader)
{
    ResetOpenState();
    if (reader)
        m_reader = reader;
}

void CEntryStream::OverRecord(CCorvessaDoc* document, const CFileRecord* record, BOOL clipToSize)
{
    ResetOpenState();
    m_document = document;
    m_record = record;
    m_clipToSize = clipToSize;
}

void CEntryStream::ClearClusterList()
{
    m_clusterCount = 0;
    m_clusterList = nullptr;
}

BOOL CEntryStream::Open()
{
    if (!ByteStream::Open())
        return FALSE;
    ClearClusterList();
    if (m_document)
        m_reader->SetVolume(m_document->m_volume);
    if (!m_record) {
        m_entryOpen = FALSE;
        return FALSE;
    }
    int fatCopy = m_document ? m_document->m_engine.m_freeTestFatCopy : 0;
    m_entryOpen = m_reader->Open(m_record, fatCopy, m_clipToSize);
    m_position = 0;
    Rewind();
    return m_entryOpen;
}

void CEntryStream::CloseEntry()
{
    // A borrowed reader that this stream did not open stays open, since m_entryOpen becomes true
    // in Open alone.
    if (m_entryOpen && m_reader)
        m_reader->Close();
    m_entryOpen = FALSE;
}

DWORD CEntryStream::GetClusterSize() const
{
    return m_reader ? m_reader->GetClusterSize() : 0;
}

ULONGLONG CEntryStream::GetSourceLength()
{
    return m_reader && m_reader->IsOpen() ? ReadableSize() : 0;
}

ULONGLONG CEntryStream::ReadableSize() const
{
    ULONGLONG size = m_reader->GetSize();
    DWORD cluster = m_reader->GetClusterSize();
    // Unclipped, 100,001 bytes in 2,048-byte clusters leave 1,697 in the last one, so 351 are
    // added to give 100,352.
    if (!m_clipToSize && cluster && size % cluster)
        size += cluster - size % cluster;
    return size;
}

ULONGLONG CEntryStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    if (!m_reader || !m_reader->IsOpen() || !buffer)
        return 0;
    ULONGLONG s = m_reader->GetSectorSize();
    if (s == 0)
        return 0;
    ULONGLONG readable = ReadableSize();
    if (m_position >= readable)
        return 0;
    count = std::min(count, readable - m_position);
    if (m_scratch.size() < std::max<ULONGLONG>(s, kMinScratch))
        m_scratch.assign((size_t)std::max<ULONGLONG>(s, kMinScratch), 0);

    ULONGLONG done = 0;
    ULONGLONG sector = m_position / s;
    ULONGLONG offset = m_position % s;
    // With 512-byte sectors, 1,024 bytes from position 259 take 253 from the scratch sector, 512
    // directly and the last 259 through scratch again.
    if (offset) {
        ++m_scratchReads;
        if (m_reader->ReadSectors(m_scratch.data(), sector, 1) != 1)
            return 0;
        ULONGLONG take = std::min(count, s - offset);
        memcpy(buffer, m_scratch.data() + offset, (size_t)take);
        done = take;
        ++sector;
    }
    while (count - done >= s) {
        ULONGLONG want = std::min((count - done) / s, kMaxDirectSectors);
        int got = m_reader->ReadSectors(buffer + done, sector, (int)want);
        if (got <= 0)
            break;
        done += (ULONGLONG)got * s;
        sector += (ULONGLONG)got;
        // A short read ends the call with what arrived, and the position then lies on a sector
        // boundary.
        if ((ULONGLONG)got < want) {
            m_position += done;
            return done;
        }
    }
    // After a failed direct read at least one whole sector is still wanted, so this step is
    // skipped and the bytes read so far are returned.
    if (done < count && count - done < s) {
        ++m_scratchReads;
        if (m_reader->ReadSectors(m_scratch.data(), sector, 1) == 1) {
            memcpy(buffer + done, m_scratch.data(), (size_t)(count - done));
            done = count;
        }
    }
    m_position += done;
    return done;
}

ULONGLONG CEntryStream::ReadDirect(BYTE* buffer, ULONGLONG count)
{
    return m_reader ? m_reader->Read(buffer, (size_t)count) : 0;
}

void CEntryStream::SeekRaw(ULONGLONG position)
{
    // Buffered bytes belong to the old position and must go before the move.
    DiscardBuffer();
    m_position = position;
    if (m_reader)
        m_reader->Seek(position);
}
