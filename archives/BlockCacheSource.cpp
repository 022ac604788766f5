/*
 * Serves small reads from a few cached blocks of a stream. Read splits a request at block
 * boundaries and gets each block from Load, which goes to the stream only when no slot holds it.
 * Seek moves only this object's position, so the stream's own position follows the block loads.
 */
#include "archives/BlockCacheSource.h"

#include "engine/StreamIO.h"

#include <algorithm>
#include <cstring>

CBlockCacheSource::CBlockCacheSource(CStreamIO* stream) : m_stream(stream)
{
    LONGLONG length = stream ? stream->GetLength() : 0;
    m_length = length > 0 ? (ULONGLONG)length : 0;
    m_position = stream ? (ULONGLONG)std::max<LONGLONG>(stream->Tell(), 0) : 0;
}

// Slots are reused in turn. A block that gave no bytes is remembered too, so it is not read again
// while its slot lasts. The start must lie below m_length, or the size wanted would wrap.
const CBlockCacheSource::Block* CBlockCacheSource::Load(ULONGLONG start)
{
    for (const Block& b : m_blocks)
        if (b.loaded && b.start == start)
            return b.bytes.empty() ? nullptr : &b;
    Block& b = m_blocks[m_next];
    m_next = (m_next + 1) % kBlocks;
    b.start = start;
    b.loaded = true;
    DWORD want = (DWORD)std::min<ULONGLONG>(kBlockSize, m_length - start);
    b.bytes.resize(want);
    m_stream->Seek((LONGLONG)start, 0);
    // Reads only if the seek arrived, so bytes from elsewhere are not cached under this start.
    DWORD got = (ULONGLONG)m_stream->Tell() == start ? m_stream->Read(b.bytes.data(), want) : 0;
    b.bytes.resize(got);
    return got ? &b : nullptr;
}

DWORD CBlockCacheSource::Read(void* buffer, DWORD count)
{
    BYTE* out = (BYTE*)buffer;
    DWORD done = 0;
    while (done < count && m_position < m_length) {
        // Position 70000 needs the block at 65536, offset 4464 in it.
        const Block* block = Load(m_position / kBlockSize * kBlockSize);
        ULONGLONG at = block ? m_position - block->start : 0;
        if (!block || at >= block->bytes.size())
            break;
        DWORD take = (DWORD)std::min<ULONGLONG>(count - done, block->bytes.size() - at);
        // A null buffer skips: the position still advances.
        if (out)
            memcpy(out + done, block->bytes.data() + at, take);
        done += take;
        m_position += take;
    }
    return done;
}

ULONGLONG CBlockCacheSource::Seek(LONGLONG offset, int origin)
{
    LONGLONG base = origin == 0 ? 0 : origin == 1 ? (LONGLONG)m_position : origin == 2 ? (LONGLONG)m_length : -1;
    if (base < 0 || (offset < 0 && -offset > base))
        return 0;
    m_position = (ULONGLONG)(base + offset);
    return m_position;
}
