/*
 * Gathers bytes through single and bulk appends and joins them on demand into one terminated copy
 * or a CString. Byte k sits in block k / m_blockSize at offset k % m_blockSize, so m_length alone
 * fixes the next write position and which blocks exist. New blocks and table growth come only from
 * AppendByte, which the other appends go through.
 */
#include "core/BlockBuffer.h"

#include "platform/afx/AfxException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CBlockBuffer::~CBlockBuffer()
{
    if (m_length > 0 && m_blocks) {
        // The last block in use is that of byte m_length - 1: 1024 bytes give index 0, 1025 give
        // 1. Table slots past it are uninitialised.
        for (LONG i = 0; i <= (m_length - 1) / m_blockSize; ++i)
            free(m_blocks[i]);
    }
    free(m_blocks);
    free(m_flat);
    m_blocks = nullptr;
    m_flat = nullptr;
    m_length = 0;
    m_tableCapacity = 0;
}

LONG CBlockBuffer::AppendByte(BYTE c)
{
    LONG offset = m_length % m_blockSize;
    LONG block = m_length / m_blockSize;
    if (offset == 0) {
        if (m_length == 0x7FFFFFFF - m_blockSize)
            return 0;
        // The capacity test keeps a retry from enlarging the table again when an earlier call grew
        // it but then got no block.
        if (block % m_blockSize == 0 && block >= m_tableCapacity) {
            size_t entries = (size_t)m_tableCapacity + (size_t)m_blockSize;
            BYTE** grown = (BYTE**)realloc(m_blocks, entries * sizeof(BYTE*));
            if (!grown)
                AfxThrowMemoryException();
            m_blocks = grown;
            m_tableCapacity = (LONG)entries;
        }
        BYTE* fresh = (BYTE*)malloc((size_t)m_blockSize);
        if (!fresh)
            return 0;
        m_blocks[block] = fresh;
    }
    m_blocks[block][offset] = c;
    return m_length++;
}

BOOL CBlockBuffer::AppendBytes(const void* data, LONG n)
{
    const BYTE* p = (const BYTE*)data;
    try {
        for (LONG i = 0; i < n;) {
            LONG offset = m_length % m_blockSize;
            if (offset == 0) {
                // A new block: AppendByte gets it.
                LONG before = m_length;
                // 0 is also the valid offset of the first byte, so an unchanged m_length is what
                // reveals failure.
                AppendByte(p[i]);
                if (m_length == before)
                    return FALSE;
                ++i;
                continue;
            }
            // With 1000 bytes stored and n = 100, this copies 24, AppendByte opens the next block
            // with one, and 75 follow.
            LONG count = std::min(n - i, m_blockSize - offset);
            memcpy(m_blocks[m_length / m_blockSize] + offset, p + i, (size_t)count);
            m_length += count;
            i += count;
        }
    } catch (CMemoryException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

CBlockBuffer& CBlockBuffer::AppendChar(BYTE c)
{
    AppendByte(c);
    return *this;
}

CBlockBuffer& CBlockBuffer::AppendString(const char* text)
{
    if (text)
        AppendBytes(text, (LONG)strlen(text));
    return *this;
}

char* CBlockBuffer::Flatten()
{
    free(m_flat);
    m_flat = nullptr;
    if (m_length == 0)
        return nullptr;
    m_flat = (char*)malloc((size_t)m_length + 1);
    if (!m_flat)
        return nullptr;
    m_flat[m_length] = 0;
    LONG full = m_length / m_blockSize;
    for (LONG i = 0; i < full; ++i)
        memcpy(m_flat + (size_t)i * m_blockSize, m_blocks[i], (size_t)m_blockSize);
    // At an exact multiple of the block size, m_blocks[full] has not been allocated and must not
    // be read.
    LONG rest = m_length % m_blockSize;
    if (rest)
        memcpy(m_flat + (size_t)full * m_blockSize, m_blocks[full], (size_t)rest);
    return m_flat;
}

CString& CBlockBuffer::GetString(CString& out)
{
    char* flat = Flatten();
    if (flat)
        out = CString(flat, (int)m_length);
    else
        out.Empty();
    return out;
}
