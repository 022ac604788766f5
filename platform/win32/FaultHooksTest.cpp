#include "platform/win32/FaultHooks.h"

#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class FaultHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("e").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(dir.File("e/data.bin"), std::string(4096, 'd')));
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                   "drive E folder=" + dir.File("e") + "\ndrive X folder=/dev");
    }
    HANDLE OpenData(DWORD access = GENERIC_READ | GENERIC_WRITE)
    {
        return CreateFile("E:\\data.bin", access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(FaultHooksTest, ErrnoValuesBecomeWindowsCodes)
{
    struct {
        int error;
        DWORD code;
    } cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},
        {EROFS, ERROR_WRITE_PROTECT},   {ENXIO, ERROR_NOT_READY},      {ENOMEDIUM, ERROR_NOT_READY},
        {EIO, ERROR_CRC},               {EEXIST, ERROR_FILE_EXISTS},   {ENOSPC, ERROR_DISK_FULL},
        {EFBIG, ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        HANDLE h = OpenData();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FaultSpec fault;
        fault.op = FaultOp::Any;
        fault.error = c.error;
        ASSERT_TRUE(InjectFault(h, fault));
        char buf[16];
        DWORD n = 99;
        EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), c.code) << "errno " << c.error;
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), c.code) << "errno " << c.error;
        CloseHandle(h);

        // The same codes from an open that fails.
        FaultSpec open;
        open.op = FaultOp::Open;
        open.error = c.error;
        open.count = 1;
        InjectFaultForPath(dir.File("e/data.bin"), open);
        EXPECT_EQ(OpenData(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.code) << "errno " << c.error;
        ClearFaults();
    }
}

TEST_F(FaultHooksTest, RealHostFailuresMapToTheSameCodes)
{
    // A full device: ENOSPC.
    HANDLE full = CreateFile("X:\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(full, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    CloseHandle(full);

    // A write beyond the file-size limit: EFBIG.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    HANDLE h = OpenData();
    LARGE_INTEGER at;
    at.QuadPart = 4096;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    BOOL ok = WriteFile(h, "x", 1, &n, nullptr);
    DWORD error = GetLastError();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    CloseHandle(h);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, (DWORD)ERROR_DISK_FULL);
}

TEST_F(FaultHooksTest, ReadFaultCoversOnlyItsByteRange)
{
    HANDLE h = OpenData(GENERIC_READ);
    FaultSpec fault; // sectors 2 and 3 unreadable
    fault.begin = 1024;
    fault.end = 2048;
    ASSERT_TRUE(InjectFault(h, fault));
    char sector[512];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, sector, 512, &n, nullptr)); // sector 0
    EXPECT_TRUE(ReadFile(h, sector, 512, &n, nullptr)); // sector 1
    EXPECT_FALSE(ReadFile(h, sector, 512, &n, nullptr)); // sector 2
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CRC);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 1024u); // a failed read does not move
    EXPECT_EQ(SetFilePointer(h, 2048, nullptr, FILE_BEGIN), 2048u);
    EXPECT_TRUE(ReadFile(h, sector, 512, &n, nullptr)); // sector 4
    EXPECT_EQ(n, 512u);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char all[4096];
    EXPECT_FALSE(ReadFile(h, all, sizeof all, &n, nullptr)); // a run across the range
    ClearFaults();
    EXPECT_TRUE(ReadFile(h, all, sizeof all, &n, nullptr));
    EXPECT_EQ(n, 4096u);
    CloseHandle(h);
}

TEST_F(FaultHooksTest, ShortReadsAndCountedFaults)
{
    HANDLE h = OpenData(GENERIC_READ);
    FaultSpec shortRead;
    shortRead.error = 0;
    shortRead.shortBy = 100;
    shortRead.skipCalls = 1;
    shortRead.count = 1;
    ASSERT_TRUE(InjectFault(h, shortRead));
    char buf[512];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, buf, 512, &n, nullptr));
    EXPECT_EQ(n, 512u); // skipped
    ASSERT_TRUE(ReadFile(h, buf, 512, &n, nullptr));
    EXPECT_EQ(n, 412u); // fired
    ASSERT_TRUE(ReadFile(h, buf, 512, &n, nullptr));
    EXPECT_EQ(n, 512u); // expired
    CloseHandle(h);
}

TEST_F(FaultHooksTest, DiskFillsUpAfterNBytesOfAPath)
{
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 1000;
    full.error = ENOSPC;
    InjectFaultForPath(dir.File("e/out.bin"), full);
    HANDLE h = CreateFile("E:\\out.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string block(600, 'w');
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, block.data(), 600, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, block.data(), 600, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    EXPECT_EQ(n, 400u);
    CloseHandle(h);
    EXPECT_EQ(ReadHostFile(dir.File("e/out.bin")).size(), 1000u);

    // Other paths and handles opened before are untouched.
    HANDLE other = OpenData();
    EXPECT_TRUE(WriteFile(other, block.data(), 600, &n, nullptr));
    CloseHandle(other);
}

} // namespace
