// Dynamic-disk databases laid out in sparse images by LdmImageForTest.h.
#include "core/LdmDatabase.h"

#include "core/LdmImageForTest.h"
#include "core/MemoryVolumeForTest.h"
#include "core/VolumeCollector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace ldmtest;

namespace {

// Filled through the global hook. The fixture clears it before each test, and tests that parse
// several images clear it again in between.
std::vector<std::string> g_texts;
void Collect(LdmLevel, const char* text)
{
    // push_back makes a std::string, which is needed because the text lives in a stack buffer of
    // Report.
    g_texts.push_back(text);
}
// Compares whole texts, so an expected report must match to the last full stop and space.
bool Reported(const std::string& text)
{
    for (const std::string& t : g_texts)
        if (t == text)
            return true;
    return false;
}
std::string Texts()
{
    std::string all;
    for (const std::string& t : g_texts)
        all += t + "\n";
    return all;
}

const BYTE kOtherGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// This disk (object 0x10) has three partitions, added out of start order;
// a second disk (0x11) has one.
Layout TwoDiskLayout()
{
    // The nine records take VBLKs 0 to 8, and DamagedDatabasesFailCleanly relies on these
    // positions. The partitions of disk 0x10 arrive with starts 1000, 0 and 2000, with the one of
    // disk 0x11 in between.
    Layout l;
    l.Add(DiskGroupV4(0x01, "WinDg0"));
    l.Add(DiskV4(0x10, "Disk1", kGuid));
    l.Add(DiskV4(0x11, "Disk2", kOtherGuid));
    l.Add(Volume(0x20, "Volume1", 2200, "E:"));
    l.Add(Component(0x30, "Volume1-01", 0x20));
    l.Add(Partition(0x41, "Disk1-02", 1000, 500, 0x10));
    l.Add(Partition(0x42, "Disk1-01", 0, 800, 0x10));
    l.Add(Partition(0x43, "Disk2-01", 0, 100, 0x11));
    l.Add(Partition(0x44, "Disk1-03", 2000, 900, 0x10, 3));
    return l;
}

class LdmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_texts.clear();
        SetLdmDiagnosticHook(Collect);
    }
    // The hook is global, so leaving it set would send later reports to Collect as well.
    void TearDown() override { SetLdmDiagnosticHook(nullptr); }

    // Clears the table first, because ParseLdmDatabase doesn't touch the slots it has no partition
    // for and the tests expect zeros there.
    static int Parse(Image& img, LdmPartitionSlot (&table)[LDM_TABLE_SLOTS])
    {
        for (LdmPartitionSlot& s : table)
            s = LdmPartitionSlot();
        return ParseLdmDatabase(table, img);
    }
};

TEST_F(LdmTest, ParsesThePartitionsOfThisDiskInStartOrder)
{
    Image img;
    TwoDiskLayout().WriteTo(img);
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    ASSERT_EQ(1, Parse(img, table)) << Texts();
    EXPECT_TRUE(Reported("Parsed LDM database successfully."));
    // Indexed by slot, so row 0 is only a filler. The logical disk starts at 63, which turns the
    // starts 0, 1000 and 2000 into 63, 1063 and 2063.
    const ULONGLONG expected[4][2] = {{0, 0}, {63, 800}, {1063, 500}, {2063, 900}};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(expected[n][0], table[n].m_start) << n;
        EXPECT_EQ(expected[n][1], table[n].m_size) << n;
    }
    // The fourth partition lies on the other disk and must not take a slot.
    EXPECT_EQ(0u, table[4].m_start + table[4].m_size);

    std::vector<LdmDiskPartition> parts;
    ASSERT_TRUE(ReadLdmPartitions(img, parts));
    ASSERT_EQ(3u, parts.size());
    EXPECT_STREQ("Disk1-01", parts[0].m_name);
    EXPECT_STREQ("Disk1-03", parts[2].m_name);

    // The record lists behind it.
    CLdmDatabase db;
    // The && chain keeps the required order: m_configStart is set by ReadPrivHead, and the VBLK
    // size and range by ReadVmdb.
    ASSERT_TRUE(db.ReadPrivHead(img) && db.ReadVmdb(img, db.m_configStart) && db.ReadVblks(img, db.m_configStart));
    EXPECT_EQ(4000u, db.m_configStart);
    EXPECT_EQ(128u, db.m_vblkSize);
    ASSERT_EQ(1u, db.m_volumes.size());
    EXPECT_STREQ("Volume1", db.m_volumes[0].m_name);
    EXPECT_STREQ("gen", db.m_volumes[0].m_stateText);
    EXPECT_STREQ("E:", db.m_volumes[0].m_driveHint);
    EXPECT_EQ(2200u, db.m_volumes[0].m_size);
    ASSERT_EQ(1u, db.m_components.size());
    EXPECT_EQ(0x20u, db.m_components[0].m_parentId);
    EXPECT_EQ(3, db.m_components[0].m_componentType);
    EXPECT_STREQ("ACTIVE", db.m_components[0].m_stateText);
    ASSERT_EQ(2u, db.m_disks.size());
    EXPECT_STREQ("Disk2", db.m_disks[0].m_name); // disks go to the front
    // This list holds the partitions of both disks, in the order 0x42, 0x41, 0x43, 0x44. The last
    // one found no larger start on its disk and went to the end.
    ASSERT_EQ(4u, db.m_partitions.size());
    EXPECT_EQ(3, db.m_partitions[3].m_partitionNumber);
    EXPECT_EQ(0x44u, db.m_partitions[3].m_objectId);
    EXPECT_EQ(0x40u + 0x44, db.m_partitions[3].m_parentId);
    ASSERT_NE(nullptr, db.FindThisDisk());
    EXPECT_EQ(0x10u, db.FindThisDisk()->m_objectId);
}

// The disk record holds the identity as text here, not as 16 raw bytes. ParseGuid brings it to the
// same form as the PRIVHEAD identity, so FindThisDisk compares both kinds alike.
TEST_F(LdmTest, VersionThreeDiskIsFoundByItsIdentityText)
{
    Layout l;
    l.Add(DiskV3(0x10, "Disk1", kGuidText));
    l.Add(Partition(0x41, "Disk1-01", 7, 70, 0x10));
    Image img;
    l.WriteTo(img);
    std::vector<LdmDiskPartition> parts;
    ASSERT_TRUE(ReadLdmPartitions(img, parts));
    ASSERT_EQ(1u, parts.size());
    // 63 + 7 = 70, which here equals the sector count.
    EXPECT_EQ(70u, parts[0].m_startSector);
    EXPECT_EQ(70u, parts[0].m_sectorCount);
}

TEST_F(LdmTest, SplitRecordAssemblesTheSameInAnyOrder)
{
    std::string longName(200, 'N');
    Bytes record = Partition(0x41, longName, 5, 55, 0x10, 1);
    // A part carries 128 - 16 = 112 bytes behind its header, so two parts hold a record of up to
    // 240 bytes.
    ASSERT_GT(record.size(), 16 + 2u * (128 - 16)); // needs the third part
    // In the second order part 2 creates the group, and the record header follows only when part 0
    // arrives.
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{2, 0, 3, 1}}) {
        g_texts.clear();
        Layout l;
        l.Add(DiskV4(0x10, "Disk1", kGuid));
        l.AddSplit(record, 7, 4, order);
        // The walk must also get past an empty VBLK behind the split ones.
        l.AddEmpty();
        Image img;
        l.WriteTo(img);
        CLdmDatabase db;
        ASSERT_TRUE(db.ReadPrivHead(img) && db.ReadVmdb(img, db.m_configStart) &&
                    db.ReadVblks(img, db.m_configStart));
        ASSERT_EQ(1u, db.m_partitions.size());
        const LdmRecord& p = db.m_partitions[0];
        EXPECT_EQ(std::string(63, 'N'), p.m_name);
        EXPECT_TRUE(Reported("Truncating string 200 -> 63."));
        // These fields lie behind the truncated name. They are read correctly only because the
        // walker advances by the stored 200 bytes, not by the 63 it kept.
        EXPECT_EQ(5u, p.m_start);
        EXPECT_EQ(55u, p.m_size);
        EXPECT_EQ(0x10u, p.m_diskId);
        EXPECT_EQ(1, p.m_partitionNumber);
    }
}

TEST_F(LdmTest, IncompleteSplitRecordFails)
{
    Layout l;
    l.Add(DiskV4(0x10, "Disk1", kGuid));
    // Three parts are announced and two arrive. The map starts at 0xF8, and bits 0 and 1 make it
    // 0xFB, the value in the report below.
    l.AddSplit(Partition(0x41, std::string(100, 'N'), 5, 55, 0x10), 7, 3, {0, 1});
    Image img;
    l.WriteTo(img);
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    EXPECT_EQ(-1, Parse(img, table));
    EXPECT_TRUE(Reported("VBLK group 7 is incomplete (0xfb)."));
    // ReadDatabase adds this general text after the specific one from ReadVblks.
    EXPECT_TRUE(Reported("Failed to read the VBLKs from the database."));
}

TEST_F(LdmTest, DamagedFirstPrivHeadIsReadFromSector1856)
{
    Layout l = TwoDiskLayout();
    Image img;
    l.WriteTo(img);
    // The signature is tested before the configuration start is stored, so this copy tells nothing
    // about where the others lie.
    img.Sector(6)[0] = 'X';
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    // The configuration start is still 0, so the copy is looked for at 1856.
    EXPECT_EQ(-1, Parse(img, table));
    EXPECT_TRUE(Reported("Cannot find PRIVHEAD structure. LDM database is corrupt. Aborting."));
    // Puts a valid copy where the reader looks while the configuration start is 0. The layout has
    // its own later copies behind the configuration start, at 4000 + 1856 for example.
    Layout::WritePrivHead(img.Sector(1856), l);
    g_texts.clear();
    ASSERT_EQ(1, Parse(img, table)) << Texts();
    EXPECT_EQ(63u, table[1].m_start);
}

// One way to break the layout of TwoDiskLayout. The layout step runs before the image is written
// and the image step patches the written bytes; either may be null.
struct Damage {
    const char* name;
    std::function<void(Layout&)> layout;
    std::function<void(Image&, const Layout&)> image;
    const char* text; // expected report, or null
};

TEST_F(LdmTest, DamagedDatabasesFailCleanly)
{
    auto vblk = [](Image& img, const Layout& l, int index) {
        // The VBLKs start one sector behind the VMDB at 17, four to a sector. Index 10 is sector
        // configStart + 20, byte 256.
        return img.Sector(l.configStart + 18 + index / 4) + (index % 4) * 128;
    };
    // Limits behind some cases: size 16 is below the 24-byte header. A last sequence of 0xFFFFFFFF
    // gives an end sector of 1073741823, far past the configuration. A configuration size of 2^64
    // - 11 leaves room for a start of at most 10, and the start is 4000. A logical size of 4000 is
    // over the 4000 - 63 = 3937 sectors available.
    const Damage cases[] = {
        {"vmdb state 2", [](Layout& l) { l.vmdbState = 2; }, nullptr,
         "Database is not in a consistent state.  Aborting."},
        {"vblk size 0", [](Layout& l) { l.vblkSize = 0; }, nullptr, "Illegal VBLK size 0."},
        {"vblk size 513", nullptr, [](Image& img, const Layout& l) { PutBe(img.Sector(l.configStart + 17) + 8, 513, 4); },
         "Illegal VBLK size 513."},
        {"vblk size 16", nullptr, [](Image& img, const Layout& l) { PutBe(img.Sector(l.configStart + 17) + 8, 16, 4); },
         nullptr},
        {"records past the database", [](Layout& l) { l.lastSequence = 0xFFFFFFFF; }, nullptr,
         "VBLKs reach past the database."},
        {"configuration past 2^64", [](Layout& l) { l.configSize = ~0ULL - 10; }, nullptr, nullptr},
        {"vmdb version", nullptr, [](Image& img, const Layout& l) { img.Sector(l.configStart + 17)[21] = 11; },
         "Expected VMDB version 4.10, got 4.11. Aborting."},
        {"no vmdb", nullptr, [](Image& img, const Layout& l) { img.Sector(l.configStart + 17)[0] = 0; },
         "Cannot find the VMDB, database may be corrupt."},
        {"privhead version",
         nullptr,
         [](Image& img, const Layout& l) {
             // All three copies are patched, since one valid copy is enough to succeed. The first
             // is rejected for its version, but its configuration start is already stored, so the
             // other two are looked for behind it.
             for (ULONGLONG s : {(ULONGLONG)6, l.configStart + 1856, l.configStart + 2047})
                 img.Sector(s)[15] = 12;
         },
         "Expected PRIVHEAD version 2.11, got 2.12. Aborting."},
        {"logical disk over the configuration", [](Layout& l) { l.logicalSize = 4000; }, nullptr,
         "PRIVHEAD disk size doesn't match real disk size"},
        {"empty logical disk", [](Layout& l) { l.logicalSize = 0; }, nullptr,
         "PRIVHEAD disk size doesn't match real disk size"},
        {"privhead guid", [](Layout& l) { l.guid[9] = 'g'; }, nullptr, "PRIVHEAD contains an invalid GUID."},
        {"privhead guid dash", [](Layout& l) { l.guid[8] = '+'; }, nullptr, "PRIVHEAD contains an invalid GUID."},
        {"disk not in the database", [](Layout& l) { l.guid = "00000000-0000-0000-0000-000000000000"; }, nullptr,
         "Can't find the ID of this disk in the database."},
        {"partition length one more",
         [](Layout& l) {
             // The fields themselves are well formed: 12 + 8 + 8 gives the 28 fixed bytes of a
             // partition. Only the stored length is off by one, so the final length check has to
             // catch it.
             Fields f;
             f.Num(0x45).Text("P").Zero(12).Be(1, 8).Be(0, 8).Num(9).Num(1).Num(0x10);
             l.Add(Record(LDM_PARTITION, 0, f, 1));
         },
         nullptr, "VBLK record of type 0x33 is corrupt."},
        {"name past the record",
         [](Layout& l) {
             // The name starts at byte 27 and would end at 27 + 120 = 147, past the 128 bytes of
             // the VBLK.
             Fields f;
             f.Num(0x45).Text(std::string(120, 'x'));
             l.Add(Record(LDM_PARTITION, 0, f));
         },
         nullptr, "VBLK header is corrupt."},
        {"unknown type",
         [](Layout& l) {
             // The type is rejected in the switch, before the length is compared.
             Fields f;
             f.Num(0x45).Text("P").Zero(10);
             l.Add(Record(0x60, 0, f));
         },
         nullptr, "Unknown VBLK type 0x60."},
        {"bad vblk magic", nullptr, [&](Image& img, const Layout& l) { vblk(img, l, 2)[0] = 'W'; },
         "Expected to find a VBLK."},
        {"five parts", nullptr, [&](Image& img, const Layout& l) { vblk(img, l, 3)[15] = 5; },
         "A VBLK claims to have 5 parts."},
        {"part number past the parts",
         [](Layout& l) { l.AddSplit(Partition(0x45, "P", 1, 1, 0x10), 9, 2, {0, 1}); },
         [&](Image& img, const Layout& l) { vblk(img, l, 10)[13] = 2; }, "VBLK part 2 of 2."},
        {"part count changes in its group",
         [](Layout& l) { l.AddSplit(Partition(0x45, "P", 1, 1, 0x10), 9, 2, {0, 1}); },
         [&](Image& img, const Layout& l) { vblk(img, l, 10)[15] = 3; }, "VBLK group 9: 2 parts, then 3."},
        {"duplicate part",
         [](Layout& l) { l.AddSplit(Partition(0x45, "P", 1, 1, 0x10), 9, 2, {0, 0}); }, nullptr,
         "Duplicate VBLK, part 0."},
        {"unreadable vblk sector", nullptr, [](Image& img, const Layout& l) { img.m_sectors = l.configStart + 19; },
         "Disk read failed."},
        {"bad disk identity text",
         [](Layout& l) { l.Add(DiskV3(0x12, "Disk3", "1b77da20-c717-11d0-a5be-00a0c91db7")); }, nullptr,
         "VBLK disk identity is not a GUID."},
    };
    // Each case starts from a fresh layout and image, so no damage carries over to the next.
    for (const Damage& c : cases) {
        g_texts.clear();
        Layout l = TwoDiskLayout();
        if (c.layout)
            c.layout(l);
        Image img;
        l.WriteTo(img);
        if (c.image)
            c.image(img, l);
        LdmPartitionSlot table[LDM_TABLE_SLOTS];
        EXPECT_EQ(-1, Parse(img, table)) << c.name;
        // A failed parse must leave the table as Parse cleared it, even when valid records were
        // read before the damage.
        EXPECT_EQ(0u, table[1].m_start + table[1].m_size) << c.name;
        if (c.text) {
            EXPECT_TRUE(Reported(c.text)) << c.name << ": " << (g_texts.empty() ? "" : g_texts.back());
        }
        // Bounds the work on damaged input. The huge last sequence, for example, must be turned
        // down before the walk over its sectors begins.
        EXPECT_LT(img.m_reads, 40) << c.name;
    }
}

TEST_F(LdmTest, PartitionsPastSlot255AreIgnored)
{
    Layout l;
    l.configSize = 2048;
    l.Add(DiskV4(0x10, "Disk1", kGuid));
    // With the disk that makes 301 records, or 76 sectors at four VBLKs each, which the 2048
    // sectors set above can hold.
    for (int i = 0; i < 300; ++i)
        l.Add(Partition(0x1000 + i, "P", (ULONGLONG)i * 2, 2, 0x10));
    Image img;
    l.WriteTo(img);
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    ASSERT_EQ(1, Parse(img, table)) << Texts();
    // Slot 255 holds the partition with index 254, so it starts at 63 + 508 = 571. The 45
    // partitions behind it are dropped without an error.
    EXPECT_EQ(63u + 254 * 2, table[255].m_start);
}

TEST_F(LdmTest, DisksOfOtherSectorSizes)
{
    // Larger sectors: the first 512 bytes of each hold the database.
    class Wide : public Image {
    public:
        DWORD m_size = 4096;
        DWORD GetSectorSize() override { return m_size; }
        bool ReadSector(ULONGLONG sector, BYTE* buffer) override
        {
            // Fills the whole buffer with a pattern that isn't valid data, so the parse would fail
            // if it used bytes behind the first 512. It also needs a buffer of the full sector
            // size.
            std::memset(buffer, 0xEE, m_size);
            return m_size >= 512 && Image::ReadSector(sector, buffer);
        }
    } img;
    TwoDiskLayout().WriteTo(img);
    LdmPartitionSlot table[LDM_TABLE_SLOTS];
    EXPECT_EQ(1, Parse(img, table)) << Texts();
    // Below the 512 bytes of a database sector, so ReadUnit refuses the size before it reads
    // anything.
    img.m_size = 256;
    EXPECT_EQ(-1, Parse(img, table));
    EXPECT_TRUE(Reported("Disk read failed."));
}

TEST_F(LdmTest, ReadsThroughTheVolumeOfTheDisk)
{
    Image img;
    Layout l = TwoDiskLayout();
    l.WriteTo(img);
    TestEngine engine;
    // Large enough for the last PRIVHEAD copy at 4000 + 2047 = 6047.
    CMemoryVolume volume(&engine, 6100);
    // Sectors the sparse image doesn't hold must not keep other contents of the volume.
    std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
    for (const auto& [sector, data] : img.m_data)
        std::memcpy(&volume.m_data[(size_t)sector * 512], data.data(), 512);
    CLdmVolumeReader reader(volume, 0);
    std::vector<LdmDiskPartition> parts;
    ASSERT_TRUE(ReadLdmPartitions(reader, parts)) << Texts();
    ASSERT_EQ(3u, parts.size());
    // The second partition in start order: 63 + 1000.
    EXPECT_EQ(1063u, parts[1].m_startSector);
    // A member the volume cannot route to reads nothing.
    CLdmVolumeReader other(volume, 1);
    EXPECT_FALSE(ReadLdmPartitions(other, parts));
    // The list still held three partitions from the first read, so this also shows that a failure
    // clears it.
    EXPECT_TRUE(parts.empty());
}

TEST_F(LdmTest, ReadsThroughTheDiskOfThePartitionWalk)
{
    class Disk : public CDiskSectorReader {
    public:
        Image m_image;
        // Returns the number of sectors read and stops at the first failure. CLdmDiskReader asks
        // for one sector and takes any result but 1 as a failed read.
        DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override
        {
            DWORD done = 0;
            while (done < count && m_image.ReadSector(sector + done, (BYTE*)buffer + 512 * done))
                ++done;
            return done;
        }
        WORD GetSectorSize() const override { return 512; }
        ULONGLONG GetTotalSectors() const override { return m_image.m_sectors; }
    } disk;
    TwoDiskLayout().WriteTo(disk.m_image);
    CLdmDiskReader reader(disk);
    std::vector<LdmDiskPartition> parts;
    ASSERT_TRUE(ReadLdmPartitions(reader, parts)) << Texts();
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ(2063u, parts[2].m_startSector);
    EXPECT_EQ(900u, parts[2].m_sectorCount);
}

// Writes the fuzz target's corpus when LDM_CORPUS_DIR names a folder.
TEST_F(LdmTest, WritesFuzzCorpus)
{
    const char* dir = std::getenv("LDM_CORPUS_DIR");
    if (!dir)
        GTEST_SKIP() << "LDM_CORPUS_DIR not set";
    auto save = [&](const char* name, const Layout& l) {
        Image img;
        l.WriteTo(img);
        Bytes bytes = Compact(img);
        // Binary mode keeps Windows from changing newline bytes in the data.
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
            .write((const char*)bytes.data(), (std::streamsize)bytes.size());
    };
    save("two-disks", TwoDiskLayout());
    Layout split;
    split.Add(DiskV3(0x10, "Disk1", kGuidText));
    split.AddSplit(Partition(0x41, std::string(100, 'N'), 5, 55, 0x10, 1), 7, 4, {2, 0, 3, 1});
    save("split", split);
    // A copy of the valid split layout plus group 8, which announces three parts and gets two. The
    // input therefore passes the assembly of group 7 before it fails.
    Layout incomplete = split;
    incomplete.AddSplit(Partition(0x42, std::string(100, 'M'), 5, 55, 0x10), 8, 3, {0, 1});
    save("incomplete", incomplete);
}

} // namespace
