/*
 * Runs the stream calls against a temporary drive E and checks the results on the host side. The
 * fixture makes the folder e, with sub inside it, and an image file, then sets up a drive table
 * naming both. The tests open E: paths and compare with what lies under e, and failures are
 * checked by return value and last error.
 */
#include "platform/win32/StdioFiles.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class StdioFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("e").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("e/sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(dir.File("raw.img"), std::string(4096, '\0')));
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("e") +
                                                                                " image=" + dir.File("raw.img"));
    }
    std::string Host(const std::string& name) { return dir.File("e/" + name); }

    TempDir dir;
    // Declared after dir, so it is destroyed first, while the temporary folder is still held.
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(StdioFilesTest, WritesReadsSeeksAndTellsThroughTheDriveTable)
{
    // A name in code page 932 lands under its UTF-8 form.
    std::string name = "E:\\sub\\" + WideToAnsiString(u"表.dat");
    FILE* f = win_fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(win_fwrite("0123456789", 1, 10, f), 10u);
    EXPECT_EQ(win_ftell(f), 10);
    // Written after ftell, so that the seek from the end below has its own byte to find.
    EXPECT_EQ(win_fwrite("Z", 1, 1, f), 1u);
    EXPECT_EQ(win_fclose(f), 0);
    EXPECT_EQ(ReadHostFile(Host("sub/表.dat")).substr(0, 10), "0123456789");

    f = win_fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // From the end of the 11 bytes, -1 is offset 10, the Z.
    ASSERT_EQ(win_fseek(f, -1, SEEK_END), 0);
    char c = 0;
    EXPECT_EQ(win_fread(&c, 1, 1, f), 1u);
    EXPECT_EQ(c, 'Z');
    ASSERT_EQ(win_fseek(f, 3, SEEK_SET), 0);
    // The fourth byte stays zero and ends the string for EXPECT_STREQ.
    char buffer[4] = {};
    EXPECT_EQ(win_fread(buffer, 1, 3, f), 3u);
    EXPECT_STREQ(buffer, "345");
    EXPECT_EQ(win_ftell(f), 6);
    // Positions past 4 GiB are 64-bit (a read stream may stand past its end).
    const LONGLONG far = 5LL << 30;
    // 5 << 30 is 5368709120, which a 32-bit offset would cut to 1073741824.
    ASSERT_EQ(win_fseek(f, far, SEEK_SET), 0);
    EXPECT_EQ(win_ftell(f), far);
    EXPECT_EQ(win_fclose(f), 0);

    // "r+b" keeps the content, "ab" appends.
    ASSERT_NE(f = win_fopen("E:\\a.txt", "wb"), nullptr);
    win_fwrite("abc", 1, 3, f);
    win_fclose(f);
    ASSERT_NE(f = win_fopen("E:\\a.txt", "r+b"), nullptr);
    win_fwrite("X", 1, 1, f);
    win_fclose(f);
    // A forward slash after the drive must map to the same file.
    ASSERT_NE(f = win_fopen("E:/a.txt", "ab"), nullptr);
    win_fwrite("d", 1, 1, f);
    win_fclose(f);
    // The steps are abc, then X over the first byte, then d at the end.
    EXPECT_EQ(ReadHostFile(Host("a.txt")), "Xbcd");
}

TEST_F(StdioFilesTest, RefusalsSetTheLastError)
{
    struct Case {
        const char* path;
        const char* mode;
        DWORD error;
    } cases[] = {
        {"E:\\missing.bin", "rb", ERROR_FILE_NOT_FOUND},
        {"E:\\nofolder\\x.bin", "wb", ERROR_PATH_NOT_FOUND},
        {"E:\\sub", "rb", ERROR_ACCESS_DENIED},
        // Raw volumes and disks are never opened as streams.
        {"\\\\.\\E:", "rb", ERROR_ACCESS_DENIED},
        {"E:\\a.bin", "x", ERROR_INVALID_PARAMETER},
        {"E:\\a.bin", "rq", ERROR_INVALID_PARAMETER},
        {nullptr, "rb", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clears what the previous row left, so a call that sets nothing cannot pass.
        SetLastError(0);
        EXPECT_EQ(win_fopen(c.path, c.mode), nullptr) << (c.path ? c.path : "null");
        EXPECT_EQ(GetLastError(), c.error) << (c.path ? c.path : "null");
    }
    // ".." never climbs above the drive's folder.
    EXPECT_EQ(win_fopen("E:\\..\\drives.conf", "rb"), nullptr);
    // The table's drives.conf is named one level above e, so a path that climbed would point
    // there; under e the name must be absent.
    EXPECT_FALSE(HostFileExists(dir.File("e/drives.conf")));
    // Null streams are refused without a crash.
    EXPECT_EQ(win_fwrite("x", 1, 1, nullptr), 0u);
    EXPECT_EQ(win_fread(nullptr, 1, 1, nullptr), 0u);
    EXPECT_EQ(win_ftell(nullptr), -1);
    EXPECT_EQ(win_fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(win_fclose(nullptr), EOF);
}

TEST_F(StdioFilesTest, AFullDiskShowsWhenTheStreamIsClosed)
{
    // The buffered bytes reach the device at the close, which reports the failure.
    ASSERT_EQ(::symlink("/dev/full", Host("full.bin").c_str()), 0);
    FILE* f = win_fopen("E:\\full.bin", "wb");
    ASSERT_NE(f, nullptr);
    // All 4 bytes are accepted because they only sit in the stream's buffer.
    EXPECT_EQ(win_fwrite("data", 1, 4, f), 4u);
    SetLastError(0);
    // /dev/full answers writes with ENOSPC, which becomes ERROR_DISK_FULL.
    EXPECT_EQ(win_fclose(f), EOF);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
}

TEST_F(StdioFilesTest, RemoveDeletesFilesOnly)
{
    FILE* f = win_fopen("E:\\gone.txt", "wb");
    ASSERT_NE(f, nullptr);
    win_fclose(f);
    EXPECT_EQ(win_remove("E:\\gone.txt"), 0);
    EXPECT_FALSE(HostFileExists(Host("gone.txt")));
    EXPECT_EQ(win_remove("E:\\gone.txt"), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win_remove("E:\\sub"), -1);
    struct stat st;
    // The refused folder must still be there.
    EXPECT_EQ(::stat(Host("sub").c_str(), &st), 0);
}

} // namespace
