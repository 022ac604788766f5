#include "platform/win32/Modules.h"

#include "platform/win32/LastError.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct Module {
    std::map<std::string, FARPROC> procs;
    DWORD loadCount = 0;
    bool loadedWithProgram = false;
    bool registered = true;
};

std::mutex g_mutex;
// Records stay allocated once made, so handles never dangle.
std::unordered_map<std::string, std::unique_ptr<Module>> g_modules;

struct ProgramModule {
} g_programModule;

// "C:\WINDOWS\System32\UxTheme.dll" -> "UXTHEME.DLL"; "winhlp32" -> "WINHLP32.DLL".
std::string ModuleKey(std::string_view name)
{
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (key.find('.') == std::string::npos)
        key += ".DLL";
    else if (key.back() == '.')
        key.pop_back(); // a trailing dot means "no extension"
    return key;
}

Module* FindLoaded(HMODULE handle)
{
    for (auto& entry : g_modules)
        if (reinterpret_cast<HMODULE>(entry.second.get()) == handle)
            return entry.second->registered ? entry.second.get() : nullptr;
    return nullptr;
}

} // namespace

HMODULE LoadLibrary(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_modules.find(ModuleKey(fileName));
    if (it == g_modules.end() || !it->second->registered) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++it->second->loadCount;
    return reinterpret_cast<HMODULE>(it->second.get());
}

HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE, DWORD)
{
    return LoadLibrary(fileName);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Module* found = FindLoaded(module);
    if (!found) {
        SetLastError(module == GetProgramModuleHandle() ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A value below 0x10000 is an ordinal.
    if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    auto it = found->procs.find(procName);
    if (it == found->procs.end() || !it->second) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

BOOL FreeLibrary(HMODULE module)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Module* found = FindLoaded(module);
    if (!found || (found->loadCount == 0 && !found->loadedWithProgram)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (found->loadCount > 0)
        --found->loadCount;
    return TRUE;
}

HMODULE GetModuleHandle(LPCSTR moduleName)
{
    if (!moduleName)
        return GetProgramModuleHandle();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_modules.find(ModuleKey(moduleName));
    if (it == g_modules.end() || !it->second->registered ||
        (it->second->loadCount == 0 && !it->second->loadedWithProgram)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(it->second.get());
}

HMODULE GetProgramModuleHandle()
{
    return reinterpret_cast<HMODULE>(&g_programModule);
}

void RegisterModule(const std::string& name, const std::map<std::string, FARPROC>& procs, bool loadedWithProgram)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<Module>& module = g_modules[ModuleKey(name)];
    if (!module)
        module = std::make_unique<Module>();
    module->procs = procs;
    module->loadedWithProgram = loadedWithProgram;
    module->registered = true;
}

void UnregisterModule(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_modules.find(ModuleKey(name));
    if (it == g_modules.end())
        return;
    it->second->registered = false;
    it->second->procs.clear();
    it->second->loadCount = 0;
    it->second->loadedWithProgram = false;
}
