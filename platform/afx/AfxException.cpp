#include "platform/afx/AfxException.h"

#include "platform/win32/LastError.h"

#include <cstring>

void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

static BOOL CopyMessage(const char* text, char* buffer, UINT max)
{
    if (!buffer || max == 0)
        return FALSE;
    size_t n = std::strlen(text);
    if (n >= max)
        n = max - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return TRUE;
}

BOOL CException::GetErrorMessage(char* buffer, UINT max, UINT*) const
{
    if (buffer && max)
        buffer[0] = 0;
    return FALSE;
}

BOOL CMemoryException::GetErrorMessage(char* buffer, UINT max, UINT*) const
{
    // "メモリが不足しています。" in code page 932.
    return CopyMessage("\x83\x81\x83\x82\x83\x8a\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42", buffer, max);
}

BOOL CFileException::GetErrorMessage(char* buffer, UINT max, UINT*) const
{
    CString text;
    text.Format("file error %d (%d): %s", m_cause, (int)m_lOsError, m_strFileName.GetString());
    return CopyMessage(text, buffer, max);
}

int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
    }
}

void AfxThrowMemoryException()
{
    throw new CMemoryException();
}

void AfxThrowFileException(int cause, LONG osError, const char* fileName)
{
    throw new CFileException(cause, osError, fileName);
}
