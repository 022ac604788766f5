#include "core/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

void CMemoryStream::SetContentSize(ULONGLONG size)
{
    m_fillIndex = size;
    m_sourceEnd = size;
    m_filled = size;
    m_windowStart = 0;
    m_windowIndex = 0;
    m_backLimit = 0;
    if (m_readIndex > size)
        m_readIndex = size;
}

BYTE CMemoryStream::GetByte(ULONGLONG pos) const
{
    return m_buffer && pos < m_sourceEnd ? m_buffer[pos] : 0;
}

BYTE* CMemoryStream::GetPointer(ULONGLONG pos) const
{
    return m_buffer && pos < m_sourceEnd ? m_buffer + pos : nullptr;
}

int CMemoryStream::SetByte(ULONGLONG pos, BYTE value)
{
    if (!m_buffer || pos >= m_capacity)
        return 0;
    m_buffer[pos] = value;
    SetContentSize(std::max<ULONGLONG>(m_fillIndex, pos + 1));
    return 1;
}

int CMemoryStream::AppendByte(BYTE value)
{
    if (!m_buffer || m_fillIndex >= m_capacity)
        return 0;
    m_buffer[m_fillIndex] = value;
    SetContentSize(m_fillIndex + 1);
    return 1;
}

int CMemoryStream::OverwriteAt(ULONGLONG pos, const BYTE* source, ULONGLONG count)
{
    if (!m_buffer || pos >= m_capacity || !source || count == 0)
        return 0;
    count = std::min(count, m_capacity - pos);
    memmove(m_buffer + pos, source, (size_t)count);
    SetContentSize(std::max<ULONGLONG>(m_fillIndex, pos + count));
    return 1;
}

int CMemoryStream::InsertAt(ULONGLONG pos, const BYTE* source, ULONGLONG count)
{
    const ULONGLONG size = m_sourceEnd;
    if (!m_buffer || pos >= m_capacity || !source || count == 0 || size >= m_capacity)
        return 0;
    count = std::min(count, m_capacity - size);
    if (pos >= size)
        return OverwriteAt(pos, source, count);
    // In place: no second copy of the tail is needed.
    memmove(m_buffer + pos + count, m_buffer + pos, (size_t)(size - pos));
    memmove(m_buffer + pos, source, (size_t)count);
    SetContentSize(size + count);
    return 1;
}

int CMemoryStream::InsertByte(ULONGLONG pos, BYTE value)
{
    const ULONGLONG size = m_sourceEnd;
    if (!m_buffer || pos >= m_capacity || size >= m_capacity)
        return 0;
    if (pos >= size)
        return SetByte(pos, value);
    memmove(m_buffer + pos + 1, m_buffer + pos, (size_t)(size - pos));
    m_buffer[pos] = value;
    SetContentSize(size + 1);
    return 1;
}

void CMemoryStream::DeleteByte(ULONGLONG pos)
{
    const ULONGLONG size = m_sourceEnd;
    if (!m_buffer || size == 0 || pos >= size)
        return;
    if (pos + 1 < size)
        memmove(m_buffer + pos, m_buffer + pos + 1, (size_t)(size - pos - 1));
    SetContentSize(size - 1);
}

void CMemoryStream::DeleteRange(ULONGLONG first, ULONGLONG last)
{
    if (first > last)
        std::swap(first, last);
    const ULONGLONG size = m_sourceEnd;
    // A range that starts past the content removes nothing (it must not
    // turn unused buffer bytes into content).
    if (!m_buffer || first >= size)
        return;
    // A range reaching the end truncates (to empty from byte 0); bytes in
    // front of the range always stay.
    if (last + 1 >= size) {
        SetContentSize(first);
        return;
    }
    const ULONGLONG count = last - first + 1;
    memmove(m_buffer + first, m_buffer + last + 1, (size_t)(size - last - 1));
    SetContentSize(size - count);
}
