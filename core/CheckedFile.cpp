/*
 * Turns the framework's file exceptions into message boxes and failure return values, and
 * remembers the failure in m_error. The destructor combines that flag with m_writable and m_path,
 * which a successful Open sets, to decide whether the file is removed. WriteString and WriteText
 * look at m_collect and either append to the collected string or go on to Write; the other writers
 * go straight to Write.
 */
#include "core/CheckedFile.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <cstring>
#include <string>

namespace {
constexpr UINT kMaxCompareBytes = 1024;

// Puts value in place of the first "%s" of the message (the path may hold '%').
std::string InsertText(const std::string& message, const std::string& value)
{
    size_t at = message.find("%s");
    if (at == std::string::npos)
        return message;
    return message.substr(0, at) + value + message.substr(at + 2);
}
}

CString StripExtension(const CString& path)
{
    const char* text = path.GetString();
    int dot = -1;
    for (int i = 0; text[i]; ++i) {
        // The second byte of a double-byte character can be 0x5C, the value of a backslash, so
        // both bytes are passed over together. Testing text[i + 1] keeps a lead byte at the very
        // end from stepping over the terminator.
        if (IsCp932LeadByte((BYTE)text[i]) && text[i + 1]) {
            ++i;
            continue;
        }
        if (text[i] == '\\' || text[i] == '/' || text[i] == ':')
            dot = -1; // a '.' before the name part does not count
        else if (text[i] == '.')
            dot = i;
    }
    // Index 0 is a valid dot position, so -1 stands for none: ".cfg" gives an empty result.
    return dot >= 0 ? path.Left(dot) : path;
}

CCheckedFile::CCheckedFile(BOOL collect)
{
    // ResetState clears m_collect as well, so the argument has to be stored after it.
    ResetState();
    m_collect = collect;
}

CCheckedFile::CCheckedFile(LPCTSTR path, UINT openFlags) : CFile(path, openFlags)
{
    // Path, m_open and m_writable stay unset here, so this class's destructor neither aborts nor
    // deletes a file opened this way.
    ResetState();
}

CCheckedFile::~CCheckedFile()
{
    for (auto& buffer : m_buffers)
        buffer.reset();
    // The handle must be gone before DeleteFile, which fails on a file still open without delete
    // sharing. Abort closes without throwing, as a destructor needs.
    if (m_open) {
        m_open = FALSE;
        CFile::Abort();
    }
    if (m_error && m_writable && !m_path.IsEmpty())
        DeleteFile(m_path);
}

void CCheckedFile::ResetState()
{
    // Closes nothing, and leaves path, title, collected text and m_writable as they are.
    m_error = FALSE;
    m_open = FALSE;
    m_collect = FALSE;
    for (auto& buffer : m_buffers)
        buffer.reset();
}

void CCheckedFile::ReportFailure(DWORD error)
{
    std::string text = GetSystemErrorText(error) + "\n";
    PromptMessage(0, text, MB_ICONERROR | MB_OK);
}

BOOL CCheckedFile::Open(LPCTSTR path, UINT openFlags, CFileException* error)
{
    if (CFile::Open(path, openFlags, error)) {
        m_path = path;
        // The title keeps the directory: "E:\report.txt" gives "E:\report".
        m_title = StripExtension(m_path);
        m_open = TRUE;
        m_writable = (openFlags & (modeWrite | modeReadWrite | modeCreate)) != 0;
        return TRUE;
    }
    // Taken before the text lookups and the box, whose own calls may change the thread's last
    // error, and put back at the end for the caller.
    DWORD code = GetLastError();
    m_open = FALSE;
    m_writable = FALSE;
    std::string text = GetSystemErrorText(code) + "\n" + InsertText(LoadStringText(IDS_CANNOT_CREATE_FILE), path ? path : "");
    PromptMessage(IDS_CANNOT_CREATE_FILE, text, MB_ICONERROR | MB_OK);
    SetLastError(code);
    return FALSE;
}

UINT CCheckedFile::Read(void* buffer, UINT count)
{
    try {
        return CFile::Read(buffer, count);
    } catch (CFileException* e) {
        // The error number has to be read before Delete releases the exception.
        ReportFailure((DWORD)e->m_lOsError);
        m_error = TRUE;
        e->Delete();
        return 0;
    }
}

BOOL CCheckedFile::Write(const void* buffer, UINT count)
{
    try {
        CFile::Write(buffer, count);
        return TRUE;
    } catch (CFileException* e) {
        ReportFailure((DWORD)e->m_lOsError);
        m_error = TRUE;
        e->Delete();
        return FALSE;
    }
}

ULONGLONG CCheckedFile::Seek(LONGLONG distance, UINT from)
{
    try {
        return SeekOrThrow(distance, from);
    } catch (CFileException* e) {
        ReportFailure((DWORD)e->m_lOsError);
        // A failed seek counts like a failed write: a file opened for writing is deleted with the
        // object.
        m_error = TRUE;
        e->Delete();
        return (ULONGLONG)-1;
    }
}

// For callers that handle the failure themselves: no box is shown and m_error stays as it was.
ULONGLONG CCheckedFile::SeekOrThrow(LONGLONG distance, UINT from)
{
    return CFile::Seek(distance, from);
}

BOOL CCheckedFile::WriteString(const CString& text)
{
    if (m_collect) {
        m_collected += text;
        return TRUE;
    }
    return Write(text.GetString(), (UINT)text.GetLength());
}

BOOL CCheckedFile::WriteText(const char* text)
{
    if (!text)
        text = "";
    if (m_collect) {
        m_collected += text;
        return TRUE;
    }
    return Write(text, (UINT)std::strlen(text));
}

BOOL CCheckedFile::WriteTab()
{
    return Write("\t", 1);
}

BOOL CCheckedFile::WriteNewLine()
{
    return Write("\r\n", 2);
}

BOOL CCheckedFile::WriteByte(BYTE value)
{
    return Write(&value, 1);
}

BOOL CCheckedFile::WriteWord(WORD value)
{
    // Shifting the bytes out fixes the order whatever the host's own is: 0x4443 is written as 43
    // 44.
    BYTE bytes[2] = {(BYTE)(value & 0xFF), (BYTE)(value >> 8)};
    return Write(bytes, 2);
}

BOOL CCheckedFile::WriteDword(DWORD value)
{
    BYTE bytes[4] = {(BYTE)(value & 0xFF), (BYTE)((value >> 8) & 0xFF), (BYTE)((value >> 16) & 0xFF),
                     (BYTE)(value >> 24)};
    return Write(bytes, 4);
}

void CCheckedFile::BeginTextCollect()
{
    m_collect = TRUE;
    m_collected.Empty();
}

void CCheckedFile::Close()
{
    // The file stays open here, so the destructor's Abort ends it. ResetState is what turns
    // collect mode off again.
    if (m_collect)
        return;
    // Cleared before the attempt, so the destructor does not abort after a close that failed.
    m_open = FALSE;
    try {
        CFile::Close();
    } catch (CFileException* e) {
        ReportFailure((DWORD)e->m_lOsError);
        m_error = TRUE;
        e->Delete();
    }
}

void CCheckedFile::SetFilePath(LPCTSTR newName)
{
    CFile::SetFilePath(newName);
}

BOOL CCheckedFile::FileBeginsWith(LPCTSTR path, LPCTSTR text)
{
    CCheckedFile file;
    // Opened for reading only, so a failed read cannot make the destructor delete the compared
    // file.
    if (!file.Open(path, modeRead | typeBinary | shareDenyNone))
        return FALSE;
    UINT want = (UINT)std::strlen(text ? text : "");
    if (want > kMaxCompareBytes)
        want = kMaxCompareBytes;
    std::string bytes(want, '\0');
    UINT got = want ? file.Read(bytes.data(), want) : 0;
    BOOL failed = file.HasFailed();
    file.Close();
    // A file shorter than the wanted bytes does not match; an empty text matches any file that
    // opens.
    if (failed || got != want)
        return FALSE;
    return std::memcmp(bytes.data(), text, want) == 0 ? TRUE : FALSE;
}

void CCheckedFile::SetOwnedBuffer(int index, std::unique_ptr<BYTE[]> buffer)
{
    // For an index outside 0 to 2 the buffer is released with the parameter; a valid index
    // releases the buffer it replaces.
    if (index >= 0 && index < 3)
        m_buffers[index] = std::move(buffer);
}

BYTE* CCheckedFile::GetOwnedBuffer(int index) const
{
    // The pointer is borrowed: it ends when the slot is replaced, on ResetState or with the
    // object.
    return index >= 0 && index < 3 ? m_buffers[index].get() : nullptr;
}
