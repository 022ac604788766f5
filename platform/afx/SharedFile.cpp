#include "platform/afx/SharedFile.h"

#include <cstdlib>
#include <cstring>

CSharedFile::CSharedFile(UINT allocFlags, UINT growBytes)
    : CMemFile(growBytes ? growBytes : 4096), m_allocFlags(allocFlags), m_growBytes(growBytes ? growBytes : 4096)
{
}

HGLOBAL CSharedFile::Detach()
{
    const ULONGLONG size = GetLength();
    HGLOBAL block = GlobalAlloc(m_allocFlags & ~GMEM_ZEROINIT, (SIZE_T)size);
    if (!block)
        return nullptr;
    if (size) {
        void* to = GlobalLock(block);
        std::memcpy(to, m_lpBuffer, (size_t)size);
        GlobalUnlock(block);
    }
    Close();
    m_nGrowBytes = m_growBytes;
    return block;
}

BOOL CSharedFile::SetHandle(HGLOBAL block, BOOL allowGrow)
{
    if (!IsGlobalBlock(block))
        return FALSE;
    Close();
    const SIZE_T size = GlobalSize(block);
    // The bytes are copied so that the file never writes into the caller's block.
    BYTE* bytes = static_cast<BYTE*>(std::malloc(size ? size : 1));
    if (!bytes)
        AfxThrowMemoryException();
    if (size) {
        const void* from = GlobalLock(block);
        std::memcpy(bytes, from, size);
        GlobalUnlock(block);
    }
    m_lpBuffer = bytes;
    m_nBufferSize = m_nFileSize = size;
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
    m_nGrowBytes = allowGrow ? m_growBytes : 0;
    return TRUE;
}
