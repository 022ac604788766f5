#include "platform/win32/Modules.h"

#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

namespace {
int WINAPI Answer(int x)
{
    return x + 1;
}
} // namespace

TEST(Modules, UnknownNamesAndFunctionsFail)
{
    UnregisterModule("MpegDecode.dll");
    SetLastError(0);
    EXPECT_EQ(LoadLibrary("MpegDecode.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandle("MpegDecode.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibrary(""), nullptr);

    RegisterModule("Corvessa1.dll", {{"Answer", ModuleProc(&Answer)}});
    HMODULE module = LoadLibrary("corvessa1");
    ASSERT_NE(module, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, "answer"), nullptr); // function names keep their case
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(GetModuleHandle(nullptr), "Answer"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    UnregisterModule("Corvessa1.dll");
}

TEST(Modules, NamesLoadCountsAndCalls)
{
    RegisterModule("Corvessa2.dll", {{"Answer", ModuleProc(&Answer)}});
    const char* names[] = {"Corvessa2.dll", "CORVESSA2", "C:\\WINDOWS\\system32\\corvessa2.DLL", "dir/Corvessa2.dll"};
    HMODULE first = LoadLibrary(names[0]);
    ASSERT_NE(first, nullptr);
    for (const char* name : names)
        EXPECT_EQ(LoadLibrary(name), first) << name;
    EXPECT_EQ(LoadLibrary("Corvessa2.exe"), nullptr);
    EXPECT_EQ(LoadLibrary("Corvessa2.dll.bak"), nullptr);

    auto answer = reinterpret_cast<int(WINAPI*)(int)>(GetProcAddress(first, "Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(41), 42);

    // Five loads, five frees; then the module is no longer loaded.
    EXPECT_EQ(GetModuleHandle("corvessa2.dll"), first);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(FreeLibrary(first)) << i;
    EXPECT_EQ(GetModuleHandle("corvessa2.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // An .exe name keeps its extension; a module of the program counts as loaded.
    RegisterModule("winhlp32.exe", {}, true);
    EXPECT_NE(GetModuleHandle("WINHLP32.EXE"), nullptr);
    EXPECT_EQ(GetModuleHandle("winhlp32"), nullptr);
    UnregisterModule("winhlp32.exe");
    UnregisterModule("Corvessa2.dll");
    EXPECT_EQ(GetProcAddress(first, "Answer"), nullptr);
    EXPECT_EQ(LoadLibrary("Corvessa2.dll"), nullptr);
}
