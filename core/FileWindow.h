// Reads of a file handle at absolute positions through a window of the file
// kept in memory, for readers that take a file apart in small pieces. The
// window is refilled when a read leaves it; writes through the handle must
// be followed by Invalidate.
#pragma once

#include "platform/win32/Win32Types.h"

#include <vector>

class CFileWindow {
public:
    static const DWORD WINDOW_BYTES = 1 << 20;

    // bytes: the window's size (WINDOW_BYTES when 0).
    void Attach(HANDLE file, ULONGLONG size, DWORD bytes = 0);
    void Invalidate() { m_length = 0; }
    // Bytes copied from position (fewer at the end of the file or on a failed read).
    DWORD ReadAt(ULONGLONG position, void* buffer, DWORD count);
    ULONGLONG GetSize() const { return m_size; }

private:
    HANDLE m_file = nullptr;
    ULONGLONG m_size = 0;
    std::vector<BYTE> m_window;
    ULONGLONG m_start = 0;
    DWORD m_length = 0;
    DWORD m_bytes = WINDOW_BYTES;
};
