#include "core/RegistryText.h"

#include "core/FileNames.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kExplorerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";

void DeleteKeyTreeAt(HKEY key, const std::string& subkey, int depth)
{
    HKEY opened = nullptr;
    if (RegOpenKey(key, subkey.c_str(), &opened) != ERROR_SUCCESS)
        return;
    std::vector<std::string> names;
    char name[kRegistryTextSize];
    for (DWORD index = 0; RegEnumKey(opened, index, name, sizeof name) == ERROR_SUCCESS; ++index)
        names.emplace_back(name);
    if (depth < kRegistryTreeDepth) {
        for (const std::string& child : names)
            DeleteKeyTreeAt(HKEY_CURRENT_USER, subkey + "\\" + child, depth + 1);
    }
    RegCloseKey(opened);
    RegDeleteKey(key, subkey.c_str());
}

// GetVersionEx with the extended size first, then the basic size.
bool QueryVersion(OSVERSIONINFOEX& info, bool basicOnly)
{
    std::memset(&info, 0, sizeof info);
    if (!basicOnly) {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEX);
        if (GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&info)))
            return true;
    }
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    return GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&info)) != FALSE;
}

} // namespace

HKEY OpenUserKey(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY OpenExplorerKey(const char* subkey)
{
    std::string path = kExplorerKey;
    if (subkey)
        path += subkey;
    return OpenUserKey(path.c_str());
}

void CloseRegKey(HKEY key)
{
    if (key)
        RegCloseKey(key);
}

bool QueryRegistryText(HKEY key, const char* name, CString& text)
{
    char buffer[kRegistryTextSize + 1] = {};
    DWORD size = kRegistryTextSize;
    DWORD type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    buffer[size < kRegistryTextSize ? size : kRegistryTextSize] = 0;
    text = buffer;
    return true;
}

bool QueryRegistryBytes(HKEY key, const char* name, BYTE* buffer, DWORD* length)
{
    DWORD size = kRegistryTextSize;
    DWORD type = 0;
    if (!buffer || RegQueryValueEx(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS)
        return false;
    if (length)
        *length = size;
    return true;
}

bool ReadUserRegistryText(const char* path, const char* name, CString& text)
{
    HKEY key = OpenUserKey(path);
    if (!key)
        return false;
    bool ok = QueryRegistryText(key, name, text);
    CloseRegKey(key);
    return ok;
}

bool ReadExplorerRegistryText(const char* subkey, const char* name, CString& text)
{
    HKEY key = OpenExplorerKey(subkey);
    if (!key)
        return false;
    bool ok = QueryRegistryText(key, name, text);
    CloseRegKey(key);
    return ok;
}

bool EnumRegistrySubkey(HKEY key, DWORD index, char* name, DWORD nameSize)
{
    return name && RegEnumKey(key, index, name, nameSize) == ERROR_SUCCESS;
}

bool EnumRegistryValue(HKEY key, DWORD index, char* name, DWORD* length)
{
    if (!name || !length)
        return false;
    *length = kRegistryTextSize;
    return RegEnumValue(key, index, name, length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool DeleteRegistryValue(HKEY key, const char* name)
{
    return RegDeleteValue(key, name) == ERROR_SUCCESS;
}

bool SetRegistryBinary(HKEY key, const char* name, const BYTE* data, DWORD length)
{
    return RegSetValueEx(key, name, 0, REG_BINARY, data, length) == ERROR_SUCCESS;
}

bool DeleteUserKey(const char* path)
{
    return RegDeleteKey(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
}

void DeleteKeyTree(HKEY key, const char* subkey)
{
    if (subkey && *subkey)
        DeleteKeyTreeAt(key, subkey, 0);
}

void DeleteUserKeyTree(const char* path)
{
    DeleteKeyTree(HKEY_CURRENT_USER, path);
}

bool IsWindowsNT()
{
    OSVERSIONINFOEX info;
    return QueryVersion(info, false) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool IsWindowsNT4OrOlder()
{
    OSVERSIONINFOEX info;
    return QueryVersion(info, false) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion <= 4;
}

bool IsWindows2000OrXP()
{
    OSVERSIONINFOEX info;
    return QueryVersion(info, false) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5;
}

bool IsWindowsAfterXP()
{
    OSVERSIONINFOEX info;
    return QueryVersion(info, true) && (info.dwPlatformId & 2) != 0 && info.dwMajorVersion > 5;
}

bool GetProcessUserSid(PSID* sid)
{
    if (!sid)
        return false;
    *sid = nullptr;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool ok = false;
    DWORD needed = 0;
    if (!GetTokenInformation(token, TokenUser, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
        needed >= sizeof(TOKEN_USER)) {
        HANDLE heap = GetProcessHeap();
        auto* user = static_cast<TOKEN_USER*>(HeapAlloc(heap, 0, needed));
        if (user && GetTokenInformation(token, TokenUser, user, needed, &needed)) {
            DWORD length = GetLengthSid(user->User.Sid);
            PSID copy = length ? HeapAlloc(heap, 0, length) : nullptr;
            if (copy && CopySid(length, copy, user->User.Sid)) {
                *sid = copy;
                ok = true;
            } else if (copy) {
                HeapFree(heap, 0, copy);
            }
        }
        if (user)
            HeapFree(heap, 0, user);
    }
    CloseHandle(token);
    return ok;
}

void SidToText(PSID sid, CString& text)
{
    text.Empty();
    if (!IsValidSid(sid))
        return;
    text.Format("S-1-%lu", static_cast<unsigned long>(GetSidIdentifierAuthority(sid)->Value[5]));
    BYTE count = *GetSidSubAuthorityCount(sid);
    for (DWORD i = 0; i < count; ++i)
        text.AppendFormat("-%lu", static_cast<unsigned long>(*GetSidSubAuthority(sid, i)));
}

bool EnsureDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    std::string folder = path;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    DWORD attributes = GetFileAttributes(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (CreateDirectory(folder.c_str(), nullptr))
        return true;
    attributes = GetFileAttributes(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void BytesToSpacedHex(const BYTE* bytes, int count, CString& text)
{
    for (int i = 0; bytes && i < count; ++i)
        text.AppendFormat("%02x ", bytes[i]);
    text.MakeUpper();
}

bool MatchPatternList(const char* patterns, const char* name, bool exactCase)
{
    if (!patterns || !name)
        return false;
    std::string list;
    for (const char* p = patterns; *p; ++p) {
        if (*p != ' ' && *p != '\t')
            list += *p;
    }
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string pattern = list.substr(start, end - start);
        if (MatchPatternText(pattern.c_str(), name, exactCase))
            return true;
        start = end + 1;
    }
    return false;
}
