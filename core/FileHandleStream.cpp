#include "core/FileHandleStream.h"

#include "platform/win32/Files.h"

#include <algorithm>

namespace {
ULONGLONG ReadHandle(HANDLE file, BYTE* buffer, ULONGLONG count)
{
    if (!file || file == INVALID_HANDLE_VALUE || !buffer)
        return 0;
    ULONGLONG done = 0;
    while (done < count) {
        DWORD want = (DWORD)std::min<ULONGLONG>(count - done, 0x40000000ull);
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, want, &got, nullptr) || got == 0)
            break;
        done += got;
        if (got < want)
            break;
    }
    return done;
}
}

ULONGLONG CFileHandleStream::ReadRaw(BYTE* buffer, ULONGLONG count)
{
    // The file pointer is asked first: the handle may have been moved.
    LARGE_INTEGER zero{}, where{};
    if (!SetFilePointerEx(m_file, zero, &where, FILE_CURRENT))
        return 0;
    return ReadHandle(m_file, buffer, count);
}

ULONGLONG CFileHandleStream::ReadDirect(BYTE* buffer, ULONGLONG count)
{
    return ReadHandle(m_file, buffer, count);
}
