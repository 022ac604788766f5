// CMemoryBuffer: a growable heap block with a position, the memory back end
// of CStreamIO. Positions and sizes are 64-bit; a position may lie beyond
// the size, and a write there zero-fills the gap.
#pragma once

#include "platform/win32/Win32Types.h"

class CMemoryBuffer {
public:
    CMemoryBuffer() = default;
    ~CMemoryBuffer();
    CMemoryBuffer(const CMemoryBuffer&) = delete;
    CMemoryBuffer& operator=(const CMemoryBuffer&) = delete;

    // Room for n bytes past the current size; FALSE when it cannot be had.
    BOOL Reserve(ULONGLONG n);
    ULONGLONG Read(void* buffer, ULONGLONG n);
    // n, or 0 when the block could not grow.
    ULONGLONG Write(const void* buffer, ULONGLONG n);
    // Origin 0 start, 1 position, 2 size; FALSE for another origin or a
    // target before 0 (the position then stays).
    BOOL Seek(int origin, LONGLONG offset);
    ULONGLONG GetPosition() const { return m_position; }
    ULONGLONG GetLength() const { return m_size; }
    ULONGLONG GetCapacity() const { return m_capacity; }
    const BYTE* GetData() const { return m_data; }

private:
    BYTE* m_data = nullptr;
    ULONGLONG m_size = 0;
    ULONGLONG m_position = 0;
    ULONGLONG m_capacity = 0;
};
