// The .CFL file of user-defined formats: a little-endian count of format
// records, then the records one after another.
#include "filetypes/CustomFormatList.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <memory>
#include <string>

namespace {
const UINT IDS_CANNOT_CREATE_FILE = 51224;
const UINT IDS_DISK_FULL = 51244;
const UINT IDS_CFL_CANNOT_OPEN = 51498;
const UINT IDS_CFL_DAMAGED = 51500;

// The first "%s" of the message replaced (the path may hold '%').
std::string InsertText(const std::string& message, const std::string& value)
{
    // The inserted value is not searched again, so a "%s" inside it stays; a message without the
    // mark comes back unchanged.
    size_t at = message.find("%s");
    return at == std::string::npos ? message : message.substr(0, at) + value + message.substr(at + 2);
}

// Callers pass the final path, not the ".new" one, so the message names the file that was asked
// for.
void ShowCannotCreate(DWORD error, const char* path)
{
    std::string text = GetSystemErrorText(error) + "\n" + InsertText(LoadStringText(IDS_CANNOT_CREATE_FILE), path);
    PromptMessage(IDS_CANNOT_CREATE_FILE, text, MB_ICONERROR | MB_OK);
}

void ShowWriteError(DWORD error)
{
    // Windows has two codes for a full disk; both lead to the same stored message.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        PromptMessageId(IDS_DISK_FULL, MB_ICONERROR | MB_OK);
    else
        PromptMessage(0, GetSystemErrorText(error) + "\n", MB_ICONERROR | MB_OK);
}

bool WriteCount(HANDLE file, DWORD count)
{
    // Shifts fix the byte order whatever the machine: a count of 258 is written as 02 01 00 00.
    BYTE bytes[4] = {(BYTE)count, (BYTE)(count >> 8), (BYTE)(count >> 16), (BYTE)(count >> 24)};
    DWORD written = 0;
    return WriteFile(file, bytes, 4, &written, nullptr) && written == 4;
}
}

// Returns 1 once the new file is in place, else 0. A null or empty path fails without a message;
// the later failures each show one.
int SaveCflFile(const CCustomFormatList& list, const char* path)
{
    if (!path || !*path)
        return 0;
    // The new file is written beside the old one, which it replaces only
    // once it is complete.
    std::string temporary = std::string(path) + ".new";
    // CREATE_NEW fails on an existing file, so a leftover temporary file has to go first.
    DeleteFile(temporary.c_str());
    HANDLE file = CreateFile(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowCannotCreate(GetLastError(), path);
        return 0;
    }
    bool written = WriteCount(file, (DWORD)list.GetCount());
    // The loop ends at the first failed record, so no later write can hide its error code.
    for (int i = 0; written && i < list.GetCount(); ++i)
        written = list.GetAt(i)->WriteTo(file) == 1;
    // Flushed before the rename, so that a late write error shows while the old file is still
    // there.
    if (written && !FlushFileBuffers(file))
        written = false;
    if (!written) {
        // Taken before CloseHandle and DeleteFile, which may change the last error.
        DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFile(temporary.c_str());
        ShowWriteError(error);
        return 0;
    }
    // The file was opened without sharing, so it must be closed before it can be renamed.
    if (!CloseHandle(file) || !MoveFileEx(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        DeleteFile(temporary.c_str());
        ShowCannotCreate(error, path);
        return 0;
    }
    return 1;
}

// Appends to the list. When a record fails, the result is 0 but the formats read before it stay in
// the list.
int LoadCflFile(CCustomFormatList& list, const char* path)
{
    HANDLE file = path ? CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                       : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        PromptMessageId(IDS_CFL_CANNOT_OPEN, MB_ICONERROR | MB_OK);
        return 0;
    }
    LARGE_INTEGER size{};
    BYTE head[4];
    DWORD read = 0;
    // The checks run left to right, so head is read only from a file of at least 4 bytes and used
    // below only if ok.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 4 && ReadFile(file, head, 4, &read, nullptr) && read == 4;
    ULONGLONG remaining = ok ? (ULONGLONG)size.QuadPart - 4 : 0;
    DWORD count = ok ? (DWORD)head[0] | ((DWORD)head[1] << 8) | ((DWORD)head[2] << 16) | ((DWORD)head[3] << 24) : 0;
    for (DWORD i = 0; ok && i < count; ++i) {
        auto format = std::make_unique<CCustomFileFormat>();
        // The bytes left in the file go along, to be compared with what the record claims to hold.
        if (!format->ReadFrom(file, remaining)) {
            ok = false;
            break;
        }
        // A format with 3 signatures takes 32 + 3 * 532 = 1628 bytes off the rest.
        remaining -= CFL_FORMAT_HEAD_BYTES + (ULONGLONG)format->GetSignatureCount() * CFL_SIGNATURE_RECORD_BYTES;
        // Ownership passes to the list only after a good read; a format that failed is freed by
        // its unique_ptr.
        list.Add(format.release());
    }
    CloseHandle(file);
    if (!ok) {
        PromptMessageId(IDS_CFL_DAMAGED, MB_ICONERROR | MB_OK);
        return 0;
    }
    return 1;
}
