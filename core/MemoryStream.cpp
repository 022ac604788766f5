#include "core/MemoryStream.h"

#include <algorithm>
#include <cstring>

CMemoryStream::CMemoryStream(ULONGLONG size)
{
    m_capacity = std::min<ULONGLONG>(size, m_allocSize);
    m_readIndex = m_fillIndex = m_sourceEnd = 0;
    m_backLimit = 0;
}

ULONGLONG CMemoryStream::ReadRaw(BYTE*, ULONGLONG)
{
    // Everything the stream holds was filled in at once.
    return 0;
}

ULONGLONG CMemoryStream::ReadDirect(BYTE*, ULONGLONG)
{
    return 0;
}

ULONGLONG CMemoryStream::Fill(const void* data, ULONGLONG n)
{
    if (!m_buffer)
        return 0;
    // The capacity was fixed before the allocation size could change.
    ULONGLONG take = std::min<ULONGLONG>(std::min<ULONGLONG>(n, m_capacity), m_allocSize);
    if (take && data)
        memcpy(m_buffer, data, (size_t)take);
    m_readIndex = 0;
    m_backLimit = 0;
    m_fillIndex = take;
    m_sourceEnd = take;
    m_filled = take;
    // The bytes begin at index 0, position 0.
    m_windowStart = 0;
    m_windowIndex = 0;
    return take;
}
