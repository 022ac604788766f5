#include "core/FileWindow.h"

#include "platform/win32/Files.h"

#include <algorithm>
#include <cstring>

void CFileWindow::Attach(HANDLE file, ULONGLONG size, DWORD bytes)
{
    m_bytes = bytes ? bytes : WINDOW_BYTES;
    if (m_window.size() != m_bytes)
        m_window.clear();
    m_file = file;
    m_size = size;
    m_start = 0;
    m_length = 0;
}

DWORD CFileWindow::ReadAt(ULONGLONG position, void* buffer, DWORD count)
{
    BYTE* out = (BYTE*)buffer;
    DWORD done = 0;
    while (done < count && position + done < m_size) {
        ULONGLONG at = position + done;
        if (at < m_start || at >= m_start + m_length) {
            if (m_window.empty())
                m_window.resize(m_bytes);
            LARGE_INTEGER to;
            to.QuadPart = (LONGLONG)at;
            DWORD got = 0;
            if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN) ||
                !ReadFile(m_file, m_window.data(), m_bytes, &got, nullptr) || got == 0) {
                m_length = 0;
                break;
            }
            m_start = at;
            m_length = got;
        }
        DWORD offset = (DWORD)(at - m_start);
        DWORD n = std::min<DWORD>(count - done, m_length - offset);
        memcpy(out + done, &m_window[offset], n);
        done += n;
    }
    return done;
}
