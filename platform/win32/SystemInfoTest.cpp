/*
 * Checks the system queries against the host's own answers where they vary by machine, and against
 * fixed values where a test hook or a variable sets them. The version and memory hooks and the
 * environment belong to the whole process, so tests that change them put them back for those that
 * follow. Buffer tests try sizes just below what is needed, where the count with or without the
 * final 0 matters.
 */
#include "platform/win32/SystemInfo.h"

#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>
#include <unistd.h>

TEST(SystemInfo, VersionAnswersTheNtFamily)
{
    ResetVersionForTest();
    OSVERSIONINFO info;
    // Filled with a nonzero pattern so that the check of szCSDVersion shows the call really clears
    // it.
    std::memset(&info, 0x55, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.szCSDVersion[0], 0);
    // Build 2600 is 0x0A28 in the high word, minor 1 and major 5 are the two low bytes.
    EXPECT_EQ(GetVersion(), 0x0A280105u);

    OSVERSIONINFOEX ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFO>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

    // 147 and 149 lie on either side of the valid 148; the refused structure must also stay
    // unwritten, so its major version is still 0.
    for (DWORD size : {0u, 147u, 149u, 0xFFFFFFFFu}) {
        OSVERSIONINFO bad = {};
        bad.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionEx(&bad)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(bad.dwMajorVersion, 0u);
    }
}

TEST(SystemInfo, VersionHookAnswersWindows98)
{
    SetWindows98VersionForTest();
    OSVERSIONINFO info = {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    EXPECT_EQ(info.dwBuildNumber & 0xFFFF, 1998u);
    EXPECT_NE(GetVersion() & 0x80000000u, 0u);
    // Minor 10 (0x0A) is the high byte and major 4 the low one.
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A04u);
    // Without this, later tests in the process would still see Windows 98.
    ResetVersionForTest();
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
}

TEST(SystemInfo, ComputerAndUserNames)
{
    // Exactly 15 characters and the 0, the longest result possible.
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerName(name, &size));
    EXPECT_EQ(size, std::strlen(name));
    EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
    for (DWORD i = 0; i < size; ++i) {
        EXPECT_FALSE(name[i] >= 'a' && name[i] <= 'z') << name;
        EXPECT_NE(name[i], '.');
    }
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Compares only the first size characters, ignoring case, since the call drops the domain, may
    // shorten the name and changes it to upper case.
    EXPECT_TRUE(strncasecmp(host, name, size) == 0) << host << " / " << name;

    char tiny[1];
    DWORD tinySize = sizeof tiny;
    // An empty name would fit into one byte, so the failure is expected only for a longer one.
    if (size > 0) {
        EXPECT_FALSE(GetComputerName(tiny, &tinySize));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
        EXPECT_EQ(tinySize, size + 1);
    }

    char user[UNLEN + 1];
    DWORD userSize = sizeof user;
    ASSERT_TRUE(GetUserName(user, &userSize));
    // Here the count includes the 0, unlike the one from GetComputerName.
    EXPECT_EQ(userSize, std::strlen(user) + 1);
    // The failed GetComputerName may have overwritten tinySize with the size it needed, so it is
    // set back to 1.
    tinySize = sizeof tiny;
    // GetUserName never succeeds with an empty name, so one byte is too small here without a
    // condition.
    EXPECT_FALSE(GetUserName(tiny, &tinySize));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(tinySize, userSize);
}

TEST(SystemInfo, EnvironmentVariables)
{
    ASSERT_TRUE(SetEnvironmentVariable("CorvessaTestVar", "\x95\x5C value")); // "表 value" in code page 932
    EXPECT_STREQ(std::getenv("CorvessaTestVar"), "\xE8\xA1\xA8 value");        // UTF-8 on the host
    char buffer[32];
    // 8 counts bytes in the code page: two for the first character, one for the space, five for
    // "value". The UTF-8 form has 9.
    EXPECT_EQ(GetEnvironmentVariable("CorvessaTestVar", buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "\x95\x5C value");
    EXPECT_EQ(GetEnvironmentVariable("CORVESSATESTVAR", buffer, sizeof buffer), 8u);
    EXPECT_EQ(GetEnvironmentVariable("CorvessaTestVar", buffer, 8), 9u); // no room for the 0
    EXPECT_EQ(GetEnvironmentVariable("CorvessaTestVar", nullptr, 0), 9u);
    // Setting another case changes the same variable.
    ASSERT_TRUE(SetEnvironmentVariable("CORVESSATESTVAR", "x"));
    // Read back under the first spelling, to show that no second variable was made.
    EXPECT_STREQ(std::getenv("CorvessaTestVar"), "x");
    ASSERT_TRUE(SetEnvironmentVariable("CorvessaTestVar", nullptr));
    // Clears the error left by earlier calls, so the check below sees the one set by this lookup.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariable("CorvessaTestVar", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
    EXPECT_FALSE(SetEnvironmentVariable("", "x"));
}

TEST(SystemInfo, TempPath)
{
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp/x", 1);
    char buffer[MAX_PATH];
    // "/var/tmp/x" has 10 characters and the added '/' makes 11; with the 0 the call needs 12, the
    // answer for size 5 below.
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), 11u);
    EXPECT_STREQ(buffer, "/var/tmp/x/");
    EXPECT_EQ(GetTempPath(5, buffer), 12u);
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPath(sizeof buffer, buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
    if (!keep.empty())
        setenv("TMPDIR", keep.c_str(), 1);
}

TEST(SystemInfo, MemoryStatus)
{
    // Makes sure the host is asked, even if a fixed answer was left behind.
    SetMemoryStatusForTest(nullptr);
    MEMORYSTATUSEX ex = {};
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    EXPECT_GT(ex.ullTotalPhys, 0u);
    EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
    EXPECT_GE(ex.ullTotalPageFile, ex.ullTotalPhys);
    EXPECT_LE(ex.dwMemoryLoad, 100u);
    EXPECT_LE(ex.ullAvailVirtual, ex.ullTotalVirtual);
    MEMORYSTATUS plain = {};
    GlobalMemoryStatus(&plain);
    // Compares the total only: the available amount can change between the two calls.
    EXPECT_EQ(plain.dwTotalPhys, ex.ullTotalPhys);
    EXPECT_EQ(plain.dwLength, sizeof plain);

    ex.dwLength = sizeof ex - 8;
    EXPECT_FALSE(GlobalMemoryStatusEx(&ex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    MEMORYSTATUSEX fixed = {};
    // The load is returned as stored, not worked out: 1 of 64 MiB available would give 98.
    fixed.dwMemoryLoad = 95;
    fixed.ullTotalPhys = 64u << 20;
    fixed.ullAvailPhys = 1u << 20;
    SetMemoryStatusForTest(&fixed);
    GlobalMemoryStatus(&plain);
    EXPECT_EQ(plain.dwAvailPhys, 1u << 20);
    EXPECT_EQ(plain.dwMemoryLoad, 95u);
    SetMemoryStatusForTest(nullptr);
}

TEST(SystemInfo, ProcessorsAndPages)
{
    // Left uninitialized on purpose of the check: GetSystemInfo clears the whole structure before
    // filling it.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    // At least one processor is reported, so at least one bit must be set.
    EXPECT_NE(info.dwActiveProcessorMask, 0u);
    EXPECT_EQ(IsProcessElevated(), geteuid() == 0);
}
