/*
 * Serves sector image reads and writes from a byte vector that grows on writes past its end.
 */
#include "core/BinImageMemoryFile.h"

#include <cstring>

bool CBinImageMemoryFile::ReadAt(ULONGLONG offset, BYTE* buffer, size_t count)
{
    if (offset > m_bytes.size() || count > m_bytes.size() - offset)
        return false;
    if (count)
        memcpy(buffer, m_bytes.data() + offset, count);
    return true;
}

bool CBinImageMemoryFile::WriteAt(ULONGLONG offset, const BYTE* data, size_t count)
{
    // Subtracting from the limit avoids the overflow that offset + count could have.
    if (offset > m_limit || count > m_limit - offset)
        return false;
    const ULONGLONG end = offset + count;
    if (end > m_bytes.size())
        m_bytes.resize((size_t)end);
    if (count)
        memcpy(m_bytes.data() + offset, data, count);
    return true;
}
