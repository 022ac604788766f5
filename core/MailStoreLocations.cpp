#include "core/MailStoreLocations.h"

#include "core/RegistryText.h"
#include "platform/win32/LastError.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kExplorerLevels[] = {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Explorer"};
constexpr DWORD kCabinetStateSize = 50;
constexpr BYTE kNewWindowBit = 0x20;

// The Explorer chain level by level, then last; every key but the result is
// closed again. create: made where missing. *error: the first level's failure.
HKEY OpenExplorerChain(const char* last, bool create, LONG* error)
{
    HKEY parent = HKEY_CURRENT_USER;
    std::vector<const char*> levels(std::begin(kExplorerLevels), std::end(kExplorerLevels));
    levels.push_back(last);
    for (size_t i = 0; i < levels.size(); ++i) {
        HKEY next = nullptr;
        LONG result = create ? RegCreateKeyEx(parent, levels[i], 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                              nullptr, &next, nullptr)
                             : RegOpenKeyEx(parent, levels[i], 0, KEY_READ, &next);
        if (parent != HKEY_CURRENT_USER)
            RegCloseKey(parent);
        if (result != ERROR_SUCCESS) {
            if (error && i == 0)
                *error = result;
            return nullptr;
        }
        parent = next;
    }
    return parent;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool GetOutlookExpressStoreRoot(CString& folder)
{
    CString identity;
    if (!ReadUserRegistryText("identities", "Last User ID", identity))
        return false;
    std::string path = std::string("identities\\") + (const char*)identity + "\\Software\\Microsoft\\Outlook Express\\5.0";
    if (!ReadUserRegistryText(path.c_str(), "Store root", folder))
        return false;
    const char* profile = std::getenv("USERPROFILE");
    if (!profile)
        return false;
    std::string text = (const char*)folder;
    ReplaceAll(text, "%UserProfile%", profile);
    folder = text.c_str();
    return true;
}

bool GetOutlookDataFolder(CString& folder)
{
    if (!ReadExplorerRegistryText("Shell Folders", "Local AppData", folder))
        return false;
    folder += "\\Microsoft\\Outlook";
    return true;
}

bool GetHistoryFolder(CString& folder)
{
    return ReadExplorerRegistryText("Shell Folders", "History", folder);
}

DWORD GetClassicViewState()
{
    DWORD value = 1;
    HKEY key = OpenExplorerChain("Advanced", false, nullptr);
    if (!key)
        return value;
    DWORD read = 0;
    DWORD size = sizeof read;
    DWORD type = 0;
    if (RegQueryValueEx(key, "ClassicViewState", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) ==
            ERROR_SUCCESS &&
        size == sizeof read)
        value = read;
    RegCloseKey(key);
    return value;
}

LONG SetClassicViewState(DWORD value)
{
    LONG error = ERROR_SUCCESS;
    HKEY key = OpenExplorerChain("Advanced", true, &error);
    if (!key)
        return error;
    RegSetValueEx(key, "ClassicViewState", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

bool GetFolderNewWindowMode()
{
    HKEY key = OpenExplorerChain("CabinetState", false, nullptr);
    if (!key)
        return false;
    BYTE settings[kCabinetStateSize] = {};
    DWORD size = sizeof settings;
    DWORD type = 0;
    bool set = RegQueryValueEx(key, "Settings", nullptr, &type, settings, &size) == ERROR_SUCCESS && size > 4 &&
               (settings[4] & kNewWindowBit) != 0;
    RegCloseKey(key);
    return set;
}

LONG SetFolderNewWindowMode(bool newWindow)
{
    LONG error = ERROR_SUCCESS;
    HKEY key = OpenExplorerChain("CabinetState", true, &error);
    if (!key)
        return error;
    BYTE settings[kCabinetStateSize] = {};
    DWORD size = sizeof settings;
    DWORD type = 0;
    if (RegQueryValueEx(key, "Settings", nullptr, &type, settings, &size) == ERROR_SUCCESS && size > 4) {
        if (newWindow)
            settings[4] |= kNewWindowBit;
        else
            settings[4] &= static_cast<BYTE>(~kNewWindowBit);
        RegSetValueEx(key, "Settings", 0, type, settings, size);
    }
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

void ClearUserKeyValues(const char* path)
{
    HKEY key = OpenUserKey(path);
    if (!key)
        return;
    std::vector<std::string> names;
    char name[kRegistryTextSize];
    DWORD length = 0;
    for (DWORD index = 0; EnumRegistryValue(key, index, name, &length); ++index)
        names.emplace_back(name, length);
    CloseRegKey(key);
    HKEY writable = nullptr;
    if (RegOpenKey(HKEY_CURRENT_USER, path, &writable) != ERROR_SUCCESS)
        return;
    for (const std::string& value : names)
        DeleteRegistryValue(writable, value.c_str());
    RegCloseKey(writable);
}

void DeleteUserSubkeys(const char* path)
{
    HKEY key = OpenUserKey(path);
    if (!key)
        return;
    std::vector<std::string> names;
    char name[kRegistryTextSize];
    for (DWORD index = 0; EnumRegistrySubkey(key, index, name, sizeof name); ++index)
        names.emplace_back(name);
    CloseRegKey(key);
    for (const std::string& child : names)
        DeleteUserKey((std::string(path) + "\\" + child).c_str());
}

void ClearTypedUrlsAndRunMru()
{
    ClearUserKeyValues("Software\\Microsoft\\Internet Explorer\\TypedURLs");
    ClearUserKeyValues("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU");
}

void ClearRecentDocs()
{
    const char kRecentDocs[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs";
    DeleteUserSubkeys(kRecentDocs);
    ClearUserKeyValues(kRecentDocs);
}
