// The picture data list of a Word document: the places in the file of the
// bytes that hold its pictures (the "Data" stream, or the parts of the older
// kinds that hold them), read through a 512-byte window by their offset in
// that data. Built only for output kinds that show pictures.
#pragma once

#include "engine/RecoveredFile.h"
#include "platform/win32/Win32Types.h"

#include <vector>

struct DataBlock {
    LONGLONG fileOffset = 0;
    LONGLONG streamOffset = 0;
    DWORD length = 0;
};

class CWordPictureData {
public:
    void SetFile(CRecoveredFile* file) { m_file = file; }
    // Appends a block, merged into the last one when it continues it; false
    // for an offset of -1 or an empty block.
    bool AddDataBlock(const DataBlock& block);
    const std::vector<DataBlock>& Blocks() const { return m_blocks; }

    // Moves the reading to a data offset; false when no block holds it.
    bool SeekData(LONGLONG dataOffset);
    // The next byte, or -1 at the end or on a failed read (errno EIO).
    int ReadDataByte();
    int ReadDataLe16();
    LONGLONG ReadDataLe32();
    int ReadDataBe16();
    LONGLONG ReadDataBe32();
    // Skips count bytes; false when the data ends first.
    bool SkipData(DWORD count);
    // The file offset of a data offset, or -1.
    LONGLONG DataToFileOffset(LONGLONG dataOffset) const;
    // The data offset of the next byte, or -1 when nothing is being read.
    LONGLONG GetDataPosition() const;
    void ReleaseDataBlocks();

private:
    bool FillBuffer();

    CRecoveredFile* m_file = nullptr;
    std::vector<DataBlock> m_blocks;
    size_t m_block = 0;       // current block; m_blocks.size() when none
    DWORD m_bufferOffset = 0; // offset of the window in the block
    DWORD m_position = 0;     // next byte in the window
    DWORD m_bufferLength = 0;
    BYTE m_buffer[512] = {};
};
