/*
 * Serves sector image reads and writes from a Windows file handle: each access seeks to its
 * offset, then moves the bytes in pieces until all are through or one call fails.
 */
#include "core/BinImageHandleFile.h"

#include "platform/win32/Files.h"

#include <algorithm>

namespace {

// Largest piece handed to one ReadFile or WriteFile call.
const size_t kPiece = 16u << 20;

bool Seek(HANDLE handle, ULONGLONG offset)
{
    // A larger offset would turn negative in the signed QuadPart.
    if (offset > (ULONGLONG)INT64_MAX)
        return false;
    LARGE_INTEGER position;
    position.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != FALSE;
}

} // namespace

bool CBinImageHandleFile::ReadAt(ULONGLONG offset, BYTE* buffer, size_t count)
{
    if (m_handle == INVALID_HANDLE_VALUE || !Seek(m_handle, offset))
        return false;
    // A partial read is continued, but 0 bytes, the end of the file, is a failure. Pieces keep the
    // count within a DWORD; 40 MiB goes as 16, 16 and 8.
    for (size_t done = 0; done < count;) {
        const DWORD piece = (DWORD)std::min(count - done, kPiece);
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer + done, piece, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

bool CBinImageHandleFile::WriteAt(ULONGLONG offset, const BYTE* data, size_t count)
{
    if (m_handle == INVALID_HANDLE_VALUE || !Seek(m_handle, offset))
        return false;
    for (size_t done = 0; done < count;) {
        const DWORD piece = (DWORD)std::min(count - done, kPiece);
        DWORD put = 0;
        if (!WriteFile(m_handle, data + done, piece, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

ULONGLONG CBinImageHandleFile::GetLength()
{
    LARGE_INTEGER size;
    if (m_handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_handle, &size) || size.QuadPart < 0)
        return 0;
    return (ULONGLONG)size.QuadPart;
}
