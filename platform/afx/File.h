// The framework's file class over a Win32 file handle. Failures throw
// CFileException* (the catcher calls Delete()); Open reports instead.
#pragma once

#include "platform/afx/AfxException.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Files.h"
#include "platform/win32/Win32Types.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    static const HANDLE hFileNull;

    CFile();
    explicit CFile(HANDLE file);
    // Opens or throws CFileException*.
    CFile(LPCTSTR fileName, UINT openFlags);
    // Closes an open file it owns; errors are dropped.
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeCreate makes or empties the file (with modeNoTruncate: keeps it);
    // share and type flags are accepted. FALSE on failure, with error filled.
    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    // Non-virtual: CCheckedFile answers its writes with a result instead.
    // A short write throws diskFull. Goes through WriteBytes.
    void Write(const void* buffer, UINT count) { WriteBytes(buffer, count); }
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    virtual CString GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(LPCTSTR newName) { m_strFileName = newName; }
    // Name part after the last '\' (or '/', ':').
    virtual CString GetFileName() const;
    // Name part less its extension.
    virtual CString GetFileTitle() const;

    static void Remove(LPCTSTR fileName);
    static void Rename(LPCTSTR oldName, LPCTSTR newName);

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

protected:
    // The write under Write: files in memory put the bytes elsewhere.
    virtual void WriteBytes(const void* buffer, UINT count);
    [[noreturn]] void ThrowLastError() const;
};

// Name part of a Windows path (after the last '\', '/' or drive colon),
// stepping over double-byte characters.
CString GetPathNamePart(const CString& path);
