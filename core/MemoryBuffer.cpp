#include "core/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {
// A block never grows past this (the block is addressed with size_t).
const ULONGLONG kMaxBlock = 1ull << 40;
}

CMemoryBuffer::~CMemoryBuffer()
{
    free(m_data);
}

BOOL CMemoryBuffer::Reserve(ULONGLONG n)
{
    if (n > kMaxBlock || m_size > kMaxBlock - n)
        return FALSE;
    ULONGLONG need = m_size + n;
    if (need < m_capacity)
        return TRUE;
    ULONGLONG capacity = ((need + 3) & ~3ull) * 2;
    BYTE* block = (BYTE*)malloc((size_t)capacity);
    if (!block)
        return FALSE;
    if (m_size)
        memcpy(block, m_data, (size_t)m_size);
    free(m_data);
    m_data = block;
    m_capacity = capacity;
    return TRUE;
}

ULONGLONG CMemoryBuffer::Read(void* buffer, ULONGLONG n)
{
    if (m_position >= m_size || !buffer)
        return 0;
    ULONGLONG take = n < m_size - m_position ? n : m_size - m_position;
    memcpy(buffer, m_data + m_position, (size_t)take);
    m_position += take;
    return take;
}

ULONGLONG CMemoryBuffer::Write(const void* buffer, ULONGLONG n)
{
    if (n == 0)
        return 0;
    if (!buffer || m_position > kMaxBlock || n > kMaxBlock - m_position)
        return 0;
    ULONGLONG end = m_position + n;
    if (end > m_size) {
        if (!Reserve(end - m_size))
            return 0;
        // Bytes between the old end and the write position are zeros.
        if (m_position > m_size)
            memset(m_data + m_size, 0, (size_t)(m_position - m_size));
    }
    memcpy(m_data + m_position, buffer, (size_t)n);
    if (end > m_size)
        m_size = end;
    m_position = end;
    return n;
}

BOOL CMemoryBuffer::Seek(int origin, LONGLONG offset)
{
    ULONGLONG base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    default: return FALSE;
    }
    if (offset < 0 ? (ULONGLONG)(-(offset + 1)) + 1 > base : false)
        return FALSE;
    m_position = base + (ULONGLONG)offset;
    return TRUE;
}
