#include "platform/afx/File.h"

#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {
[[noreturn]] void ThrowError(DWORD error, const char* fileName)
{
    AfxThrowFileException(CFileException::OsErrorToException((LONG)error), (LONG)error, fileName);
}
}

CString GetPathNamePart(const CString& path)
{
    const char* text = path.GetString();
    int start = 0;
    for (int i = 0; text[i]; ++i) {
        if (IsCp932LeadByte((BYTE)text[i]) && text[i + 1]) {
            ++i;
            continue;
        }
        if (text[i] == '\\' || text[i] == '/' || text[i] == ':')
            start = i + 1;
    }
    return path.Mid(start);
}

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        CloseHandle(m_hFile);
    m_hFile = hFileNull;
}

void CFile::ThrowLastError() const
{
    ThrowError(GetLastError(), m_strFileName);
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    if (m_hFile != hFileNull)
        Abort();
    if (error) {
        error->m_cause = CFileException::none;
        error->m_lOsError = 0;
        error->m_strFileName = fileName;
    }
    char full[MAX_PATH * 4];
    DWORD n = GetFullPathName(fileName, sizeof full, full, nullptr);
    m_strFileName = (n > 0 && n < sizeof full) ? CString(full) : CString(fileName);

    DWORD access;
    switch (openFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }
    DWORD share;
    switch (openFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    }
    DWORD disposition = OPEN_EXISTING;
    if (openFlags & modeCreate)
        disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE file = CreateFile(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (error) {
            error->m_lOsError = (LONG)code;
            error->m_cause = CFileException::OsErrorToException((LONG)code);
        }
        m_strFileName.Empty();
        SetLastError(code);
        return FALSE;
    }
    m_hFile = file;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (count == 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr))
        ThrowLastError();
    return read;
}

void CFile::WriteBytes(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        ThrowLastError();
    if (written != count)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(m_hFile, distance, &result, from))
        ThrowLastError();
    return (ULONGLONG)result.QuadPart;
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        ThrowLastError();
    return (ULONGLONG)size.QuadPart;
}

void CFile::SetLength(ULONGLONG newLength)
{
    Seek((LONGLONG)newLength, begin);
    if (!SetEndOfFile(m_hFile))
        ThrowLastError();
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero, result;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(m_hFile, zero, &result, FILE_CURRENT))
        ThrowLastError();
    return (ULONGLONG)result.QuadPart;
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (!FlushFileBuffers(m_hFile))
        ThrowLastError();
}

void CFile::Close()
{
    BOOL ok = TRUE;
    if (m_hFile != hFileNull)
        ok = CloseHandle(m_hFile);
    DWORD error = GetLastError();
    CString name = m_strFileName;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (!ok)
        ThrowError(error, name);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull) {
        CloseHandle(m_hFile);
        m_hFile = hFileNull;
    }
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    return GetPathNamePart(GetFilePath());
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = -1;
    const char* text = name.GetString();
    for (int i = 0; text[i]; ++i) {
        if (IsCp932LeadByte((BYTE)text[i]) && text[i + 1])
            ++i;
        else if (text[i] == '.')
            dot = i;
    }
    return dot >= 0 ? name.Left(dot) : name;
}

void CFile::Remove(LPCTSTR fileName)
{
    if (!DeleteFile(fileName))
        ThrowError(GetLastError(), fileName);
}

void CFile::Rename(LPCTSTR oldName, LPCTSTR newName)
{
    if (!MoveFile(oldName, newName))
        ThrowError(GetLastError(), oldName);
}
