// The HP-UX logical volume map over a small big-endian layout built here:
// LVM record at sector 16, volume-group area at sector 2 x V.
#include "core/HpuxLvm.h"

#include "core/MemoryVolumeForTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
const DWORD kAreaUnits = 20; // V: the volume-group area starts at sector 40
// With V = 20 the volume list is sector 42 and the extent map starts at sector 50.
const ULONGLONG kListSector = 2 * kAreaUnits + 2;
const ULONGLONG kMapSector = 2 * kAreaUnits + 10;

void Be32(BYTE* p, DWORD v)
{
    p[0] = (BYTE)(v >> 24), p[1] = (BYTE)(v >> 16), p[2] = (BYTE)(v >> 8), p[3] = (BYTE)v;
}
void Be16(BYTE* p, WORD v)
{
    p[0] = (BYTE)(v >> 8), p[1] = (BYTE)v;
}

// Layout: physical partitions of 8 sectors from sector 200; logical volume
// 1 has 3 partitions, volume 2 has 125. Map entries j name (lv, lp).
class Layout {
public:
    // Declared before volume, which is constructed with its address.
    TestEngine engine;
    CMemoryVolume volume{&engine, 400};

    Layout()
    {
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        BYTE* rec = Sector(16);
        memcpy(rec, "LVMREC01", 8);
        Be32(rec + 0x30, kAreaUnits);
        Be32(rec + 0x48, 100); // 2 x 100 = sector 200
        Be32(rec + 0x50, 4);   // 8 sectors a partition
        Be16(Sector(kListSector), 3);
        Be16(Sector(kListSector) + 16, 125);
    }
    // The pointer goes straight into the disk's memory, so a test can change the layout even after
    // a map has been attached to the volume.
    BYTE* Sector(ULONGLONG s) { return &volume.m_data[(size_t)s * 512]; }
    // Entries counted here but not set stay zero; they name logical volume 0, which no lookup
    // matches.
    void SetCount(WORD m) { Be16(Sector(kMapSector) + 8, m); }
    // Entry j: the first sector holds entries 0..123 from offset 16.
    void SetEntry(int j, WORD lv, WORD lp)
    {
        // Entry 123 ends the first sector at offset 508, entry 124 is at offset 0 of sector 51,
        // and entry 252 at offset 0 of sector 52.
        BYTE* p = j < 124 ? Sector(kMapSector) + 16 + j * 4 : Sector(kMapSector + 1 + (j - 124) / 128) + ((j - 124) % 128) * 4;
        Be16(p, lv);
        Be16(p + 2, lp);
    }
};
}

// Entry 0 names logical partition 0 of volume 2 and must not fill partition 0 of volume 1. Entries
// 3 and 4 are left zero, so the expected physical partitions 2, 5 and 1 also show that skipped
// entries are counted.
TEST(HpuxLvm, BuildsTheMapOfOneLogicalVolume)
{
    Layout l;
    l.SetCount(6);
    l.SetEntry(0, 2, 0);
    l.SetEntry(1, 1, 2);
    l.SetEntry(2, 1, 0);
    l.SetEntry(5, 1, 1);
    CHpuxLvmMap map;
    ASSERT_EQ(ReadHpuxLvmRecord(l.volume, 1, 1, map), 1);
    EXPECT_EQ(map.m_logicalVolume, 1);
    EXPECT_EQ(map.m_lvDataStart, 200u);
    EXPECT_EQ(map.m_lpSectors, 8u);
    ASSERT_EQ(map.m_lpCount, 3u);
    EXPECT_EQ(map.m_lpMap[0].copies[0].physicalPartition, 2u);
    EXPECT_EQ(map.m_lpMap[1].copies[0].physicalPartition, 5u);
    EXPECT_EQ(map.m_lpMap[2].copies[0].physicalPartition, 1u);
    for (const LpMapEntry& e : map.m_lpMap) {
        EXPECT_EQ(e.copies[0].member, 1);
        EXPECT_EQ(e.copies[1].member, 0);
    }
    ULONGLONG disk = 0;
    ASSERT_TRUE(map.MapSector(8 + 3, disk)); // logical partition 1, sector 3
    EXPECT_EQ(disk, 200u + 5 * 8 + 3);
    EXPECT_FALSE(map.MapSector(3 * 8, disk)) << "past the last logical partition";
}

// One entry more than the first map sector holds. The logical numbers run backwards, so that an
// entry's index and the partition it names differ and a mix-up of the two shows.
TEST(HpuxLvm, EntriesSpanMapSectors)
{
    Layout l;
    l.SetCount(125);
    for (int j = 0; j < 125; ++j)
        l.SetEntry(j, 2, (WORD)(124 - j));
    CHpuxLvmMap map;
    ASSERT_EQ(ReadHpuxLvmRecord(l.volume, 2, 1, map), 1);
    ASSERT_EQ(map.m_lpCount, 125u);
    EXPECT_EQ(map.m_lpMap[0].copies[0].physicalPartition, 124u) << "entry 124 from offset 0 of the next sector";
    EXPECT_EQ(map.m_lpMap[124].copies[0].physicalPartition, 0u);
    EXPECT_EQ(map.m_lpMap[1].copies[0].physicalPartition, 123u);
}

TEST(HpuxLvm, Refusals)
{
    // Each case damages a fresh, valid layout in one way. In the wrong byte order V = 20 reads as
    // 0x14000000, which puts the list far past the disk. With V = 195 the list at sector 392 can
    // still be read, but the map would start at sector 400, just past the last one.
    struct Case {
        const char* what;
        void (*damage)(Layout&);
        WORD lv;
        DWORD flags;
    } cases[] = {
        {"no LVMREC01", [](Layout& l) { l.Sector(16)[0] = 'X'; }, 1, 1},
        {"partition size 0", [](Layout& l) { Be32(l.Sector(16) + 0x50, 0); }, 1, 1},
        {"logical partition beyond the count", [](Layout& l) { l.SetCount(1), l.SetEntry(0, 1, 3); }, 1, 1},
        {"logical volume 0", [](Layout&) {}, 0, 1},
        {"logical volume past the list", [](Layout&) {}, 33, 1},
        {"values read in the wrong byte order", [](Layout& l) { l.SetCount(1); }, 1, 0},
        {"map sector unreadable", [](Layout& l) { l.SetCount(200), Be32(l.Sector(16) + 0x30, 195); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        c.damage(l);
        CHpuxLvmMap map;
        // The map starts out filled and marked complete, so the checks below prove that a refusal
        // clears what an earlier call left.
        map.m_lpMap.resize(4);
        map.m_logicalVolume = 1;
        EXPECT_EQ(ReadHpuxLvmRecord(l.volume, c.lv, c.flags, map), 0);
        EXPECT_EQ(map.m_logicalVolume, 0);
        EXPECT_TRUE(map.m_lpMap.empty()) << "no map is left behind";
    }
}

// The map has to be built before it is attached: once attached, ReadSectors takes logical sector
// numbers and would no longer reach the record at sector 16.
TEST(HpuxLvm, TheVolumeReadsTheLogicalVolumeThroughTheMapItWasGiven)
{
    Layout l;
    l.SetCount(6);
    l.SetEntry(0, 2, 0);
    l.SetEntry(1, 1, 2);
    l.SetEntry(2, 1, 0);
    l.SetEntry(5, 1, 1);
    // Physical partition k: sectors 200 + 8k ... ; each sector marked with its number.
    for (ULONGLONG s = 200; s < 400; ++s)
        memcpy(l.Sector(s), &s, sizeof s);
    CHpuxLvmMap map;
    ASSERT_EQ(ReadHpuxLvmRecord(l.volume, 1, 1, map), 1);
    l.volume.SetLogicalVolumeMap(map);
    ASSERT_EQ(l.volume.m_logicalVolume, 1);
    // Logical partitions 0, 1, 2 lie in physical partitions 2, 5, 1.
    const ULONGLONG disk[3] = {2, 5, 1};
    // One read covers all three partitions. They are not in order on the disk, so the volume has
    // to split the read at sectors 8 and 16.
    std::vector<BYTE> buffer(24 * 512);
    ASSERT_EQ(l.volume.ReadSectors(buffer.data(), 0, 24), 24);
    for (ULONGLONG s = 0; s < 24; ++s) {
        // Logical sector 11 is sector 3 of logical partition 1, so its mark is 200 + 5 * 8 + 3 =
        // 243.
        ULONGLONG want = 200 + disk[s / 8] * 8 + s % 8, got = 0;
        memcpy(&got, &buffer[s * 512], sizeof got);
        EXPECT_EQ(got, want) << "logical sector " << s;
        EXPECT_EQ(l.volume.MapLogicalSector(s), want);
    }
    EXPECT_EQ(l.volume.ReadSectors(buffer.data(), 24, 1), 0) << "past the logical volume";
}
