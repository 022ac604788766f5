// Framework exceptions: heap objects thrown as pointers; the catcher calls Delete().
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CException {
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    virtual ~CException() = default;
    // Frees the exception when it was made on the heap (auto-delete on).
    void Delete();
    virtual BOOL GetErrorMessage(char* buffer, UINT max, UINT* helpContext = nullptr) const;

    BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
public:
    CMemoryException() = default;
    BOOL GetErrorMessage(char* buffer, UINT max, UINT* helpContext = nullptr) const override;
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
    {
    }
    BOOL GetErrorMessage(char* buffer, UINT max, UINT* helpContext = nullptr) const override;

    // The cause for a Windows error code.
    static int OsErrorToException(LONG osError);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char* fileName = nullptr);
