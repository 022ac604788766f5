// CMemFile: a file held in memory, growing as it is written. Reads and
// seeks past the end behave as a disk file's do: reads stop at the end, a
// write after a seek past it fills the gap with zeros.
#pragma once

#include "platform/afx/File.h"

class CMemFile : public CFile {
public:
    // An empty file that grows by at least growBytes at a time.
    explicit CMemFile(UINT growBytes = 1024);
    // Over the caller's bytes (not freed); with growBytes 0 it cannot grow.
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Hands the bytes to the caller (free() them when the file made them)
    // and leaves the file empty.
    BYTE* Detach();

    UINT Read(void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

protected:
    void WriteBytes(const void* buffer, UINT count) override;
    // Makes room for at least newSize bytes; throws CMemoryException*.
    void GrowFile(ULONGLONG newSize);
    void Free();

    UINT m_nGrowBytes;
    ULONGLONG m_nPosition = 0;
    ULONGLONG m_nFileSize = 0;
    ULONGLONG m_nBufferSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE;
};
