#include "wizard/saving/SaveHelpers.h"

#include "core/CancelPump.h"
#include "core/CheckedFile.h"
#include "core/TextFormat.h"
#include "core/UniqueFileName.h"
#include "engine/DocumentServices.h"
#include "platform/win32/DateFormat.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "ui/TextProgressCtrl.h"
#include "wizard/saving/OverwriteDialogs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWritePiece = 4096;

CString FormatId(UINT id, ...)
{
    CString text;
    std::string format = LoadStringText(id);
    va_list args;
    va_start(args, id);
    text.FormatV(format.c_str(), args);
    va_end(args);
    return text;
}

void ShowId(UINT id, const CString& text)
{
    PromptMessage(id, std::string(text.GetString()), MB_OK);
}

bool IsCdromDriveLetter(char letter)
{
    char root[4] = {letter, ':', '\\', 0};
    return GetDriveType(root) == DRIVE_CDROM;
}

// "%d bytes" up to 1,024, else "%.1f KB".
CString NewFileSizeText(int size)
{
    CString text;
    if (size <= 1024)
        text.Format("%d bytes", size);
    else
        text.Format("%.1f KB", (double)size / 1024.0);
    return text;
}

CString InfoText(const CString& sizeText, const FILETIME& localTime)
{
    char date[kSaveDateTextSize];
    char time[kSaveDateTextSize];
    FileTimeToDateText(&localTime, date);
    FileTimeToTimeText(&localTime, time);
    return FormatId(IDS_OVERWRITE_FILE_INFO, (const char*)sizeText, date, time);
}

} // namespace

BOOL FileTimeToDateText(const FILETIME* time, char* text)
{
    if (!text)
        return FALSE;
    text[0] = 0;
    SYSTEMTIME st;
    if (!time || !FileTimeToSystemTime(time, &st))
        return FALSE;
    if (GetDateFormat(LOCALE_SYSTEM_DEFAULT, DATE_LONGDATE, &st, nullptr, text, (int)kSaveDateTextSize) <= 0) {
        text[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL FileTimeToTimeText(const FILETIME* time, char* text)
{
    if (!text)
        return FALSE;
    text[0] = 0;
    SYSTEMTIME st;
    if (!time || !FileTimeToSystemTime(time, &st))
        return FALSE;
    if (GetTimeFormat(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &st, nullptr, text, (int)kSaveDateTextSize) <=
        0) {
        text[0] = 0;
        return FALSE;
    }
    return TRUE;
}

int AskOverwriteExistingFile(const char* path, const char* name, int size, int* doNotAsk, int* answer)
{
    if (!path)
        return 0;
    HANDLE file = CreateFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM,
                             nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowId(IDS_SAVE_CANNOT_ACCESS, FormatId(IDS_SAVE_CANNOT_ACCESS, path));
        return 0;
    }
    COverwriteFileDlg dialog;
    dialog.m_fileName = name ? name : "";
    dialog.m_questionText = FormatId(IDS_OVERWRITE_FILE_QUESTION, (const char*)dialog.m_fileName);

    // The new file is written now: today's local date and time.
    FILETIME now, localNow;
    GetSystemTimeAsFileTime(&now);
    if (!FileTimeToLocalFileTime(&now, &localNow))
        localNow = now;
    dialog.m_newFileText = InfoText(NewFileSizeText(size), localNow);

    LARGE_INTEGER length = {};
    GetFileSizeEx(file, &length);
    FILETIME written = {}, localWritten = {};
    GetFileTime(file, nullptr, nullptr, &written);
    if (!FileTimeToLocalFileTime(&written, &localWritten))
        localWritten = written;
    CloseHandle(file);
    dialog.m_existingFileText = InfoText(FormatSizeString((ULONGLONG)length.QuadPart), localWritten);

    dialog.DoModal();
    if (answer)
        *answer = dialog.m_answer;
    if (doNotAsk)
        *doNotAsk = dialog.m_doNotAsk;
    return 1;
}

int PrepareSaveTarget(CString& path, const char* name, int size, int* doNotAsk, int* answer)
{
    if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return 1;
    int keptFlag = doNotAsk ? *doNotAsk : 0;
    int keptAnswer = answer ? *answer : IDCANCEL;
    if (!keptFlag) {
        if (!AskOverwriteExistingFile(path, name, size, &keptFlag, &keptAnswer))
            return 0;
        if (doNotAsk)
            *doNotAsk = keptFlag;
        if (answer)
            *answer = keptAnswer;
        if (keptAnswer == IDNO || keptAnswer == IDCANCEL)
            return 0;
    } else if (keptAnswer == IDNO || keptAnswer == IDCANCEL) {
        return 0;
    }

    if (keptAnswer == IDC_OVERWRITE_SAVE_AS) {
        CString unique = MakeUniqueFileName(path);
        if (unique.IsEmpty())
            return 0;
        path = unique;
    } else {
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(path);
    }
    return 1;
}

int PrepareSaveTarget(char* path, size_t pathSize, const char* name, int size, int* doNotAsk, int* answer)
{
    if (!path || pathSize == 0)
        return 0;
    CString target(path);
    if (!PrepareSaveTarget(target, name, size, doNotAsk, answer))
        return 0;
    if ((size_t)target.GetLength() + 1 > pathSize)
        return 0;
    memset(path, 0, pathSize);
    memcpy(path, target.GetString(), (size_t)target.GetLength());
    return 1;
}

int WriteBufferToFile(const char* path, const BYTE* data, int size, int total, int weight,
                      CTextProgressCtrl* fileProgress, CTextProgressCtrl* overallProgress, CWnd* messageWindow,
                      int* cancelFlag)
{
    if (!path || (size > 0 && !data))
        return 0;
    CCheckedFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return 0;
    if (fileProgress)
        fileProgress->SetPos(0);
    int written = 0;
    while (written < size) {
        PumpOneMessage(messageWindow);
        if (cancelFlag && *cancelFlag == 1) {
            // A partial file would pass for a whole one: it goes.
            file.Close();
            DeleteFile(path);
            return 0;
        }
        const int piece = size - written < kWritePiece ? size - written : kWritePiece;
        if (!file.Write(data + written, (UINT)piece)) {
            file.Close();
            return 0; // the file object deletes what it failed to write
        }
        written += piece;
        if (fileProgress)
            fileProgress->SetPos((int)((LONGLONG)written * 100 / size));
        if (overallProgress && total > 0)
            overallProgress->SetPos((int)((LONGLONG)weight * written / size * 100 / total));
    }
    file.Close();
    if (fileProgress)
        fileProgress->SetPos(100);
    return 1;
}

int ReportSaveError(const char* path, int kind)
{
    const char* text = path ? path : "";
    const char letter = text[0];
    switch (kind) {
    case SAVE_ERROR_SILENT:
        return 0;
    case SAVE_ERROR_DRIVE:
        ShowId(IDS_SAVE_DRIVE_FULL, FormatId(IDS_SAVE_DRIVE_FULL, letter));
        return 0;
    case SAVE_ERROR_CANNOT_CREATE:
        ShowId(IDS_SAVE_CANNOT_CREATE, FormatId(IDS_SAVE_CANNOT_CREATE, text));
        return 0;
    default:
        break;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL) {
        ShowId(IDS_SAVE_DRIVE_FULL, FormatId(IDS_SAVE_DRIVE_FULL, letter));
        return 0;
    }
    if (error == ERROR_WRITE_PROTECT || error == ERROR_FILE_EXISTS) {
        ShowId(IDS_SAVE_WRITE_PROTECTED, FormatId(IDS_SAVE_WRITE_PROTECTED));
        return 0;
    }
    if (letter && IsCdromDriveLetter(letter)) {
        ShowId(IDS_SAVE_READ_ONLY_MEDIUM, FormatId(IDS_SAVE_READ_ONLY_MEDIUM, letter));
        return 0;
    }
    if (error != ERROR_SUCCESS) {
        ShowId(IDS_SAVE_CANNOT_MAKE, FormatId(IDS_SAVE_CANNOT_MAKE, text));
        return 0;
    }
    return 1;
}

ULONGLONG SumUsableAttachmentSizes(IPstAttachmentList* attachments)
{
    ULONGLONG total = 0;
    if (!attachments)
        return 0;
    attachments->Rewind();
    while (attachments->Next())
        if (!attachments->IsUnusable())
            total += attachments->GetSize();
    return total;
}
