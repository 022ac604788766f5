// The picture data list of the Word reader.
#include "doctext/WordPictureData.h"

#include "doctext/WordDocument.h"

#include <algorithm>
#include <cerrno>

// Serves blocks scattered over the file as one run of picture data, read through a 512-byte
// window. AddDataBlock builds the list; SeekData then picks the block holding an offset and fills
// the window, and the byte, 16-bit, 32-bit and skip calls go on from there, passing to the next
// block in the list when one ends. A current block index equal to the size of the list means
// nothing is being read, which is the state after a new block is appended, at the end of the data
// and after a failed read.
bool CWordPictureData::AddDataBlock(const DataBlock& b)
{
    if (b.fileOffset < 0 || b.streamOffset < 0 || b.length == 0)
        return false;
    if (!m_blocks.empty()) {
        DataBlock& last = m_blocks.back();
        // Both offsets must continue the last block: after a block of 200 bytes at file offset
        // 1000 and data offset 0, only one at 1200 and 200 is joined. The sum is made in 64 bits
        // so that the joined length can't wrap.
        if (last.fileOffset + last.length == b.fileOffset && last.streamOffset + last.length == b.streamOffset &&
            (ULONGLONG)last.length + b.length <= 0xFFFFFFFFu) {
            last.length += b.length;
            return true;
        }
    }
    m_blocks.push_back(b);
    m_block = m_blocks.size();
    return true;
}

bool CWordPictureData::FillBuffer()
{
    const DataBlock& b = m_blocks[m_block];
    m_bufferLength = std::min<DWORD>(512, b.length - m_bufferOffset);
    if (!ReadFileAt(m_buffer, m_bufferLength, b.fileOffset + m_bufferOffset, m_file)) {
        // With no current block, later reads return -1 rather than old window bytes, until a new
        // seek succeeds.
        m_block = m_blocks.size();
        m_bufferLength = 0;
        errno = EIO;
        return false;
    }
    return true;
}

bool CWordPictureData::SeekData(LONGLONG dataOffset)
{
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const DataBlock& b = m_blocks[i];
        if (dataOffset >= b.streamOffset && dataOffset < b.streamOffset + b.length) {
            DWORD within = (DWORD)(dataOffset - b.streamOffset);
            m_block = i;
            // Windows are aligned to the start of the block: data offset 1700 in a block starting
            // at 1000 lies 700 bytes in, so the window opens at 512 and the position is 188.
            m_bufferOffset = within - within % 512;
            m_position = within % 512;
            return FillBuffer();
        }
    }
    m_block = m_blocks.size();
    return false;
}

int CWordPictureData::ReadDataByte()
{
    if (m_block >= m_blocks.size())
        return -1;
    if (m_position >= m_bufferLength) {
        // The window moves on in its block, or to the start of the next one.
        m_bufferOffset += m_bufferLength;
        m_position = 0;
        if (m_bufferOffset >= m_blocks[m_block].length) {
            if (++m_block >= m_blocks.size())
                return -1;
            m_bufferOffset = 0;
        }
        if (!FillBuffer())
            return -1;
    }
    return m_buffer[m_position++];
}

int CWordPictureData::ReadDataLe16()
{
    int a = ReadDataByte();
    int b = a < 0 ? -1 : ReadDataByte();
    return b < 0 ? -1 : a | (b << 8);
}

int CWordPictureData::ReadDataBe16()
{
    int a = ReadDataByte();
    int b = a < 0 ? -1 : ReadDataByte();
    return b < 0 ? -1 : (a << 8) | b;
}

// The wider return type keeps a stored 0xFFFFFFFF apart from the -1 of a failed read.
LONGLONG CWordPictureData::ReadDataLe32()
{
    int a = ReadDataLe16();
    int b = a < 0 ? -1 : ReadDataLe16();
    return b < 0 ? -1 : (LONGLONG)a | ((LONGLONG)b << 16);
}

LONGLONG CWordPictureData::ReadDataBe32()
{
    int a = ReadDataBe16();
    int b = a < 0 ? -1 : ReadDataBe16();
    return b < 0 ? -1 : ((LONGLONG)a << 16) | (LONGLONG)b;
}

bool CWordPictureData::SkipData(DWORD count)
{
    if (m_block >= m_blocks.size())
        return false;
    // The data goes on from each block's end at the next block's start.
    size_t block = m_block;
    ULONGLONG within = (ULONGLONG)m_bufferOffset + m_position + count;
    while (within >= m_blocks[block].length) {
        within -= m_blocks[block].length;
        if (++block >= m_blocks.size()) {
            m_block = m_blocks.size();
            return false;
        }
    }
    m_block = block;
    m_bufferOffset = (DWORD)(within - within % 512);
    m_position = (DWORD)(within % 512);
    return FillBuffer();
}

LONGLONG CWordPictureData::DataToFileOffset(LONGLONG dataOffset) const
{
    for (const DataBlock& b : m_blocks)
        if (dataOffset >= b.streamOffset && dataOffset < b.streamOffset + b.length)
            return b.fileOffset + (dataOffset - b.streamOffset);
    return -1;
}

LONGLONG CWordPictureData::GetDataPosition() const
{
    if (m_block >= m_blocks.size())
        return -1;
    const DataBlock& b = m_blocks[m_block];
    LONGLONG within = (LONGLONG)m_bufferOffset + m_position;
    if (within >= b.length) {
        // The window is used up: the next byte opens the next block.
        if (m_block + 1 >= m_blocks.size())
            return -1;
        return m_blocks[m_block + 1].streamOffset;
    }
    return b.streamOffset + within;
}

void CWordPictureData::ReleaseDataBlocks()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    // Zero equals the size of the emptied list, so the read calls see no current block.
    m_block = 0;
    m_bufferOffset = m_position = m_bufferLength = 0;
}
