// Drive letters of the partitions of a disk made by sfdisk and mkfs.fat:
// drives presented from partitions cut out of the disk are matched by their
// first sector.
#include "core/DriveBootSectors.h"

#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DriveBootSectors, PartitionsAreMatchedWithTheirDrives)
{
    if (RunTool("command -v sfdisk mkfs.fat mkntfs mmd >/dev/null") != 0)
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    TempDir dir;
    std::string script = std::string(CORVESSA_SOURCE_DIR) + "/tools/fsprobe/make-parts-disk.sh";
    ASSERT_EQ(RunTool("sh '" + script + "' '" + dir.Path() + "' >/dev/null 2>&1"), 0);
    std::string disk = dir.File("disk.img");
    auto cut = [&](const char* name, int start, int count) {
        return RunTool("dd if='" + disk + "' of='" + dir.File(name) + "' bs=512 skip=" + std::to_string(start) +
                       " count=" + std::to_string(count) + " status=none");
    };
    ASSERT_EQ(cut("fat16.img", 2048, 8192), 0);
    ASSERT_EQ(cut("ntfs.img", 18432, 4096), 0);
    ASSERT_EQ(cut("fat12.img", 210944, 8192), 0);
    ASSERT_EQ(RunTool("truncate -s 1M '" + dir.File("zero.img") + "'"), 0);
    // The FAT12 copy sits behind a CD-ROM letter (not kept) and a later fixed
    // one; the NTFS copy behind a removable and a fixed letter (the first wins).
    ScopedDriveTable table(dir.File("drives.txt"), "drive D type=3 image=" + dir.File("zero.img") +
                                                       "\ndrive E type=3 image=" + dir.File("fat16.img") +
                                                       "\ndrive F type=5 image=" + dir.File("fat12.img") +
                                                       "\ndrive G type=2 image=" + dir.File("ntfs.img") +
                                                       "\ndrive H type=3 image=" + dir.File("ntfs.img") +
                                                       "\ndrive K type=3 image=" + dir.File("fat12.img") +
                                                       "\ndrive M type=3 image=" + dir.File("missing.img") +
                                                       "\ndisk 0 image=" + disk);
    CDriveBootSectors drives;
    drives.Load();
    EXPECT_EQ(drives.GetSector('D'), nullptr); // all zero
    EXPECT_EQ(drives.GetSector('F'), nullptr); // CD-ROM
    EXPECT_EQ(drives.GetSector('M'), nullptr); // does not open
    EXPECT_NE(drives.GetSector('E'), nullptr);

    CDeviceSectorReader reader;
    ASSERT_TRUE(reader.Open("\\\\.\\PHYSICALDRIVE0"));
    VolumeCollector collector;
    ASSERT_TRUE(collector.WalkDisk(0, &reader));
    std::string letters;
    for (int i = 0; i < collector.GetEntryCount(); ++i) {
        std::vector<BYTE> sector(512);
        ASSERT_EQ(reader.Read(sector.data(), collector.GetEntry(i).m_startSector, 1), 1u);
        char letter = '-';
        drives.FindDriveLetter(sector.data(), letter);
        letters += letter;
    }
    // FAT16, Linux, NTFS, FAT32, FAT12 in walk order.
    EXPECT_EQ(letters, "E-G-K");
    drives.FreeAll();
    EXPECT_EQ(drives.GetSector('E'), nullptr);
}
