// The volume stream over a drive of the drive table, over a physical drive
// and over the partitions of a disk image made by sfdisk and mkfs.fat,
// against dd at the starts mmls gives.
#include "engine/VolumeStream.h"

#include "core/VolumeCollector.h"
#include "engine/RecoveryEngine.h"
#include "engine/StreamTestSupport.h"

using namespace streamtest;

namespace {

// Reads pieces of 1 MiB until a read gives less than was asked, which marks the end. A source that
// is an exact multiple of 1 MiB needs one more read that returns 0: the 12 MiB disk gives twelve
// full pieces and then an empty one.
std::string ReadAll(ByteStream& s)
{
    std::string out;
    std::vector<char> piece(1 << 20);
    for (;;) {
        ULONGLONG got = s.Read(piece.data(), piece.size());
        out.append(piece.data(), (size_t)got);
        if (got < piece.size())
            return out;
    }
}

struct Partition {
    unsigned long long start, length;
};

// The partitions mmls lists (its "000:000"-style rows).
std::vector<Partition> MmlsPartitions(const std::string& image)
{
    std::vector<Partition> out;
    std::istringstream in(Output("mmls '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned slot, a, b;
        unsigned long long start, end, length;
        // A partition row such as "002:  000:000   0000002048   0000010239   0000008192" yields
        // all six numbers. Headings and rows for tables or unallocated space have no number pair
        // after the slot, so fewer fields match and they are skipped.
        if (sscanf(line.c_str(), "%u: %u:%u %llu %llu %llu", &slot, &a, &b, &start, &end, &length) == 6)
            out.push_back({start, length});
    }
    return out;
}

TEST(VolumeStream, DrivesAndPartitionsEqualDd)
{
    if (!HaveTools("mkfs.fat mcopy sfdisk mmls dd"))
        GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or sleuthkit missing";
    TempDir dir;
    std::string d = dir.Path();
    // The first partition starts at sector 2048, which is byte 1048576 for mcopy (2048 * 512), and
    // ends before sector 10240. The random sectors 10300 to 11299 therefore lie in the gap before
    // the second partition at 12288. Without conv=notrunc, dd would cut the image after them and
    // lose that partition.
    std::string make = "set -e; cd '" + d + "'; export MTOOLS_SKIP_CHECK=1; head -c 300000 /dev/urandom > r.bin; "
                       "mkfs.fat -C -F 16 -s 1 fat.img 6000 >/dev/null; mcopy -i fat.img r.bin ::/; "
                       "truncate -s 12M disk.img; printf 'label: dos\\n2048,8192,6\\n12288,8000,6\\n' | sfdisk -q disk.img; "
                       "mkfs.fat -F 16 -s 1 --offset 2048 disk.img 4096 >/dev/null; "
                       "mkfs.fat -F 12 --offset 12288 disk.img 4000 >/dev/null; "
                       "mcopy -i disk.img@@1048576 r.bin ::/; "
                       "dd if=/dev/urandom of=disk.img bs=512 seek=10300 count=1000 conv=notrunc status=none";
    ASSERT_EQ(RunTool(make), 0);
    ScopedDriveTable table(dir.File("drives.txt"),
                           "drive E type=3 image=" + dir.File("fat.img") + " fs=FAT\ndisk 1 image=" + dir.File("disk.img"));
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    {
        CVolumeStream drive(&engine);
        ASSERT_TRUE(drive.IsReady());
        ASSERT_TRUE(drive.OpenDrive(SOURCE_LOGICAL, 'E'));
        EXPECT_EQ(drive.GetDriveLetter(), 'E');
        EXPECT_EQ(drive.GetBytesPerSector(), 512u);
        EXPECT_TRUE(ReadAll(drive) == ReadHostFile(dir.File("fat.img")));
    }
    {
        CVolumeStream disk(&engine);
        ASSERT_TRUE(disk.OpenDrive(SOURCE_PHYSICAL, 1));
        // A MiB holds 2048 sectors of 512 bytes, so the 12 MiB image has 24576 sectors.
        EXPECT_EQ(disk.GetSectorCount(), 12u * 2048);
        EXPECT_TRUE(ReadAll(disk) == ReadHostFile(dir.File("disk.img")));
    }
    std::vector<Partition> parts = MmlsPartitions(dir.File("disk.img"));
    int compared = 0;
    for (const Partition& p : parts) {
        if (p.start != 2048 && p.start != 12288)
            continue;
        CVolumeEntry entry;
        entry.m_kind = SOURCE_PHYSICAL;
        entry.m_recognised = 1;
        entry.m_deviceName = "\\\\.\\PHYSICALDRIVE1";
        entry.m_startSector = p.start;
        entry.m_sectorCount = p.length;
        CVolumeStream stream(&engine);
        ASSERT_TRUE(stream.OpenPartition(entry)) << p.start;
        std::string expected = Output("dd if='" + dir.File("disk.img") + "' bs=512 skip=" + std::to_string(p.start) +
                                      " count=" + std::to_string(p.length) + " status=none");
        // Checks dd's own output first, so that a failed or short dd run is told apart from a
        // wrong stream.
        EXPECT_EQ(expected.size(), p.length * 512);
        EXPECT_TRUE(ReadAll(stream) == expected) << p.start;
        EXPECT_EQ(stream.GetVolume()->m_fsCode, FS_FAT) << p.start;
        ++compared;
    }
    // If the mmls output parsed to nothing, the loop would compare nothing and still pass; the
    // count rules that out.
    EXPECT_EQ(compared, 2);
}
}
