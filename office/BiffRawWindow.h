// Reads of the raw damaged file for the record walks, served from a 1 MiB
// window so that a walk does not read the medium once per record header.
#pragma once

#include "engine/EntryReader.h"
#include "platform/win32/Win32Types.h"

#include <algorithm>
#include <cstring>
#include <vector>

class CBiffRawWindow {
public:
    CBiffRawWindow(CEntryReader* reader, LONGLONG fileSize) : m_reader(reader), m_fileSize(fileSize) {}

    // Copies up to n bytes at offset (fewer at the file's end); the number
    // copied, 0 on a short read of the medium.
    size_t Read(ULONGLONG offset, void* out, size_t n)
    {
        if ((LONGLONG)offset < 0 || (LONGLONG)offset >= m_fileSize)
            return 0;
        n = (size_t)std::min<ULONGLONG>(n, (ULONGLONG)m_fileSize - offset);
        if (offset >= m_start && offset + n <= m_start + m_length) {
            memcpy(out, m_buffer.data() + (offset - m_start), n);
            return n;
        }
        if (n > kSize / 2)
            return m_reader->ReadAt(out, offset, n) == n ? n : 0;
        m_buffer.resize(kSize);
        size_t want = (size_t)std::min<ULONGLONG>(kSize, (ULONGLONG)m_fileSize - offset);
        m_start = offset;
        m_length = m_reader->ReadAt(m_buffer.data(), offset, want);
        if (m_length < n) {
            m_length = 0;
            return 0;
        }
        memcpy(out, m_buffer.data(), n);
        return n;
    }

private:
    static constexpr size_t kSize = 1 << 20;
    CEntryReader* m_reader;
    LONGLONG m_fileSize;
    std::vector<BYTE> m_buffer;
    ULONGLONG m_start = 0;
    size_t m_length = 0;
};
