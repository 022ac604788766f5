// Dynamic modules: a table of the DLLs the program loads by name. Nothing is
// loaded from disk; a module exists once it is registered with its functions.
// Names compare without ASCII case, a folder prefix is ignored and a name
// without an extension gets ".dll" (as LoadLibrary does). Function names are
// case-sensitive; ordinals are not supported.
#pragma once

#include "platform/win32/Win32Types.h"

#include <map>
#include <string>

// void(*)() rather than Windows' INT_PTR(*)(): the compiler lets it be cast to
// any function type without a warning, and a FARPROC is only ever cast.
typedef void(WINAPI* FARPROC)();

// Loads a registered module (counting the loads); NULL with
// ERROR_MOD_NOT_FOUND for any other name.
HMODULE LoadLibrary(LPCSTR fileName);
HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE reserved, DWORD flags);
// NULL with ERROR_PROC_NOT_FOUND for a function the module does not have.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a loaded module.
BOOL FreeLibrary(HMODULE module);
// A module that is loaded (or registered as loaded with the program); NULL
// answers the program's own module. NULL with ERROR_MOD_NOT_FOUND otherwise.
HMODULE GetModuleHandle(LPCSTR moduleName);

#define LoadLibraryA LoadLibrary
#define LoadLibraryExA LoadLibraryEx
#define GetModuleHandleA GetModuleHandle

// The handle of the program's own module.
HMODULE GetProgramModuleHandle();

// Registers (or replaces the functions of) a module. loadedWithProgram: the
// module counts as loaded from the start, as system DLLs are on Windows.
void RegisterModule(const std::string& name, const std::map<std::string, FARPROC>& procs,
                    bool loadedWithProgram = false);
void UnregisterModule(const std::string& name);

// Casts a function pointer to FARPROC for RegisterModule.
template <class Function>
FARPROC ModuleProc(Function* function)
{
    return reinterpret_cast<FARPROC>(function);
}
