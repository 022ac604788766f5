/*
 * Builds small drive tables from temporary folders and image files, then checks that the
 * Win32-style calls answer from them. The fixture makes the host files first and the table text
 * naming them second; its tests then open, map or query a drive and compare the answer with those
 * host files. The tables are shared by the whole process and kept between lookups, so a test that
 * changes the environment must reload them before it looks anything up. The last tests run without
 * the fixture, because they need a table of their own or the default entries.
 */
#include "platform/win32/DriveTable.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace {

// Makes a single read from the handle's current position and cuts the string to the count
// reported, so a file longer than max comes back only in part. A failed read is recorded but does
// not stop the calling test.
std::string ReadAll(HANDLE h, DWORD max = 4096)
{
    std::string data(max, '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, data.data(), max, &got, nullptr));
    data.resize(got);
    return data;
}

class DriveTableTest : public ::testing::Test {
protected:
    // The order matters: folders before the files in them, and all of these before the table whose
    // text names them. An ASSERT that fails here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("mnt").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("mnt/a").c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(dir.File("mnt/a/b.txt"), "hello"));
        ASSERT_TRUE(WriteHostFile(dir.File("mnt/top.txt"), "top"));
        std::string disk;
        // 8192 bytes make sixteen 512-byte sectors, so a one-sector read at offset 4096 (sector 8)
        // lies well inside the image.
        for (int i = 0; i < 8192; ++i)
            disk += (char)(i * 7);
        ASSERT_TRUE(WriteHostFile(dir.File("disk.img"), disk));
        // Needs mkfs.fat on the host. -C creates the image itself, with 1440 blocks of 1024 bytes
        // (a 1.44 MB floppy), and a missing tool shows up as a non-zero result that ends the
        // set-up.
        ASSERT_EQ(RunTool("mkfs.fat -C " + dir.File("fat.img") + " 1440 >/dev/null 2>&1"), 0);
        // The entries differ on purpose: E: has both an image and a folder, F: an image alone with
        // a quoted path and a UTF-8 label. The last two lines must be skipped, the first of them
        // because 300 is outside 0..255.
        table = std::make_unique<ScopedDriveTable>(
            dir.File("drives.conf"),
            "# test drives\n"
            "drive E type=2 image=" + dir.File("fat.img") + " folder=" + dir.File("mnt") +
                " label=TEST fs=FAT serial=1234ABCD\n"
                "drive F type=cdrom image=\"" + dir.File("disk.img") + "\" label=\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\n"
                "disk 1 image=" + dir.File("disk.img") + "\n"
                "disk 300 image=/nowhere\n"
                "bogus line\n");
    }

    // Declared before the table, so destroyed after it: the folder is still there while
    // ScopedDriveTable is torn down.
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(DriveTableTest, FilePathsReachTheDriveFolder)
{
    for (const char* path : {"E:\\a\\b.txt", "e:/a/b.txt", "E:a\\b.txt", "E:\\a\\.\\..\\a\\\\b.txt", "\\\\?\\E:\\a\\b.txt"}) {
        HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
        EXPECT_EQ(ReadAll(h), "hello") << path;
        CloseHandle(h);
    }
    MappedPath mapped;
    ASSERT_TRUE(MapWindowsPath("E:\\a\\..\\top.txt", mapped));
    EXPECT_EQ(mapped.kind, PathKind::File);
    EXPECT_EQ(mapped.hostPath, dir.File("mnt/top.txt"));
    // The Windows path comes back normalised too, with "a\.." already removed.
    EXPECT_EQ(mapped.windowsPath, "E:\\top.txt");
}

TEST_F(DriveTableTest, VolumeAndPhysicalDriveReachTheirImages)
{
    // With FILE_FLAG_NO_BUFFERING Windows accepts only whole sectors, which is why exactly one
    // sector of 512 bytes is read below.
    HANDLE volume = CreateFile("\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE) << GetLastError();
    std::string boot = ReadAll(volume, 512);
    ASSERT_EQ(boot.size(), 512u);
    EXPECT_EQ(boot, ReadHostFile(dir.File("fat.img")).substr(0, 512));
    // The boot sector ends in the signature bytes 0x55 0xAA. Without the cast, a signed char would
    // turn 0xAA into -86 and never equal 170.
    EXPECT_EQ((BYTE)boot[510], 0x55);
    EXPECT_EQ((BYTE)boot[511], 0xAA);
    CloseHandle(volume);

    HANDLE disk = CreateFile("\\\\.\\PhysicalDrive1", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(disk, INVALID_HANDLE_VALUE) << GetLastError();
    LARGE_INTEGER at;
    at.QuadPart = 4096;
    ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
    EXPECT_EQ(ReadAll(disk, 512), ReadHostFile(dir.File("disk.img")).substr(4096, 512));
    CloseHandle(disk);

    struct {
        const char* path;
        DWORD error;
    } failures[] = {
        {"\\\\.\\PHYSICALDRIVE0", ERROR_FILE_NOT_FOUND},   // not in the table
        {"\\\\.\\PHYSICALDRIVE300", ERROR_FILE_NOT_FOUND}, // refused line
        {"\\\\.\\G:", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\vwin32", ERROR_FILE_NOT_FOUND},
        {"F:\\x.txt", ERROR_NOT_READY}, // an image-only drive has no files
        {"Q:\\x.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& f : failures) {
        // Cleared before each call, so that a code left by the previous row cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_EQ(CreateFile(f.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE) << f.path;
        EXPECT_EQ(GetLastError(), f.error) << f.path;
    }
    // The count is the highest number plus one, not the number of entries: disk 1 alone gives 2.
    // Code that walks 0..count-1 must therefore expect gaps, as drive 0 shows here.
    EXPECT_EQ(CountPhysicalDrives(), 2);
    ASSERT_TRUE(LookupPhysicalDrive(1));
    EXPECT_FALSE(LookupPhysicalDrive(0));
}

TEST_F(DriveTableTest, DotDotCannotClimbOutOfTheDrive)
{
    // drives.conf really exists beside mnt, so a path that climbed one level too far would reach a
    // file. In "E:\a\..\..\drives.conf" the first ".." cancels "a" and the second would leave the
    // root, which is refused rather than held at the root.
    struct {
        const char* path;
        DWORD error;
    } cases[] = {
        {"E:\\..\\drives.conf", ERROR_ACCESS_DENIED},
        {"E:\\a\\..\\..\\drives.conf", ERROR_ACCESS_DENIED},
        {"E:..\\drives.conf", ERROR_ACCESS_DENIED},
        {"E:/a/../../../etc/passwd", ERROR_ACCESS_DENIED},
        {"\\\\server\\share\\x", ERROR_BAD_NETPATH},
        {"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
        {"E:\\a<b", ERROR_INVALID_NAME},
        {"E:\\a\\b*.txt", ERROR_INVALID_NAME},
        {"E:\\a:stream", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        MappedPath mapped;
        SetLastError(0);
        EXPECT_FALSE(MapWindowsPath(c.path, mapped)) << c.path << " -> " << mapped.hostPath;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        // Opening must refuse the same path, not just the mapping call.
        EXPECT_EQ(CreateFile(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    }
    char full[MAX_PATH];
    LPSTR part = nullptr;
    // "x" and ".." cancel out, leaving "E:\a\b.txt". Success returns the length without the
    // terminator, 10; the call with a 5-byte buffer below returns the size needed with it, 11.
    EXPECT_EQ(GetFullPathName("e:/a/./x/../b.txt", sizeof full, full, &part), 10u);
    EXPECT_STREQ(full, "E:\\a\\b.txt");
    EXPECT_STREQ(part, "b.txt");
    EXPECT_EQ(GetFullPathName("E:\\a\\b.txt", 5, full, nullptr), 11u); // size needed
}

TEST_F(DriveTableTest, DoubleByteNamesKeepTheirTrailBytes)
{
    // "表" is 0x95 0x5C in code page 932: its trail byte is '\'.
    std::string hyo = "\xe8\xa1\xa8";
    ASSERT_EQ(Utf8ToAnsi(hyo), "\x95\x5c");
    ASSERT_EQ(::mkdir(dir.File("mnt/" + hyo).c_str(), 0755), 0);
    // The path now holds 0x5C bytes that are halves of characters as well as real separators.
    // Splitting it byte by byte would cut both names in two.
    std::string path = "E:\\" + Utf8ToAnsi(hyo) + "\\" + Utf8ToAnsi(hyo) + ".txt";
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    // Looked up by its UTF-8 name on the host, which shows that folder and file name were each
    // converted whole.
    EXPECT_TRUE(HostFileExists(dir.File("mnt/" + hyo + "/" + hyo + ".txt")));
}

TEST_F(DriveTableTest, DriveQueriesAnswerFromTheTable)
{
    // Bit n stands for the letter 'A' + n, so E: is bit 4 and F: bit 5.
    EXPECT_EQ(GetLogicalDrives(), (1u << 4) | (1u << 5));
    char strings[32];
    // Two entries of four bytes each, "E:\" and its 0, make 8; the closing 0 is not counted. The
    // comparison below passes the length 9 because the text holds zeros, and a buffer of 4 gets
    // the full size 9 as its answer.
    ASSERT_EQ(GetLogicalDriveStrings(sizeof strings, strings), 8u);
    EXPECT_EQ(std::string(strings, 9), std::string("E:\\\0F:\\\0\0", 9));
    EXPECT_EQ(GetLogicalDriveStrings(4, strings), 9u);

    EXPECT_EQ(GetDriveType("E:\\"), (UINT)DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveType("f:"), (UINT)DRIVE_CDROM);
    EXPECT_EQ(GetDriveType("C:\\"), (UINT)DRIVE_NO_ROOT_DIR); // the defaults were replaced
    EXPECT_EQ(GetDriveType("bad"), (UINT)DRIVE_NO_ROOT_DIR);

    char label[32], fs[32];
    DWORD serial = 0, maxLength = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformation("E:\\", label, sizeof label, &serial, &maxLength, &flags, fs, sizeof fs));
    EXPECT_STREQ(label, "TEST");
    EXPECT_STREQ(fs, "FAT");
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(maxLength, 255u);
    // Outputs the caller does not want may be null. F: is declared as a cdrom, hence the read-only
    // flag expected below.
    ASSERT_TRUE(GetVolumeInformation("F:\\", label, sizeof label, nullptr, nullptr, &flags, nullptr, 0));
    EXPECT_EQ(std::string(label), Utf8ToAnsi("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88")); // テスト
    EXPECT_TRUE(flags & FILE_READ_ONLY_VOLUME);
    // Two bytes cannot hold "TEST" and its terminator, so the call fails.
    EXPECT_FALSE(GetVolumeInformation("E:\\", label, 2, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(GetVolumeInformation("Q:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));

    ULARGE_INTEGER available, total, totalFree;
    // A folder below the root is accepted here. The figures come from the host's file system and
    // differ between machines, so only their relations are checked.
    ASSERT_TRUE(GetDiskFreeSpaceEx("E:\\a\\", &available, &total, &totalFree));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(available.QuadPart, total.QuadPart);
    DWORD perCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpace("E:\\", &perCluster, &bytesPerSector, &freeClusters, &clusters));
    EXPECT_EQ(bytesPerSector, 512u);
    EXPECT_GE(perCluster, 1u);
    EXPECT_GT(clusters, 0u);
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpace("F:\\", &perCluster, &bytesPerSector, &freeClusters, &clusters));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_READY);
}

TEST_F(DriveTableTest, FoldersGetTheLastFreeLettersAndHostPathsTheirDrive)
{
    // E: holds mnt and all below it; a path there answers E:, the deepest holder.
    std::string windows;
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("mnt/a/b.txt"), windows));
    EXPECT_EQ(windows, "E:\\a\\b.txt");
    // A folder inside E:'s folder, trailing slash or not, is already served, so no new letter is
    // used up.
    EXPECT_EQ(EnsureFolderDrive(dir.File("mnt/a/")), 'E');
    EXPECT_FALSE(LookupDrive('Z'));

    // Outside every drive: Z:, then Y: for another folder; the same folder keeps its letter.
    ASSERT_EQ(::mkdir(dir.File("prog").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("\xe8\xa1\xa8").c_str(), 0755), 0); // "表", trail byte 0x5C in code page 932
    EXPECT_EQ(EnsureFolderDrive(dir.File("prog")), 'Z');
    // The drive goes to the folder holding the file. Neither x.exe nor sub is ever created, so the
    // conversion does not depend on the file being there.
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("\xe8\xa1\xa8/x.exe"), windows));
    EXPECT_EQ(windows, "Y:\\x.exe");
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("prog/sub/x.exe"), windows));
    EXPECT_EQ(windows, "Z:\\sub\\x.exe");
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("\xe8\xa1\xa8"), windows)); // a drive's folder is its root
    EXPECT_EQ(windows, "Y:\\");
    // Had the folder itself been treated as a file in its parent, the parent would have been given
    // X: by now.
    EXPECT_FALSE(LookupDrive('X'));
    std::optional<DriveEntry> z = LookupDrive('Z');
    ASSERT_TRUE(z);
    EXPECT_EQ(z->folder, dir.File("prog"));
    EXPECT_EQ(z->type, (UINT)DRIVE_FIXED);
    // The letters given here serve paths only: no enumeration lists them.
    EXPECT_EQ(GetDriveType("Z:\\"), (UINT)DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("Y:\\"), (UINT)DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetLogicalDrives(), (1u << ('E' - 'A')) | (1u << ('F' - 'A')));
    char strings[64];
    ASSERT_EQ(GetLogicalDriveStrings(sizeof strings, strings), 8u);
    EXPECT_EQ(std::string(strings, 8), std::string("E:\\\0F:\\\0", 8));
    MappedPath mapped;
    // Left out of the listings, yet the letter still maps back to the same host path.
    ASSERT_TRUE(MapWindowsPath("Z:\\sub\\x.exe", mapped));
    EXPECT_EQ(mapped.hostPath, dir.File("prog/sub/x.exe"));

    EXPECT_EQ(EnsureFolderDrive("relative/path"), 0);
    EXPECT_EQ(EnsureFolderDrive(""), 0);
    EXPECT_FALSE(HostPathToWindowsPath("relative", windows));

    // Every letter from D: taken: no drive can be had.
    for (int i = 0; LookupDrive('D') == std::nullopt && i < 26; ++i) {
        // E:, F:, Y: and Z: are taken, so X: down to G: and finally D: use up 19 folders. The
        // limit of 26 only ends the loop should D: never be given.
        std::string folder = dir.File("f" + std::to_string(i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        EnsureFolderDrive(folder);
    }
    ASSERT_TRUE(LookupDrive('D'));
    ASSERT_EQ(::mkdir(dir.File("last").c_str(), 0755), 0);
    // A:, B: and C: are not in this table either, but the search stops at D:, so the answer is 0.
    EXPECT_EQ(EnsureFolderDrive(dir.File("last")), 0);
    EXPECT_FALSE(HostPathToWindowsPath(dir.File("last/x"), windows));

    // A reload forgets the letters given.
    ReloadDriveTablesForTest();
    EXPECT_FALSE(LookupDrive('Z'));
}

// A folder the drives file names keeps its drive, listed as the file says.
TEST(DriveTableFolders, ANamedFolderIsListedAndKeepsItsLetter)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("prog").c_str(), 0755), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "replace\ndrive P type=fixed folder=" + dir.File("prog") + "\n");
    // The folder already has P:, so that letter is returned. Asking for it must not turn the entry
    // into a path-only one, which the listing checks below confirm.
    EXPECT_EQ(EnsureFolderDrive(dir.File("prog")), 'P');
    std::string windows;
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("prog/corvessa"), windows));
    EXPECT_EQ(windows, "P:\\corvessa");
    EXPECT_EQ(GetLogicalDrives(), 1u << ('P' - 'A'));
    EXPECT_EQ(GetDriveType("P:\\"), (UINT)DRIVE_FIXED);
}

TEST(DriveTableDefaults, HomeIsDriveCAndTheFileAddsEntries)
{
    // Two separate folders, so that C: still pointing at the home folder can be told from C:
    // overridden by the file.
    TempDir home;
    TempDir images;
    ASSERT_TRUE(WriteHostFile(images.File("x.img"), std::string(1024, 'x')));
    ASSERT_TRUE(WriteHostFile(images.File("add.conf"), "drive Y image=" + images.File("x.img") + "\ndrive C folder=" +
                                                           images.Path() + "/\n"));
    // The value is copied into savedHome because setenv may invalidate the pointer getenv
    // returned.
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (home.Path() + "/").c_str(), 1);

    ::unsetenv("CORVESSA_DRIVES");
    // Changing the environment has no effect on tables already built; they are read again only
    // after this call.
    ReloadDriveTablesForTest();
    auto c = LookupDrive('c');
    ASSERT_TRUE(c);
    // HOME was set with a trailing slash, and the stored folder must come without it. The same
    // holds for the folder= value of C: further down.
    EXPECT_EQ(c->folder, home.Path());
    EXPECT_EQ(c->type, (UINT)DRIVE_FIXED);

    // Without "replace" the file adds to the defaults and overrides C:.
    ::setenv("CORVESSA_DRIVES", images.File("add.conf").c_str(), 1);
    ReloadDriveTablesForTest();
    c = LookupDrive('C');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->folder, images.Path());
    auto y = LookupDrive('Y');
    ASSERT_TRUE(y);
    EXPECT_EQ(y->device, images.File("x.img"));

    ::unsetenv("CORVESSA_DRIVES");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    // The tables built from add.conf would otherwise outlast this test and its folders.
    ReloadDriveTablesForTest();
}

TEST(DriveTableDefaults, MountFieldsUndoOctalEscapes)
{
    // \040 is octal for 32, a space; \134 is the backslash and \011 the tab. An escape needs three
    // digits, so "\04" at the end stays as it is.
    EXPECT_EQ(UnescapeMountField("/media/usb\\040disk"), "/media/usb disk");
    EXPECT_EQ(UnescapeMountField("/a\\134b\\011c"), "/a\\b\tc");
    EXPECT_EQ(UnescapeMountField("/end\\04"), "/end\\04");
}

} // namespace
