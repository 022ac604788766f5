// The file class of saved and exported files: failures of open, read, write
// and seek show the system's text in an error box and return a failure value
// instead of throwing; a file whose writing failed is deleted when the
// object goes away. Text writes can be collected in a string instead.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/File.h"
#include "platform/win32/Win32Types.h"

#include <memory>

// Message shown under the system text when a file cannot be opened ("%s" is the path).
constexpr UINT IDS_CANNOT_CREATE_FILE = 51224;

class CCheckedFile : public CFile {
public:
    explicit CCheckedFile(BOOL collect = FALSE);
    // Opens through the framework (a failure throws CFileException*).
    CCheckedFile(LPCTSTR path, UINT openFlags);
    ~CCheckedFile() override;

    void ResetState();

    // 1 on success (path and title kept); 0 after showing the system text
    // and message 51224 with the path.
    BOOL Open(LPCTSTR path, UINT openFlags, CFileException* error = nullptr) override;
    // Bytes read, or 0 after a failure.
    UINT Read(void* buffer, UINT count) override;
    // 1, or 0 after a failure (a short write fails too).
    BOOL Write(const void* buffer, UINT count);
    // New position, or (ULONGLONG)-1 after a failure.
    ULONGLONG Seek(LONGLONG distance, UINT from) override;
    // The positioning under Seek: a failure throws CFileException*.
    ULONGLONG SeekOrThrow(LONGLONG distance, UINT from);

    // In collect mode these append to the collected text and return 1;
    // otherwise they write the text's bytes without the terminator.
    BOOL WriteString(const CString& text);
    BOOL WriteText(const char* text);
    // These always write to the file, also in collect mode.
    BOOL WriteTab();
    BOOL WriteNewLine();
    BOOL WriteByte(BYTE value);
    BOOL WriteWord(WORD value);   // little-endian
    BOOL WriteDword(DWORD value); // little-endian

    void BeginTextCollect();
    // In collect mode nothing; otherwise clears the open flag and closes.
    void Close() override;
    void SetFilePath(LPCTSTR newName) override;

    // Opens path for reading (a failure shows its message), reads as many
    // bytes as text has, at most 1,024, and answers whether they equal text.
    static BOOL FileBeginsWith(LPCTSTR path, LPCTSTR text);

    const CString& GetPath() const { return m_path; }
    const CString& GetTitle() const { return m_title; }
    BOOL HasFailed() const { return m_error; }
    BOOL IsOpen() const { return m_open; }
    BOOL IsCollecting() const { return m_collect; }
    const CString& GetCollectedText() const { return m_collected; }

    // The three work buffers owned by the file (released with it).
    void SetOwnedBuffer(int index, std::unique_ptr<BYTE[]> buffer);
    BYTE* GetOwnedBuffer(int index) const;

private:
    // Shows the system text of error followed by a line break.
    void ReportFailure(DWORD error);

    CString m_path;
    CString m_title;
    BOOL m_error = FALSE;
    BOOL m_open = FALSE;
    std::unique_ptr<BYTE[]> m_buffers[3];
    BOOL m_collect = FALSE;
    CString m_collected;
    // Opened for writing: only such a file is deleted after a failure, so a
    // read error never removes the file that was being read.
    BOOL m_writable = FALSE;
};

// The path less everything from the last '.' of its name part on; a name
// without '.' stays whole ("C:\a.b\file" stays as it is).
CString StripExtension(const CString& path);
