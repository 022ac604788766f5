/*
 * Decodes GIF image data into rows of colour indices. Sub-blocks give bytes, bytes give codes of
 * growing width, and a code expands through the prefix and suffix tables onto a stack that is
 * popped into the row. BeginImage resets the tables and takes the first code, also when ReadRow
 * meets a clear code inside the image. An error stays in m_status and keeps later calls from
 * decoding.
 */
#include "filetypes/GifLzwReader.h"

#include "filetypes/StructureBytes.h"

#include <cstring>
#include <new>

CGifCodeReader::CGifCodeReader(CStructureBytes& bytes, int codeWidth) : m_bytes(bytes), m_codeWidth(codeWidth) {}

int CGifCodeReader::ReadByte()
{
    // Both counters start at 0, so the first call loads a block. After a failure they stay equal
    // or past the end, and m_end makes later calls return -1 without touching the stream.
    if (m_position >= m_blockLength) {
        if (m_end)
            return -1;
        BYTE length;
        if (!m_bytes.ReadByte(length) || !length) {
            m_end = true;
            return -1;
        }
        if (m_bytes.Read(m_block, length) != length) {
            m_end = true;
            return -1;
        }
        m_blockLength = length;
        m_position = 0;
    }
    return m_block[m_position++];
}

int CGifCodeReader::ReadCode()
{
    m_code = 0;
    for (int i = 0; i < m_codeWidth; ++i) {
        // Mask and byte outlive the call, so a code may straddle bytes. With width 3 and byte 0x8C
        // the first code is 4, the second 1, and the third takes bits 6 and 7 plus bit 0 of the
        // next byte.
        m_mask <<= 1;
        if (m_mask > 128) {
            m_mask = 1;
            m_byte = ReadByte();
            if (m_byte < 0)
                return -1;
        }
        if (m_byte & m_mask)
            m_code |= 1 << i;
    }
    return m_code;
}

CGifLzwReader::CGifLzwReader(CStructureBytes& bytes, int minimumCodeSize, int rowLength)
    : CImageRowReader(0), CGifCodeReader(bytes, minimumCodeSize + 1), m_initialWidth(minimumCodeSize + 1),
      m_clearCode(1 << (minimumCodeSize > 0 && minimumCodeSize < MAX_CODE_WIDTH ? minimumCodeSize : 1)),
      m_rowLength(rowLength > 0 ? rowLength : 0), m_clearCopy(m_clearCode), m_endCode(m_clearCode + 1)
{
    // A start width of 13 bits or more would reach past the tables.
    if (minimumCodeSize < 1 || minimumCodeSize >= MAX_CODE_WIDTH) {
        m_status = STATUS_BAD_CODE;
        return;
    }
    m_prefix = new (std::nothrow) int[TABLE_SIZE];
    m_suffix = new (std::nothrow) BYTE[TABLE_SIZE];
    m_stack = new (std::nothrow) BYTE[TABLE_SIZE];
    m_row = new (std::nothrow) BYTE[(size_t)m_rowLength + 1];
    if (!m_prefix || !m_suffix || !m_stack || !m_row) {
        m_status = STATUS_NO_MEMORY;
        return;
    }
    Reset();
}

CGifLzwReader::~CGifLzwReader()
{
    delete[] m_prefix;
    delete[] m_suffix;
    delete[] m_stack;
    delete[] m_row;
}

// For a minimum code size of 8 this gives clear code 256, end code 257, first free entry 258,
// width 9 and limit 512. The bit position is left alone, because codes go on in mid-byte after a
// clear code.
void CGifLzwReader::Reset()
{
    m_currentWidth = m_initialWidth;
    SetCodeWidth(m_initialWidth);
    m_endCode = m_clearCode + 1;
    m_nextCode = m_clearCode + 2;
    m_codeLimit = 1 << m_currentWidth;
    for (int i = 0; i < m_nextCode; ++i) {
        m_suffix[i] = (BYTE)i;
        m_prefix[i] = 0;
    }
    m_stackDepth = 0;
}

bool CGifLzwReader::Push(int value)
{
    if (m_stackDepth >= TABLE_SIZE) {
        m_status = STATUS_OVERFLOW;
        return false;
    }
    m_stack[m_stackDepth++] = (BYTE)value;
    return true;
}

int CGifLzwReader::BeginImage()
{
    if (!IsOk())
        return 0;
    Reset();
    int code;
    do
        code = ReadCode();
    while (code == m_clearCode);
    if (code < 0 || code == m_endCode) {
        m_finished = true;
        m_previousCode = m_firstChar = code < 0 ? 0 : code;
        return IsOk();
    }
    // Just after a reset the table holds nothing above the end code, so such a code has no string.
    if (code > m_endCode) {
        m_status = STATUS_BAD_CODE;
        return 0;
    }
    m_previousCode = m_firstChar = code;
    Push(code);
    return IsOk();
}

int CGifLzwReader::ReadRow(BYTE* buffer, int length)
{
    if (!IsOk() || !buffer || length < 0 || length > m_rowLength)
        return 0;
    int filled = 0;
    auto drain = [&]() {
        while (filled < length && m_stackDepth > 0)
            m_row[filled++] = m_stack[--m_stackDepth];
    };
    // Indices left over from the previous row go first. A new code is read only when the stack has
    // run empty, so the reset in BeginImage discards nothing.
    drain();
    while (filled < length && !m_finished && IsOk()) {
        int code = ReadCode();
        if (code < 0) {
            m_finished = true;
            break;
        }
        if (m_mustClear && code != m_clearCode) {
            m_status = STATUS_OVERFLOW;
            break;
        }
        m_mustClear = false;
        if (code == m_clearCode) {
            if (!BeginImage() || m_finished)
                break;
            drain();
            continue;
        }
        if (code == m_endCode) {
            m_finished = true;
            break;
        }
        if (code > m_nextCode) {
            m_status = STATUS_BAD_CODE;
            break;
        }
        int incode = code;
        // A code may name the entry about to be made: the previous string plus its own first
        // index. With clear code 4, code 0 followed by 6 yields 0, 0 and stores entry 6.
        if (code == m_nextCode) {
            if (!Push(m_firstChar))
                break;
            code = m_previousCode;
        }
        // The chain runs from the last index to the first, and popping the stack restores the
        // order. A prefix is lower than its entry, so the loop ends.
        while (code > m_endCode) {
            if (!Push(m_suffix[code]))
                break;
            code = m_prefix[code];
        }
        if (!IsOk())
            break;
        m_firstChar = code;
        if (!Push(code))
            break;
        if (m_nextCode < TABLE_SIZE) {
            m_prefix[m_nextCode] = m_previousCode;
            m_suffix[m_nextCode] = (BYTE)m_firstChar;
            ++m_nextCode;
        }
        // Filling entry 511 moves m_nextCode to 512, and codes are read with 10 bits from then on.
        if (m_nextCode >= m_codeLimit) {
            if (m_currentWidth < m_maxWidth) {
                ++m_currentWidth;
                m_codeLimit <<= 1;
                SetCodeWidth(m_currentWidth);
            } else {
                m_mustClear = true;
            }
        }
        m_previousCode = incode;
        drain();
    }
    // Data that end early are no error: the rest of the row becomes index 0.
    if (filled < length)
        memset(m_row + filled, 0, (size_t)(length - filled));
    memcpy(buffer, m_row, (size_t)length);
    return IsOk();
}
