// The map of an AIX logical volume over project-written volume-group records
// (testsupport/ForeignImages.h) on a memory disk: where its partitions lie,
// and the records and entries that fail it.
#include "unixfs/AixLvm.h"

#include "core/HpuxLvm.h"
#include "core/MemoryVolumeForTest.h"
#include "testsupport/ForeignImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Disk {
    TestEngine engine;
    CMemoryVolume volume;
    explicit Disk(const foreign::Image& image) : volume(&engine, image.bytes.size() / 512) { volume.m_data = image.bytes; }
};

TEST(AixLvm, MapsEachLogicalPartitionToItsPhysicalOne)
{
    foreign::Image image(60000);
    // 4 MB partitions: 8,192 sectors each, from sector 4,352.
    image.AixVolumeGroup(128, 22, 3,
                         {{1, 1}, {2, 2}, {0, 0}, {2, 1}, {1, 2}, {3, 1}, {2, 3}}, {2, 3, 1});
    Disk disk(image);
    CHpuxLvmMap map;
    ASSERT_EQ(ReadAixLvm(disk.volume, 2, map), 1);
    EXPECT_EQ(map.m_lpSectors, 8192u);
    EXPECT_EQ(map.m_lvDataStart, 4352u);
    ASSERT_EQ(map.m_lpCount, 3u);
    std::vector<DWORD> physical;
    for (const LpMapEntry& e : map.m_lpMap)
        physical.push_back(e.copies[0].physicalPartition);
    EXPECT_EQ(physical, (std::vector<DWORD>{3, 1, 6}));
    ULONGLONG sector = 0;
    ASSERT_TRUE(map.MapSector(8192 + 5, sector));
    EXPECT_EQ(sector, 4352u + 1 * 8192 + 5);
    ASSERT_TRUE(map.MapSector(2 * 8192, sector));
    EXPECT_EQ(sector, 4352u + 6 * 8192);
    EXPECT_FALSE(map.MapSector(3 * 8192, sector));
}

TEST(AixLvm, RefusesWhatTheRecordsDoNotHold)
{
    struct Case {
        const char* what;
        std::function<void(foreign::Image&)> make;
        WORD lv;
        int result;
    } cases[] = {
        {"logical volume 0", [](foreign::Image& d) { d.AixVolumeGroup(128, 22, 2, {{1, 1}}, {1, 1}); }, 0, 0},
        {"past the highest logical volume", [](foreign::Image& d) { d.AixVolumeGroup(128, 22, 2, {{1, 1}}, {1, 1}); }, 3,
         0},
        {"a partition claiming logical partition 0",
         [](foreign::Image& d) { d.AixVolumeGroup(128, 22, 1, {{1, 1}, {1, 0}}, {2}); }, 1, 0},
        {"a partition beyond the volume's count",
         [](foreign::Image& d) { d.AixVolumeGroup(128, 22, 1, {{1, 1}, {1, 3}}, {2}); }, 1, 0},
        {"no record", [](foreign::Image&) {}, 1, 0},
        {"partition size below 2^20",
         [](foreign::Image& d) { d.AixVolumeGroup(128, 19, 1, {{1, 1}}, {1}); }, 1, 0},
        // Entries 7 on lie past the disk's end: the walk stops before the
        // bad claim of entry 8.
        {"entries past the disk's end",
         [](foreign::Image& d) {
             std::vector<foreign::Image::PpEntry> pps(9, {0, 0});
             pps[0] = {1, 1};
             pps[8] = {1, 9};
             d.AixVolumeGroup(128, 22, 1, pps, {1});
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foreign::Image image(60000);
        c.make(image);
        Disk disk(image);
        CHpuxLvmMap map;
        EXPECT_EQ(ReadAixLvm(disk.volume, c.lv, map), c.result);
        EXPECT_EQ(map.m_logicalVolume, c.result);
        if (!c.result)
            EXPECT_TRUE(map.m_lpMap.empty());
    }
}

} // namespace
