/*
 * Opens C streams on mapped host paths and turns host failures into Win32 last errors. win_fopen
 * does the checking: mode, mapping, kind of path, injected fault, then the open itself. Later
 * calls work on the plain FILE it returns, which win_fclose must release. A null stream gets the
 * failure value without a change to the last error.
 */
#include "platform/win32/StdioFiles.h"

#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
bool IsValidMode(const char* mode)
{
    if (!mode || !std::strchr("rwa", mode[0]))
        return false;
    for (const char* p = mode + 1; *p; ++p)
        if (!std::strchr("+bt", *p))
            return false;
    return true;
}
}

FILE* win_fopen(const char* windowsPath, const char* mode)
{
    if (!windowsPath || !IsValidMode(mode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MappedPath mapped;
    if (!MapWindowsPath(windowsPath, mapped))
        return nullptr;
    if (mapped.kind != PathKind::File) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int error = 0;
    // An injected error takes the same errno route as a real one, and nothing is opened.
    if (CheckOpenFault(mapped.hostPath, error)) {
        errno = error;
        SetLastErrorFromErrno();
        return nullptr;
    }
    // The text letter means nothing here: the streams are always binary.
    char hostMode[8] = {};
    // "r+t" becomes "r+". At most 7 letters are copied, so the zero fill of hostMode always leaves
    // a terminator.
    size_t n = 0;
    for (const char* p = mode; *p && n + 1 < sizeof hostMode; ++p)
        if (*p != 't')
            hostMode[n++] = *p;
    FILE* file = std::fopen(mapped.hostPath.c_str(), hostMode);
    if (!file) {
        if (errno == ENOENT) {
            // A missing folder on the way is "path not found", as on Windows.
            std::string folder = mapped.hostPath.substr(0, mapped.hostPath.find_last_of('/'));
            struct stat st;
            SetLastError(folder.empty() || ::stat(folder.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND
                                                                            : ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorFromErrno();
        }
        return nullptr;
    }
    struct stat st;
    // On Linux fopen can open a folder for reading, so the kind is checked on the open stream.
    if (::fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

size_t win_fread(void* buffer, size_t size, size_t count, FILE* file)
{
    if (!file)
        return 0;
    size_t n = std::fread(buffer, size, count, file);
    // A short count at the end of the file is normal; only a stream error sets the last error.
    if (n < count && std::ferror(file))
        SetLastErrorFromErrno();
    return n;
}

size_t win_fwrite(const void* buffer, size_t size, size_t count, FILE* file)
{
    if (!file)
        return 0;
    size_t n = std::fwrite(buffer, size, count, file);
    if (n < count)
        SetLastErrorFromErrno();
    return n;
}

int win_fseek(FILE* file, LONGLONG offset, int origin)
{
    if (!file)
        return -1;
    if (::fseeko(file, (off_t)offset, origin) != 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

LONGLONG win_ftell(FILE* file)
{
    if (!file)
        return -1;
    off_t position = ::ftello(file);
    if (position < 0)
        SetLastErrorFromErrno();
    return (LONGLONG)position;
}

int win_fclose(FILE* file)
{
    if (!file)
        return EOF;
    // The FILE is gone in either case, so a failed close must not be retried.
    if (std::fclose(file) != 0) {
        SetLastErrorFromErrno();
        return EOF;
    }
    return 0;
}

int win_remove(const char* windowsPath)
{
    return DeleteFile(windowsPath) ? 0 : -1;
}
