// GIF image data as rows of colour indices: the code reader over the data
// sub-blocks and the LZW decoder on the picture row-reader interface.
#pragma once

#include "filetypes/ImageRowReader.h"
#include "platform/win32/Win32Types.h"

class CStructureBytes;

// Codes of a given width, least significant bit first, from the data
// sub-blocks that follow an image's minimum code size byte.
class CGifCodeReader {
public:
    CGifCodeReader(CStructureBytes& bytes, int codeWidth);
    virtual ~CGifCodeReader() = default;
    CGifCodeReader(const CGifCodeReader&) = delete;
    CGifCodeReader& operator=(const CGifCodeReader&) = delete;

    // The next byte of the data, -1 at the terminator or a short block.
    int ReadByte();
    // The next code of the current width, -1 when the data end inside it.
    int ReadCode();

    void SetCodeWidth(int width) { m_codeWidth = width; }
    int GetCodeWidth() const { return m_codeWidth; }
    // True once the zero-length block or a short block was met.
    bool AtEnd() const { return m_end; }

protected:
    CStructureBytes& m_bytes;
    BYTE m_block[255] = {};
    int m_blockLength = 0;
    int m_position = 0;
    int m_byte = 0;
    int m_mask = 128;
    int m_codeWidth;
    int m_code = 0;
    bool m_end = false;
};

class CGifLzwReader : public CImageRowReader, public CGifCodeReader {
public:
    enum { STATUS_OK = 0, STATUS_NO_MEMORY = 8, STATUS_BAD_CODE = 16, STATUS_OVERFLOW = 32 };
    enum { MAX_CODE_WIDTH = 12, TABLE_SIZE = 4096 };

    // bytes stands just behind the minimum code size byte; rows hold up to
    // rowLength indices.
    CGifLzwReader(CStructureBytes& bytes, int minimumCodeSize, int rowLength);
    ~CGifLzwReader() override;

    // Reads length colour indices (at most the row length) into buffer.
    int ReadRow(BYTE* buffer, int length) override;
    // Resets the tables and reads the first code behind any clear codes.
    int BeginImage() override;
    int EndImage() override { return IsOk(); }
    int IsOk() override { return m_status == STATUS_OK; }

    int GetStatus() const { return m_status; }

private:
    void Reset();
    bool Push(int value);

    int m_status = STATUS_OK;
    int m_initialWidth;
    int m_maxWidth = MAX_CODE_WIDTH;
    int m_clearCode;
    int m_tableSize = TABLE_SIZE;
    int m_rowLength;
    int m_currentWidth = 0;
    int m_codeLimit = 0;
    int m_clearCopy;
    int m_endCode;
    int m_nextCode = 0;
    int m_stackDepth = 0;
    int m_firstChar = 0;
    int m_previousCode = 0;
    int* m_prefix = nullptr;
    BYTE* m_suffix = nullptr;
    BYTE* m_stack = nullptr;
    BYTE* m_row = nullptr;
    // The first code of an image still to go into a row.
    bool m_atStart = false;
    bool m_finished = false;
    // The table is full: only a clear code may follow.
    bool m_mustClear = false;
};
