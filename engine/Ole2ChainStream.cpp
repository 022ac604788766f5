/*
 * Presents a chain of scattered sectors as one continuous run of bytes. Open takes the offset
 * array from the chain source and owns it until FreeOffsets. ReadRaw turns the stream position
 * into a sector index, and ReadChainSectors seeks the recovered file for each sector, so other
 * users of that file lose their position.
 */
#include "engine/Ole2ChainStream.h"

#include "engine/RecoveredFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The scratch sector holds at least this many bytes.
const size_t kMinScratch = 2048;
}

COle2ChainStream::~COle2ChainStream()
{
    FreeOffsets();
}

void COle2ChainStream::FreeOffsets()
{
    free(m_sectorOffsets);
    m_sectorOffsets = nullptr;
    m_sectorCount = 0;
}

BOOL COle2ChainStream::Open(CRecoveredFile* file, ULONGLONG streamSize, DWORD startSector, IOle2ChainSource* chains)
{
    FreeOffsets();
    m_file = file;
    m_position = 0;
    m_sectorSize = streamSize < OLE2_MINI_STREAM_CUTOFF ? 64 : 512;
    if (!chains)
        return FALSE;
    int count = 0;
    m_sectorOffsets = chains->GetStreamChain(streamSize, startSector, count);
    // An array with a count of zero or less is treated as no chain, but it still has to be freed.
    m_sectorCount = m_sectorOffsets && count > 0 ? count : 0;
    if (!m_sectorCount) {
        FreeOffsets();
        return FALSE;
    }
    if (m_scratch.size() < std::max<size_t>((size_t)m_sectorSize, kMinScratch))
        m_scratch.assign(std::max<size_t>((size_t)m_sectorSize, kMinScratch), 0);
    if (!ByteStream::Open())
        return FALSE;
    Rewind();
    return TRUE;
}

// Stops at the first failed seek or short read, so a sector cut off by the end of the file is not
// counted.
int COle2ChainStream::ReadChainSectors(BYTE* buffer, int index, int n)
{
    int done = 0;
    while (done < n && index + done < m_sectorCount && index + done >= 0) {
        ULONGLONG offset = m_sectorOffsets[index + done];
        if (!m_file || m_file->Seek((LONGLONG)offset, 0) != offset)
            break;
        if (m_file->Read(buffer + (size_t)done * m_sectorSize, (size_t)m_sectorSize) != m_sectorSize)
            break;
        ++done;
    }
    return done;
}

// Reads a partial first sector, then whole sectors straight into the buffer, then a partial last
// one through m_scratch. With five 64-byte sectors, position 100 and count 200, it takes 28 bytes
// from sector 1, 128 from sectors 2 and 3, and 44 from sector 4.
ULONGLONG COle2ChainStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    if (!m_sectorOffsets || m_sectorSize == 0 || m_sectorCount == 0 || !buffer)
        return 0;
    ULONGLONG total = (ULONGLONG)m_sectorCount * m_sectorSize;
    if (m_position >= total)
        return 0;
    count = std::min(count, total - m_position);
    ULONGLONG s = m_sectorSize;
    ULONGLONG index = m_position / s;
    ULONGLONG offset = m_position % s;
    ULONGLONG done = 0;
    if (offset) {
        if (ReadChainSectors(m_scratch.data(), (int)index, 1) != 1)
            return 0;
        ULONGLONG take = std::min(count, s - offset);
        memcpy(buffer, m_scratch.data() + offset, (size_t)take);
        done = take;
        ++index;
    }
    if (count - done >= s) {
        int want = (int)((count - done) / s);
        int got = ReadChainSectors(buffer + done, (int)index, want);
        done += (ULONGLONG)got * s;
        index += (ULONGLONG)got;
        // The position moves only past what was read, so the next call starts at the sector that
        // failed.
        if (got < want) {
            m_position += done;
            return done;
        }
    }
    if (done < count) {
        if (ReadChainSectors(m_scratch.data(), (int)index, 1) == 1) {
            memcpy(buffer + done, m_scratch.data(), (size_t)(count - done));
            done = count;
        }
    }
    m_position += done;
    return done;
}
