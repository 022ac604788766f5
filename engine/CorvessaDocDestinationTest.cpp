// Destination checks: the scanned drive under any name, a partition of the
// scanned disk, the scanned image file; folders elsewhere (also beside an
// image) are allowed.
#include "engine/CorvessaDoc.h"

#include "platform/win32/StorageIdentity.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Puts folders, image files and loop devices behind drive letters through a drive table in a
// temporary folder, then asks the document whether paths lie on the scanned source. Each test
// keeps its ScopedDriveTable alive around the calls, since both the source and the destination
// letters are resolved through it. One document takes several sources in turn with SetSource, and
// Check compares the answers for a list of paths. The delete protection test and the sysfs root
// are process-wide state that a test must put back.
struct Case {
    const char* path;
    int refused;
};

void Check(CCorvessaDoc& doc, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(doc.IsOnScannedDrive(c.path), c.refused) << c.path;
}

// A path that cannot be read counts as no block device, so a host without the node skips the test
// instead of failing it.
bool IsBlock(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISBLK(st.st_mode);
}
}

TEST(DocDestination, LogicalDriveUnderAnyName)
{
    TempDir dir;
    mkdir(dir.File("e").c_str(), 0700);
    mkdir(dir.File("f").c_str(), 0700);
    struct stat shm;
    bool otherDevice = stat("/dev/shm", &shm) == 0 && access("/dev/shm", W_OK) == 0;
    std::string lines = "drive E type=3 folder=" + dir.File("e") + "\ndrive F type=3 folder=" + dir.File("f") +
                        (otherDevice ? "\ndrive G type=3 folder=/dev/shm" : "");
    ScopedDriveTable table(dir.File("drives.txt"), lines);
    CCorvessaDoc doc;
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    // The E paths are refused by the letter alone, before any storage lookup. F gets past that and
    // is refused because both folders have the same st_dev.
    Check(doc, {{"E:\\out", 1}, {"e:\\saved", 1}, {"e:saved", 1}, {"E:", 1},
                {"F:\\new\\folder", 1}, // the same host file system under another letter
                {"\\\\server\\share\\x", 0}, {"", 0}});
    if (otherDevice)
        Check(doc, {{"G:\\x", 0}});

    ScriptedPrompt prompt;
    prompt.Answer(IDOK);
    EXPECT_EQ(doc.RefuseSameDriveDestination("e:\\saved"), 1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SAME_DRIVE_DESTINATION);
    EXPECT_EQ(doc.RefuseSameDriveDestination("\\\\server\\share"), 0);
    EXPECT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(doc.IsDeleteProtectedDestination("F:\\x"), 0);
    // The main window's test answers once registered.
    DeleteProtectionTest previous =
        SetDeleteProtectionTest([](const char* path) { return path[0] == 'F' ? 1 : 0; });
    EXPECT_EQ(doc.IsDeleteProtectedDestination("F:\\x"), 1);
    EXPECT_EQ(doc.IsDeleteProtectedDestination("G:\\x"), 0);
    // The registered function is a global shared by all documents, so leaving it set would change
    // the answers in later tests.
    SetDeleteProtectionTest(previous);
}

TEST(DocDestination, ImageBackedSourcesRefuseOnlyTheImage)
{
    TempDir dir;
    // The content does not matter: the destination check compares only st_dev and st_ino of the
    // image.
    WriteHostFile(dir.File("e.img"), std::string(4096, '\0'));
    WriteHostFile(dir.File("disk.img"), std::string(4096, '\0'));
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=3 image=" + dir.File("e.img") +
                                                       "\ndrive G type=3 image=" + dir.File("e.img") +
                                                       " folder=" + dir.File("g") + "\ndrive X type=3 folder=" +
                                                       dir.Path() + "\ndisk 0 image=" + dir.File("disk.img"));
    CCorvessaDoc doc;
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    // For an image source only the file's identity counts. X:\beside shares the image's file
    // system and is still allowed, while G is refused because its drive resolves to the same
    // e.img.
    Check(doc, {{"E:\\x", 1}, {"X:\\beside", 0}, {"X:\\e.img", 1}, {"G:\\x", 1}});

    doc.m_engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
    Check(doc, {{"X:\\", 0}, {"X:\\out\\new", 0}, {"X:\\disk.img", 1}, {"X:\\e.img", 0}});

    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\disk.img");
    // The source is no drive letter here, so X: itself is not refused. The letter's case is
    // folded, but DISK.IMG is expected not to match disk.img.
    Check(doc, {{"X:\\out", 0}, {"x:\\DISK.IMG", 0}, {"X:\\disk.img", 1}});
}

// A block device as the scanned disk: the destination's file system is a
// partition of it (as sysfs says) or not.
TEST(DocDestination, PartitionsOfTheScannedDisk)
{
    if (!IsBlock("/dev/loop0") || !IsBlock("/dev/loop1"))
        GTEST_SKIP() << "no loop devices to name";
    TempDir dir;
    struct stat here, loop0;
    ASSERT_EQ(stat(dir.Path().c_str(), &here), 0);
    ASSERT_EQ(stat("/dev/loop0", &loop0), 0);
    // A sysfs where the file system of the temporary folder is partition 1
    // of loop0.
    std::string sys = dir.File("sys");
    std::string disk = sys + "/devices/virtual/block/loop0";
    ASSERT_EQ(RunTool("mkdir -p " + disk + "/loop0p1 " + sys + "/dev/block"), 0);
    WriteHostFile(disk + "/dev", std::to_string(major(loop0.st_rdev)) + ":" + std::to_string(minor(loop0.st_rdev)) + "\n");
    WriteHostFile(disk + "/loop0p1/partition", "1\n");
    // The link is named after the folder's device number: for 8:1, sys/dev/block/8:1 points to
    // loop0p1, whose parent folder carries loop0's number in its dev file.
    std::string link = sys + "/dev/block/" + std::to_string(major(here.st_dev)) + ":" + std::to_string(minor(here.st_dev));
    ASSERT_EQ(symlink((disk + "/loop0p1").c_str(), link.c_str()), 0);

    ScopedDriveTable table(dir.File("drives.txt"), "drive X type=3 folder=" + dir.Path() +
                                                       "\ndisk 0 device=/dev/loop0\ndisk 1 device=/dev/loop1");
    CCorvessaDoc doc;
    doc.m_engine.SetSource(SOURCE_PHYSICAL, 0, "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(doc.IsOnScannedDrive("X:\\out"), 0) << "real sysfs: the folder is on no partition of loop0";
    SetSysfsRootForTest(sys);
    EXPECT_EQ(doc.IsOnScannedDrive("X:\\out"), 1);
    EXPECT_EQ(doc.IsOnScannedDrive("X:\\"), 1);
    // The made-up sysfs still applies: the folder's parent disk is loop0, which does not match
    // loop1's st_rdev.
    doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE1");
    EXPECT_EQ(doc.IsOnScannedDrive("X:\\out"), 0) << "a partition of another disk";
    SetSysfsRootForTest("");
}
