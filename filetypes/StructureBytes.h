// Sequential bytes of an open entry for the structure walks: reads go through
// a 64 KiB window and end where the reader's data ends (its size when it
// clips, the volume's end otherwise) or at 4 GiB, beyond any length a
// measure reports.
#pragma once

#include "engine/EntryReader.h"
#include "platform/win32/Win32Types.h"

#include <cstring>
#include <vector>

class CStructureBytes {
public:
    explicit CStructureBytes(CEntryReader* reader) : m_reader(reader), m_size(reader ? 0xFFFFFFFFull : 0) {}

    ULONGLONG GetPosition() const { return m_position; }
    ULONGLONG GetSize() const { return m_size; }
    void Seek(ULONGLONG position) { m_position = position; }
    void Skip(ULONGLONG count) { m_position += count; }

    bool ReadByte(BYTE& out)
    {
        if (m_position >= m_windowStart && m_position < m_windowStart + m_windowLength) {
            out = m_window[(size_t)(m_position - m_windowStart)];
            ++m_position;
            return true;
        }
        return Read(&out, 1) == 1;
    }

    // Bytes read at the position, which advances by them.
    size_t Read(void* buffer, size_t count)
    {
        BYTE* out = (BYTE*)buffer;
        size_t done = 0;
        while (done < count) {
            if (m_position >= m_size)
                break;
            if (m_position < m_windowStart || m_position >= m_windowStart + m_windowLength) {
                if (!Fill())
                    break;
            }
            size_t at = (size_t)(m_position - m_windowStart);
            size_t n = m_windowLength - at;
            if (n > count - done)
                n = count - done;
            memcpy(out + done, &m_window[at], n);
            done += n;
            m_position += n;
        }
        return done;
    }

    // Moves past the next byte equal to value; false, at the end of the
    // data, when there is none.
    bool SkipPast(BYTE value)
    {
        for (;;) {
            if (m_position >= m_size)
                return false;
            if (m_position < m_windowStart || m_position >= m_windowStart + m_windowLength) {
                if (!Fill())
                    return false;
            }
            size_t at = (size_t)(m_position - m_windowStart);
            const BYTE* hit = (const BYTE*)memchr(&m_window[at], value, m_windowLength - at);
            if (hit) {
                m_position = m_windowStart + (size_t)(hit - m_window.data()) + 1;
                return true;
            }
            m_position = m_windowStart + m_windowLength;
        }
    }

    size_t ReadAt(void* buffer, ULONGLONG offset, size_t count)
    {
        m_position = offset;
        return Read(buffer, count);
    }

private:
    bool Fill()
    {
        static const size_t kWindow = 65536;
        if (!m_reader)
            return false;
        m_window.resize(kWindow);
        ULONGLONG left = m_size - m_position;
        size_t want = left < kWindow ? (size_t)left : kWindow;
        size_t got = m_reader->ReadAt(m_window.data(), m_position, want);
        m_windowStart = m_position;
        m_windowLength = got;
        return got > 0;
    }

    CEntryReader* m_reader;
    ULONGLONG m_size;
    ULONGLONG m_position = 0;
    std::vector<BYTE> m_window;
    ULONGLONG m_windowStart = 0;
    size_t m_windowLength = 0;
};
