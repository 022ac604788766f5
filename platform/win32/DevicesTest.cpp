/*
 * Runs DeviceIoControl against drives that are backed by an ordinary image file, so no real disk
 * is needed. The fixture builds a floppy image, a plain file and a drive table that reaches both.
 * The tests then open handles with CreateFile and check the answer, the returned byte count and
 * the last error of each request. Request codes and volume locking have their own tests.
 */
#include "platform/win32/Devices.h"

#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 1,474,560 bytes: a 1.44 MB floppy image made by the real tool.
        ASSERT_EQ(RunTool("mkfs.fat -C " + dir.File("fat.img") + " 1440 >/dev/null 2>&1"), 0);
        ASSERT_TRUE(WriteHostFile(dir.File("plain.txt"), "x"));
        // Drive E gets both an image and a folder: "\\.\E:" is tested as the image, while
        // "E:\plain.txt" is found in the folder. Disk 0 shares the image, so one loop can expect
        // the same numbers from both device names.
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E image=" + dir.File("fat.img") +
                                                                                " folder=" + dir.Path() +
                                                                                "\ndisk 0 image=" + dir.File("fat.img"));
    }
    TempDir dir;
    // Declared after dir, so it is destroyed first, while the files that the table names still
    // exist.
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(DevicesTest, ImageGeometryAndLength)
{
    // The tool was asked for 1440 blocks of 1024 bytes: 1440 * 1024 = 1474560.
    const ULONGLONG size = 1474560;
    for (const char* path : {"\\\\.\\E:", "\\\\.\\PHYSICALDRIVE0"}) {
        HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;

        DISK_GEOMETRY g;
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
        EXPECT_EQ(returned, 24u);
        EXPECT_EQ(g.BytesPerSector, 512u);
        EXPECT_EQ(g.TracksPerCylinder, 255u);
        EXPECT_EQ(g.SectorsPerTrack, 63u);
        EXPECT_EQ(g.MediaType, FixedMedia);
        // One cylinder is 255 * 63 * 512 = 8225280 bytes, more than the whole image, so the
        // expected count is 0.
        EXPECT_EQ((ULONGLONG)g.Cylinders.QuadPart, size / (255 * 63 * 512));

        BYTE ex[64];
        // The fill pattern shows how far the request writes: byte 32, the first after the 32-byte
        // answer, must still be 0xEE.
        std::memset(ex, 0xEE, sizeof ex);
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, ex, sizeof ex, &returned, nullptr));
        EXPECT_EQ(returned, 32u);
        LONGLONG diskSize;
        std::memcpy(&diskSize, ex + 24, 8);
        EXPECT_EQ((ULONGLONG)diskSize, size);
        EXPECT_EQ(ex[32], 0xEE);

        GET_LENGTH_INFORMATION length;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr));
        EXPECT_EQ((ULONGLONG)length.Length.QuadPart, size);

        // 20 bytes is less than the 24-byte record, so the request must fail and not cut the
        // answer short.
        EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 20, &returned, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        EXPECT_FALSE(DeviceIoControl(h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
        CloseHandle(h);
    }
}

TEST_F(DevicesTest, CodesHaveWindowsValues)
{
    EXPECT_EQ(IOCTL_DISK_GET_DRIVE_GEOMETRY, 0x00070000u);
    EXPECT_EQ(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, 0x000700A0u);
    // Worked through CTL_CODE: 0x7 << 16 is 0x70000, read access 1 << 14 is 0x4000, and function
    // 0x17 << 2 is 0x5C, together 0x7405C.
    EXPECT_EQ(IOCTL_DISK_GET_LENGTH_INFO, 0x0007405Cu);
    EXPECT_EQ(FSCTL_LOCK_VOLUME, 0x00090018u);
    EXPECT_EQ(FSCTL_UNLOCK_VOLUME, 0x0009001Cu);
    EXPECT_EQ(FSCTL_DISMOUNT_VOLUME, 0x00090020u);
}

// Both handles are opened before any lock is taken, so the refusal seen by b comes from the lock
// held by a and not from a failed open.
TEST_F(DevicesTest, VolumeLockIsExclusive)
{
    HANDLE a = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    DWORD returned;
    EXPECT_FALSE(DeviceIoControl(a, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
    ASSERT_TRUE(DeviceIoControl(a, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_FALSE(DeviceIoControl(b, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    char sector[512];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(a, sector, 512, &n, nullptr)); // the locked handle still reads
    ASSERT_TRUE(DeviceIoControl(a, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    // Handle a is unlocked but still open here, so unlocking alone must be enough to let b take
    // the lock.
    EXPECT_TRUE(DeviceIoControl(b, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(DevicesTest, PlainFilesAnswerInvalidFunction)
{
    HANDLE h = CreateFile("E:\\plain.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY g;
    DWORD returned;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FUNCTION);
    CloseHandle(h);
    // A null handle must be told apart from a file handle of the wrong kind: the error differs.
    EXPECT_FALSE(DeviceIoControl(nullptr, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

} // namespace
