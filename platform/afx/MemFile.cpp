#include "platform/afx/MemFile.h"

#include <cstdlib>
#include <cstring>

namespace {

// A memory file never grows beyond what a 32-bit count can address.
constexpr ULONGLONG kMaxMemFile = 0xFFFFFFFFull;

} // namespace

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : m_nGrowBytes(growBytes)
{
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile()
{
    Free();
}

void CMemFile::Free()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    Free();
    m_lpBuffer = buffer;
    m_nBufferSize = buffer ? size : 0;
    m_nFileSize = m_nBufferSize;
    m_nGrowBytes = growBytes;
    m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach()
{
    BYTE* bytes = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return bytes;
}

void CMemFile::GrowFile(ULONGLONG newSize)
{
    if (newSize <= m_nBufferSize)
        return;
    if (newSize > kMaxMemFile || m_nGrowBytes == 0)
        AfxThrowMemoryException();
    // Geometric growth keeps many small writes linear.
    ULONGLONG size = m_nBufferSize ? m_nBufferSize : m_nGrowBytes;
    while (size < newSize)
        size = size * 2 < size + m_nGrowBytes ? size + m_nGrowBytes : size * 2;
    if (size > kMaxMemFile)
        size = kMaxMemFile;
    // The caller's bytes are copied, never reallocated.
    void* grown = m_bAutoDelete ? std::realloc(m_lpBuffer, (size_t)size) : std::malloc((size_t)size);
    if (!grown)
        AfxThrowMemoryException();
    if (!m_bAutoDelete && m_nFileSize)
        std::memcpy(grown, m_lpBuffer, (size_t)m_nFileSize);
    m_bAutoDelete = TRUE;
    m_lpBuffer = static_cast<BYTE*>(grown);
    m_nBufferSize = size;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    ULONGLONG left = m_nFileSize - m_nPosition;
    UINT n = left < count ? (UINT)left : count;
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::WriteBytes(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    ULONGLONG end = m_nPosition + count;
    if (end > m_nBufferSize)
        GrowFile(end);
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, (size_t)(m_nPosition - m_nFileSize));
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize)
        m_nFileSize = end;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == begin ? 0 : from == current ? (LONGLONG)m_nPosition : (LONGLONG)m_nFileSize;
    LONGLONG target = base + offset;
    if (target < 0 || (ULONGLONG)target > kMaxMemFile)
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    m_nPosition = (ULONGLONG)target;
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    if (newLength > m_nBufferSize)
        GrowFile(newLength);
    if (newLength > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, (size_t)(newLength - m_nFileSize));
    m_nFileSize = newLength;
    if (m_nPosition > newLength)
        m_nPosition = newLength;
}

void CMemFile::Close()
{
    Free();
    m_bAutoDelete = TRUE;
}
