// The partition walk over disks made by sfdisk, mkfs.fat and mkntfs, some
// with named fields patched.
#include "core/VolumeCollector.h"

#include "core/DiskVolumeFields.h"
#include "platform/win32/StringTable.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A disk held in memory; reads past its end fall short.
class CMemoryDisk : public CDiskSectorReader {
public:
    explicit CMemoryDisk(std::string bytes, WORD sectorSize = 512) : m_bytes(std::move(bytes)), m_sectorSize(sectorSize)
    {
    }
    DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override
    {
        // Counts calls, including those that return nothing, so a test can bound the work of a
        // walk.
        ++m_reads;
        ULONGLONG total = GetTotalSectors();
        if (sector >= total)
            return 0;
        // Clips the request at the end of the disk: 4 sectors asked for at sector 6 of 8 give 2.
        DWORD n = (DWORD)std::min<ULONGLONG>(count, total - sector);
        memcpy(buffer, m_bytes.data() + sector * m_sectorSize, (size_t)n * m_sectorSize);
        return n;
    }
    WORD GetSectorSize() const override { return m_sectorSize; }
    ULONGLONG GetTotalSectors() const override { return m_bytes.size() / m_sectorSize; }
    // Gives writable access for patching fields in place; the sector is not checked, so it must
    // lie inside the disk.
    BYTE* At(ULONGLONG sector) { return (BYTE*)m_bytes.data() + sector * m_sectorSize; }
    int m_reads = 0;

private:
    std::string m_bytes;
    WORD m_sectorSize;
};

// The parts of a list entry the tests compare.
struct Listed {
    std::string name;
    ULONGLONG start;
    ULONGLONG count;
    std::string fs;
};

// Leaves out the disk's own row, so expected lists hold volumes only. Each row is expected to
// belong to drive 0, so the tests using this must walk disk number 0.
std::vector<Listed> Volumes(const VolumeCollector& c)
{
    std::vector<Listed> out;
    for (int i = 0; i < c.GetEntryCount(); ++i) {
        const CVolumeEntry& e = c.GetEntry(i);
        EXPECT_EQ(e.m_deviceName, "\\\\.\\PHYSICALDRIVE0");
        if (e.m_found)
            out.push_back({e.m_displayName, e.m_startSector, e.m_sectorCount, e.m_fsName});
    }
    return out;
}

bool operator==(const Listed& a, const Listed& b)
{
    return a.name == b.name && a.start == b.start && a.count == b.count && a.fs == b.fs;
}

// Lets a failed comparison print readable volumes; gtest finds it, like the operator above,
// because it shares Listed's namespace.
std::ostream& operator<<(std::ostream& os, const Listed& v)
{
    return os << v.name << "@" << v.start << "+" << v.count << " " << v.fs;
}

// Builds its disks with host tools in a temporary directory; a test skips itself when the tools
// are absent.
class VolumeCollectorDisk : public ::testing::Test {
protected:
    static bool HaveTools()
    {
        return RunTool("command -v sfdisk mkfs.fat mkntfs mmd >/dev/null") == 0;
    }
    // An empty string means the script failed, which callers assert against before using the
    // bytes.
    std::string MakeDisk()
    {
        std::string script = std::string(CORVESSA_SOURCE_DIR) + "/tools/fsprobe/make-parts-disk.sh";
        if (RunTool("sh '" + script + "' '" + m_dir.Path() + "' >/dev/null 2>&1") != 0)
            return "";
        return ReadHostFile(m_dir.File("disk.img"));
    }
    TempDir m_dir;
};

// Logical starts are the record's sector plus the entry's relative start: 10240 + 2048, 16384 +
// 2048 and 22528 + 2048. "Linux" uses up number 2, so the next unnamed partition is 3.
const std::vector<Listed> kDiskVolumes = {
    {"Partition 1", 2048, 8192, "FAT16"},    // primary
    {"Linux", 12288, 4096, ""},              // first extended record
    {"Partition 3", 18432, 4096, "NTFS"},    // second record, start from its own sector
    {"Partition 4", 24576, 69632, "FAT32"},  // third record
    {"Partition 5", 210944, 8192, "FAT12"},  // primary after the extended partition
};

TEST_F(VolumeCollectorDisk, PrimaryAndLogicalPartitionsInTableOrder)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    std::string bytes = MakeDisk();
    ASSERT_FALSE(bytes.empty());
    CMemoryDisk disk(bytes);
    VolumeCollector c;
    // The scan reports false but has already added the disk's row, which makes six entries with
    // the five volumes.
    EXPECT_TRUE(c.ScanLdmDisk(0, &disk) == false); // no dynamic-disk database here
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    ASSERT_EQ(c.GetEntryCount(), 6);
    EXPECT_EQ(c.GetEntry(0).m_found, 0);
    EXPECT_EQ(c.GetEntry(0).m_sectorCount, disk.GetTotalSectors());
    EXPECT_EQ(Volumes(c), kDiskVolumes);
    // Walking it again adds nothing.
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    // The disk's row matches in device, kind, start and length, so AddVolume takes it as known and
    // adds nothing.
    c.ScanLdmDisk(0, &disk);
    EXPECT_EQ(c.GetEntryCount(), 6);
}

TEST_F(VolumeCollectorDisk, LoopingExtendedChainsEnd)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    std::string bytes = MakeDisk();
    ASSERT_FALSE(bytes.empty());
    // The link of each record is its second entry; links are relative to
    // the extended partition at 10240.
    struct Case {
        const char* what;
        ULONGLONG record;  // whose link is patched
        DWORD link;        // new relative start
        size_t listed;     // volumes found
    } cases[] = {
        {"third record links to the second", 22528, 16384 - 10240, 5},
        {"third record links to itself", 22528, 22528 - 10240, 5},
        {"second record links back to the outermost (start 0)", 16384, 0, 4},
    };
    for (const Case& k : cases) {
        CMemoryDisk disk(bytes);
        // The last record has no link yet: its second entry becomes one.
        BYTE* link = disk.At(k.record) + 446 + 16;
        link[4] = 0x05;
        PutLe32(link + 8, k.link);
        // The length must not be 0, or the walk would pass the slot over as unused before looking
        // at the link.
        PutLe32(link + 12, 6144);
        VolumeCollector c;
        ASSERT_TRUE(c.WalkDisk(0, &disk)) << k.what;
        EXPECT_EQ(Volumes(c).size(), k.listed) << k.what;
        // An ending walk needs about nine reads: sector 0, three extended records and one
        // boot-sector test for each of five volumes. The bound leaves room above that while still
        // catching a loop.
        EXPECT_LT(disk.m_reads, 40) << k.what;
    }
}

// The counter counts every partition; names come from the type byte.
TEST_F(VolumeCollectorDisk, TypeNamesAndCounter)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk missing";
    std::string img = m_dir.File("names.img");
    // Types a5 and 83 have names of their own; c and da do not and show their place in the count,
    // 2 and 4.
    ASSERT_EQ(RunTool("truncate -s 8M '" + img + "' && printf 'label: dos\\n2048,2048,a5\\n4096,2048,c\\n"
                      "6144,2048,83\\n8192,2048,da\\n' | sfdisk -q '" + img + "' >/dev/null 2>&1"),
              0);
    CMemoryDisk disk(ReadHostFile(img));
    VolumeCollector c;
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    std::vector<Listed> want = {{"FreeBSD", 2048, 2048, ""},
                                {"Partition 2", 4096, 2048, ""},
                                {"Linux", 6144, 2048, ""},
                                {"Partition 4", 8192, 2048, ""}};
    EXPECT_EQ(Volumes(c), want);
}

TEST_F(VolumeCollectorDisk, BootSectorAtSectorZeroIsOneVolume)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat missing";
    std::string img = m_dir.File("fat.img");
    // 5000 blocks of 1024 bytes are 10000 sectors of 512, which fits the 16-bit total at offset 19
    // that the test reads below.
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 1 '" + img + "' 5000 >/dev/null 2>&1"), 0);
    CMemoryDisk disk(ReadHostFile(img));
    // A label of spaces only reads "No Label".
    memset(disk.At(0) + 43, ' ', 11);
    CPartitionEntry boot;
    ASSERT_TRUE(ParseBootSector(disk.At(0), boot));
    EXPECT_STREQ(boot.m_label, "No Label");
    EXPECT_STREQ(boot.m_fsName, "FAT16");
    WORD total = GetLe16(disk.At(0) + 19);
    EXPECT_EQ(boot.m_sectorCount, total);
    VolumeCollector c;
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    // The volume starts at 0 and spans the boot sector's own count; the table area of the same
    // sector yields no further entries.
    std::vector<Listed> want = {{"Partition 1", 0, total, "FAT16"}};
    EXPECT_EQ(Volumes(c), want);
}

// Two NTFS volumes of 1,000 sectors in a type-0x42 partition at 63: the
// second follows the first's backup boot sector.
TEST_F(VolumeCollectorDisk, TypeRunOfNtfsVolumes)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk or mkntfs missing";
    std::string img = m_dir.File("run.img");
    std::string part = m_dir.File("ntfs.part");
    ASSERT_EQ(RunTool("truncate -s 4M '" + img + "' && printf 'label: dos\\n63,4000,42\\n' | sfdisk -q '" + img +
                      "' >/dev/null 2>&1 && truncate -s 2M '" + part + "' && mkntfs -q -F -p 63 '" + part +
                      "' >/dev/null 2>&1"),
              0);
    std::string ntfs = ReadHostFile(part).substr(0, 512);
    ASSERT_EQ(ntfs.size(), 512u);
    // Offset 40 is the NTFS sector count; setting it to 1000 fixes where the walk looks for the
    // second volume.
    PutLe64((BYTE*)ntfs.data() + 40, 1000);
    std::string bytes = ReadHostFile(img);
    bytes.replace(63 * 512, 512, ntfs);
    // 63 + 1000 + 1 = 1064. After this volume the walk looks at 2065, finds zeros without a
    // signature and stops.
    bytes.replace(1064 * 512, 512, ntfs);
    CMemoryDisk disk(bytes);
    VolumeCollector c;
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    // Type 0x42 has no name of its own, so both volumes are numbered.
    std::vector<Listed> want = {{"Partition 1", 63, 1000, "NTFS"}, {"Partition 2", 1064, 1000, "NTFS"}};
    EXPECT_EQ(Volumes(c), want);
}

// A collector that takes nothing: the walks go on regardless, the disk
// scan stops.
class CRefusingCollector : public VolumeCollector {
public:
    int AddVolume(int, const char*, const char*, int, ULONGLONG, ULONGLONG, int, BYTE partitionType) override
    {
        // Records the type byte, which the default AddVolume ignores, so the test can see what the
        // walk passes on.
        types.push_back(partitionType);
        return 0;
    }
    std::vector<BYTE> types;
};

TEST_F(VolumeCollectorDisk, RefusedVolumesDoNotStopTheWalk)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    std::string bytes = MakeDisk();
    ASSERT_FALSE(bytes.empty());
    CMemoryDisk disk(bytes);
    CRefusingCollector c;
    // The refused disk row ends the scan before the dynamic-disk database is read.
    EXPECT_FALSE(c.ScanLdmDisk(0, &disk));
    ASSERT_TRUE(c.WalkDisk(0, &disk));
    // The leading 0 comes from the disk row of the scan; the rest are the type bytes of the five
    // partitions in walk order.
    std::vector<BYTE> want = {0, 0x06, 0x83, 0x07, 0x0B, 0x01};
    EXPECT_EQ(c.types, want);
}

TEST(VolumeCollector, DamagedSectorZero)
{
    struct Case {
        const char* what;
        size_t size;
        bool readable;
    } cases[] = {{"empty disk", 0, false}, {"no signature", 4096, true}};
    // An empty disk has no sector 0, so the walk fails. 4096 zero bytes can be read but carry no
    // signature, so the walk succeeds and lists nothing.
    for (const Case& k : cases) {
        CMemoryDisk disk(std::string(k.size, '\0'));
        VolumeCollector c;
        EXPECT_EQ(c.WalkDisk(0, &disk), k.readable) << k.what;
        EXPECT_EQ(c.GetEntryCount(), 0) << k.what;
    }
}
}

namespace {
// Keeps a copy of each row and answers with its position, as the list interface asks.
class CRecordingList : public IVolumeListControl {
public:
    int AppendRow(const VolumeRow& row) override
    {
        rows.push_back(row);
        return (int)rows.size() - 1;
    }
    std::vector<VolumeRow> rows;
};
}

TEST_F(VolumeCollectorDisk, RowsShowTheDiskAndItsVolumes)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    std::string bytes = MakeDisk();
    ASSERT_FALSE(bytes.empty());
    CMemoryDisk disk(bytes);
    static const StringTableEntry strings[] = {{51294, "\xCA\xB0\xC4\xDE\xC3\xDE\xA8\xBD\xB8 %d"}};
    // The table must be registered before the scan, which loads the disk's name from it.
    RegisterStringTable(strings, 1);
    CRecordingList list;
    VolumeCollector c;
    c.SetListControl(&list);
    c.ScanLdmDisk(0, &disk);
    c.WalkDisk(0, &disk);
    ASSERT_EQ(list.rows.size(), 6u);
    const VolumeRow& d = list.rows[0];
    EXPECT_EQ(d.text, "\xCA\xB0\xC4\xDE\xC3\xDE\xA8\xBD\xB8 1"); // ﾊｰﾄﾞﾃﾞｨｽｸ 1 in code page 932
    EXPECT_EQ(d.indent, 0);
    EXPECT_EQ(d.image, 1);
    EXPECT_EQ(d.start, "");
    EXPECT_EQ(d.length, "120.0MB");
    // The rows hold their own copies of the text, so the table, whose entries the test owns, can
    // go now.
    UnregisterStringTable(strings);
    const VolumeRow& p = list.rows[1];
    EXPECT_EQ(p.text, "Partition 1");
    EXPECT_EQ(p.indent, 1);
    EXPECT_EQ(p.fsName, "FAT16");
    // Sizes are sectors times 512: 2048 sectors are 1,048,576 bytes, shown as 1.0MB, and 8192
    // sectors are 4.0MB.
    EXPECT_EQ(p.start, "1.0MB");
    EXPECT_EQ(p.length, "4.0MB");
    // The flagged form hands back the row of a fixed disk only.
    int row = -1;
    CVolumeEntry removable = c.GetEntry(1);
    // Drive type 2 maps to image 0 and is not the fixed type 3, so the row is appended but the
    // index stays -1.
    removable.m_driveType = 2;
    c.InsertRow(&list, removable, true, &row);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(list.rows.back().image, 0);
    c.InsertRow(&list, c.GetEntry(1), true, &row);
    // Six rows came from the disk and the removable one took index 6, so this one is 7.
    EXPECT_EQ(row, 7);
}

TEST(VolumeCollector, ListHoldsAtMost512Volumes)
{
    VolumeCollector c;
    for (int i = 0; i < VOLUME_LIST_CAPACITY; ++i)
        ASSERT_EQ(c.AddVolume(0, "\\\\.\\PHYSICALDRIVE0", "x", 2, (ULONGLONG)i, 1, 3, 0), 1);
    // Start 1000 is not in the list, so only the capacity can refuse it.
    EXPECT_EQ(c.AddVolume(0, "\\\\.\\PHYSICALDRIVE0", "x", 2, 1000, 1, 3, 0), 0);
    EXPECT_EQ(c.GetEntryCount(), VOLUME_LIST_CAPACITY);
    // A found volume without a reader is listed unrecognised.
    VolumeCollector d;
    // With no reader set, the file-system test returns false before any read, yet the volume is
    // kept.
    EXPECT_EQ(d.AddVolume(1, "\\\\.\\PHYSICALDRIVE1", "y", 2, 5, 9, 3, 7), 1);
    EXPECT_EQ(d.GetEntry(0).m_recognised, 0);
    EXPECT_TRUE(d.IsKnown("\\\\.\\PHYSICALDRIVE1", 2, 5, 9));
    // A different length or a different device is enough to make it another volume.
    EXPECT_FALSE(d.IsKnown("\\\\.\\PHYSICALDRIVE1", 2, 5, 8));
    EXPECT_FALSE(d.IsKnown("\\\\.\\PHYSICALDRIVE0", 2, 5, 9));
}

// Sectors larger than the walk's and the boot test's buffers are read whole.
TEST_F(VolumeCollectorDisk, LargeSectors)
{
    if (!HaveTools())
        GTEST_SKIP() << "sfdisk, mkfs.fat, mkntfs or mtools missing";
    std::string part = m_dir.File("ntfs.part");
    ASSERT_EQ(RunTool("truncate -s 2M '" + part + "' && mkntfs -q -F '" + part + "' >/dev/null 2>&1"), 0);
    std::string boot = ReadHostFile(part).substr(0, 512);
    ASSERT_EQ(boot.size(), 512u);
    // 4096 equals the walk's smallest buffer, while 16384 exceeds both that and the 8192 bytes of
    // the boot test, so both buffers must grow.
    for (WORD sectorSize : {4096, 16384}) {
        std::string bytes(64 * (size_t)sectorSize, '\0');
        // The boot sector's fields stay at the same byte offsets, with the signature at 510,
        // whatever the sector size.
        bytes.replace(0, 512, boot);
        // The count is in the disk's own sectors: 60 of the 64 present.
        PutLe64((BYTE*)bytes.data() + 40, 60);
        CMemoryDisk disk(bytes, sectorSize);
        VolumeCollector c;
        ASSERT_TRUE(c.WalkDisk(0, &disk)) << sectorSize;
        std::vector<Listed> want = {{"Partition 1", 0, 60, "NTFS"}};
        EXPECT_EQ(Volumes(c), want) << sectorSize;
    }
}
