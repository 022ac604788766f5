// CPageAlignedBuffer: a zeroed block for sector data, aligned to a
// page. The kernel copies into a destination on a cache-line boundary
// several times faster than into the 16-byte alignment of the heap.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <cstring>
#include <new>

class CPageAlignedBuffer {
public:
    static constexpr size_t kAlignment = 4096;

    CPageAlignedBuffer() = default;
    ~CPageAlignedBuffer() { Free(); }
    CPageAlignedBuffer(const CPageAlignedBuffer&) = delete;
    CPageAlignedBuffer& operator=(const CPageAlignedBuffer&) = delete;

    // bytes zeroed bytes (the old block is released); false when memory
    // runs out, the buffer then empty.
    bool Allocate(size_t bytes)
    {
        Free();
        if (bytes == 0)
            return true;
        m_data = static_cast<BYTE*>(::operator new(bytes, std::align_val_t(kAlignment), std::nothrow));
        if (!m_data)
            return false;
        memset(m_data, 0, bytes);
        m_size = bytes;
        return true;
    }
    BYTE* Data() { return m_data; }
    const BYTE* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void Free()
    {
        if (m_data)
            ::operator delete(m_data, std::align_val_t(kAlignment));
        m_data = nullptr;
        m_size = 0;
    }

    BYTE* m_data = nullptr;
    size_t m_size = 0;
};
