/*
 * Launches a companion file that lies beside the running executable, and maps the user's locale to
 * an ANSI code page. RunSiblingProgram checks the bare name, writes it over the program's own file
 * name in the module path, and calls the shell only if the result is an existing file. Both path
 * scans step over double-byte characters, so a trail byte of 0x5C is not taken for a backslash.
 */
#include "core/SiblingProgram.h"

#include "platform/win32/Files.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Locale.h"
#include "platform/win32/MbcsLead.h"

#include <cstring>

namespace {

// Offset just past the last backslash, trail bytes of double-byte characters skipped.
size_t FolderLength(const char* path)
{
    size_t folder = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(path);
    for (size_t i = 0; p[i];) {
        if (IsDBCSLeadByte(p[i]) && p[i + 1]) {
            i += 2;
            continue;
        }
        if (p[i] == '\\')
            folder = i + 1;
        ++i;
    }
    return folder;
}

// A bare file name: nothing that could reach outside the folder.
bool IsPlainFileName(const char* name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const BYTE* p = reinterpret_cast<const BYTE*>(name);
    for (size_t i = 0; p[i]; ++i) {
        if (IsDBCSLeadByte(p[i]) && p[i + 1]) {
            ++i;
            continue;
        }
        if (p[i] == '\\' || p[i] == '/' || p[i] == ':')
            return false;
    }
    return true;
}

bool ProgramFileExists(const char* path)
{
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

BOOL RunSiblingProgram(const char* name, const char* parameters)
{
    if (!IsPlainFileName(name))
        return 0;
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut to fit, so its folder part may be incomplete.
    if (n == 0 || n >= MAX_PATH)
        return 0;
    size_t folder = FolderLength(path);
    size_t nameLength = std::strlen(name);
    // A folder of 0 means no backslash was found; the length test leaves room for the terminator
    // copied below.
    if (folder == 0 || folder + nameLength >= MAX_PATH)
        return 0;
    std::memcpy(path + folder, name, nameLength + 1);
    if (!ProgramFileExists(path))
        return 0;

    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_DDEWAIT;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = path;
    info.lpParameters = parameters;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);  // a failed start is not reported
    return 1;
}

WORD CodePageFromUserLcid()
{
    // The whole LCID is compared, sublanguage included: 0x0404 gives 950, but 0x0C04 falls through
    // to 1252.
    switch (GetUserDefaultLCID()) {
    case 0x0411: return 932;
    case 0x0804: return 936;
    case 0x0412: return 949;
    case 0x0404: return 950;
    default: return 1252;
    }
}
