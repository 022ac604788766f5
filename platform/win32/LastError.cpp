/*
 * Keeps one error code per thread and translates errno values into Win32 codes. A failing function
 * sets the code and its caller reads it afterwards on the same thread. Reading does not clear it.
 */
#include "platform/win32/LastError.h"

#include <cerrno>

namespace {
// Per thread, so a failure on one thread cannot overwrite the code another is about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENXIO:
    case ENOMEDIUM:
    case ENODEV: return ERROR_NOT_READY;
    case EIO: return ERROR_CRC;
    case ESPIPE: return ERROR_SEEK;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_DIRECTORY;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ELOOP: return ERROR_INVALID_NAME;
    // An errno not listed above still reports a failure, never ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD SetLastErrorFromErrno()
{
    // errno is read before anything else, as a later library call could change it.
    DWORD code = Win32ErrorFromErrno(errno);
    SetLastError(code);
    return code;
}
