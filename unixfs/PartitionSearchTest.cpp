// The lost-partition search: where it looks, which boot sectors it takes,
// the steps and the stop flag over a memory disk holding boot sectors made by
// mkfs.fat and mkntfs; and fsprobe findparts over a disk made with sfdisk
// whose partition table was zeroed, against mmls before the zeroing and
// TestDisk's scripted search.
#include "unixfs/PartitionSearch.h"

#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "core/PartitionList.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <tuple>
#include <vector>

using unixtest::Capture;
using unixtest::MmlsPartitions;
using unixtest::Split;

namespace {

std::vector<BYTE> ReadBytes(const std::string& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(count);
    in.read((char*)bytes.data(), (std::streamsize)count);
    bytes.resize((size_t)in.gcount());
    return bytes;
}

// Boot sectors made by the real tools: FAT16 of 16,000 sectors, FAT32 of
// 140,000, NTFS of 40,000 (its count field says 39,999).
struct BootSectors {
    std::vector<BYTE> fat16, fat32, ntfs;
};

const BootSectors* MakeBootSectors()
{
    static BootSectors* made = nullptr;
    static bool tried = false;
    if (tried)
        return made;
    tried = true;
    static TempDir dir;
    if (RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 1 -n SIXTEEN f16.img 8000 >/dev/null && mkfs.fat -C -F 32 "
                "-n THIRTYTWO f32.img 70000 >/dev/null && truncate -s 20480000 n.img && mkntfs -q -Q -F -p 0 -H 255 "
                "-S 63 n.img >/dev/null 2>&1") != 0)
        return nullptr;
    made = new BootSectors{ReadBytes(dir.File("f16.img"), 512), ReadBytes(dir.File("f32.img"), 512),
                           ReadBytes(dir.File("n.img"), 512)};
    return made;
}

// A zeroed disk of `sectors` with the given geometry.
struct Disk {
    TestEngine engine;
    CMemoryVolume volume;
    Disk(ULONGLONG sectors, WORD heads, WORD track) : volume(&engine, sectors)
    {
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        volume.m_heads = heads;
        volume.m_sectorsPerTrack = track;
    }
    void Put(ULONGLONG s, const std::vector<BYTE>& sector) { memcpy(&volume.m_data[s * 512], sector.data(), 512); }
};

std::vector<ULONGLONG> Starts(const CPartitionList& list)
{
    std::vector<ULONGLONG> starts;
    for (int i = 0; i < list.GetCount(); ++i)
        starts.push_back(list.GetAt(i).m_startSector);
    return starts;
}

class RecordingSteps : public IPartitionSearchSteps {
public:
    explicit RecordingSteps(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool AfterCylinder(int percent) override
    {
        m_percents.push_back(percent);
        return (int)m_percents.size() == m_stopAfter;
    }
    int m_stopAfter;
    std::vector<int> m_percents;
};

TEST(PartitionSearch, LooksAtEachCylinderStartAndTheTrackAfterIt)
{
    const BootSectors* boot = MakeBootSectors();
    if (!boot)
        GTEST_SKIP() << "mkfs.fat or mkntfs missing";
    struct Case {
        WORD heads, track;
        std::vector<ULONGLONG> placed, found;
    } cases[] = {
        // 4 heads of 16 sectors: cylinders of 64; boot sectors one off are not looked at.
        {4, 16, {0, 15, 16, 17, 63, 64, 80, 81, 100, 128, 144, 191}, {0, 16, 64, 80, 128, 144}},
        // The disk of 255 heads and 63 sectors: 0, 63, 16,065, 16,128, ...
        {255, 63, {0, 62, 63, 64, 16064, 16065, 16128, 16129, 32130, 32193, 32194}, {0, 63, 16065, 16128, 32130, 32193}},
        // Without a geometry only the start is examined.
        {0, 0, {0, 16, 64}, {0}},
        {4, 0, {0, 16, 64}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heads << " x " << c.track);
        Disk disk(40000, c.heads, c.track);
        for (ULONGLONG s : c.placed)
            disk.Put(s, boot->fat16);
        CPartitionList list;
        RecordingSteps steps;
        EXPECT_EQ(SearchDrivePartitions(disk.volume, list, &steps), (int)c.found.size());
        EXPECT_EQ(Starts(list), c.found);
        for (int i = 0; i < list.GetCount(); ++i) {
            EXPECT_EQ(list.GetAt(i).m_fsCode, FS_FAT);
            EXPECT_EQ(list.GetAt(i).m_sectorCount, 16000u);
            EXPECT_STREQ(list.GetAt(i).m_label, "SIXTEEN");
        }
        // Once per cylinder, at s x 100 / total; a second search adds nothing.
        ULONGLONG step = (ULONGLONG)c.heads * c.track;
        size_t cylinders = step ? (size_t)((40000 + step - 1) / step) : 1;
        ASSERT_EQ(steps.m_percents.size(), cylinders);
        for (size_t i = 0; i < cylinders; ++i)
            EXPECT_EQ(steps.m_percents[i], (int)(i * step * 100 / 40000)) << i;
        EXPECT_EQ(SearchDrivePartitions(disk.volume, list, nullptr), 0);
        EXPECT_EQ(Starts(list), c.found);
    }
}

TEST(PartitionSearch, TakesFatAndNtfsBootSectorsWithSoundGeometryOnly)
{
    const BootSectors* boot = MakeBootSectors();
    if (!boot)
        GTEST_SKIP() << "mkfs.fat or mkntfs missing";
    struct Case {
        const char* what;
        const std::vector<BYTE>* sector;
        std::function<void(std::vector<BYTE>&)> patch;
        bool taken;
        WORD fsCode;
        ULONGLONG count;
    } cases[] = {
        {"FAT16", &boot->fat16, nullptr, true, FS_FAT, 16000},
        {"FAT32", &boot->fat32, nullptr, true, FS_FAT32, 140000},
        // The backup boot sector at the partition's end counts too.
        {"NTFS", &boot->ntfs, nullptr, true, FS_NTFS, 40000},
        {"no signature", &boot->fat16, [](std::vector<BYTE>& b) { b[510] = 0; }, false, 0, 0},
        {"sectors of 1,024 bytes on a disk of 512", &boot->fat16, [](std::vector<BYTE>& b) { PutLe16(&b[11], 1024); },
         false, 0, 0},
        {"sector size 0", &boot->fat32, [](std::vector<BYTE>& b) { PutLe16(&b[11], 0); }, false, 0, 0},
        {"3 sectors a cluster", &boot->fat16, [](std::vector<BYTE>& b) { b[13] = 3; }, false, 0, 0},
        {"no cluster size", &boot->ntfs, [](std::vector<BYTE>& b) { b[13] = 0; }, false, 0, 0},
        {"no FAT", &boot->fat16, [](std::vector<BYTE>& b) { b[16] = 0; }, false, 0, 0},
        {"no reserved sector", &boot->fat32, [](std::vector<BYTE>& b) { PutLe16(&b[14], 0); }, false, 0, 0},
        {"no sectors", &boot->fat16, [](std::vector<BYTE>& b) { PutLe16(&b[19], 0); PutLe32(&b[32], 0); }, false, 0, 0},
        {"NTFS of no sectors", &boot->ntfs, [](std::vector<BYTE>& b) { PutLe64(&b[40], 0); }, false, 0, 0},
        {"NTFS of 2^64 - 1 sectors", &boot->ntfs, [](std::vector<BYTE>& b) { PutLe64(&b[40], ~0ull); }, false, 0, 0},
        {"NTFS beyond 2^32 sectors", &boot->ntfs, [](std::vector<BYTE>& b) { PutLe64(&b[40], 0x123456789ull); }, true,
         FS_NTFS, 0x12345678Aull},
        {"an ISO 9660 descriptor", &boot->fat16, [](std::vector<BYTE>& b) { memcpy(&b[1], "CD001", 5); }, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> sector = *c.sector;
        ASSERT_EQ(sector.size(), 512u);
        if (c.patch)
            c.patch(sector);
        Disk disk(2000, 4, 16);
        disk.Put(80, sector);
        CPartitionList list;
        SearchDrivePartitions(disk.volume, list, nullptr);
        ASSERT_EQ(list.GetCount(), c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(list.GetAt(0).m_startSector, 80u);
            EXPECT_EQ(list.GetAt(0).m_fsCode, c.fsCode);
            EXPECT_EQ(list.GetAt(0).m_sectorCount, c.count);
        }
    }
}

TEST(PartitionSearch, StopFlagKeepsWhatWasFoundAndUnreadableSectorsArePassedOver)
{
    const BootSectors* boot = MakeBootSectors();
    if (!boot)
        GTEST_SKIP() << "mkfs.fat or mkntfs missing";
    Disk disk(1000, 4, 16);
    for (ULONGLONG s : {16, 64, 144, 192, 256})
        disk.Put(s, boot->fat32);
    // The stop after the third cylinder: what the first three held stays.
    CPartitionList list;
    RecordingSteps stop(3);
    SearchDrivePartitions(disk.volume, list, &stop);
    EXPECT_EQ(stop.m_percents.size(), 3u);
    EXPECT_EQ(Starts(list), (std::vector<ULONGLONG>{16, 64, 144}));
    // A second search starts from the list it is given: the rest is added.
    EXPECT_EQ(SearchDrivePartitions(disk.volume, list, nullptr), 2);
    EXPECT_EQ(Starts(list), (std::vector<ULONGLONG>{16, 64, 144, 192, 256}));

    // A sector that cannot be read is zero-filled by the volume (skip all)
    // and passed over; the walk goes on.
    Disk bad(1000, 4, 16);
    for (ULONGLONG s : {16, 64, 144})
        bad.Put(s, boot->fat16);
    bad.volume.m_bad[64] = -1;
    CPartitionList found;
    SearchDrivePartitions(bad.volume, found, nullptr);
    EXPECT_EQ(Starts(found), (std::vector<ULONGLONG>{16, 144}));
}

// The volumes TestDisk's search reports in its log: CHS start (255 heads, 63
// sectors), CHS end, size in sectors, [label]; FAT and NTFS only.
std::set<std::pair<ULONGLONG, ULONGLONG>> TestDiskFinds(const std::string& log)
{
    std::set<std::pair<ULONGLONG, ULONGLONG>> parts;
    std::regex row(R"(^     (FAT\S*( <32M| LBA)?|HPFS - NTFS)\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s+\[.*\])?$)");
    std::stringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row))
            parts.insert({(std::stoull(m[3]) * 255 + std::stoull(m[4])) * 63 + std::stoull(m[5]) - 1, std::stoull(m[6])});
    return parts;
}

TEST(PartitionSearch, FindpartsFindsWhatMmlsListedAndTestDiskFinds)
{
    if (Capture("for t in sfdisk mkfs.fat mcopy mkntfs ntfscp mmls testdisk; do command -v $t >/dev/null || echo $t; "
                "done") != "")
        GTEST_SKIP() << "sfdisk, mtools, ntfs-3g, sleuthkit or testdisk missing";
    TempDir dir;
    ASSERT_EQ(RunTool("sh '" CORVESSA_SOURCE_DIR "/tools/fsprobe/make-lost-disk.sh' '" + dir.Path() + "'"), 0);
    std::set<std::pair<ULONGLONG, ULONGLONG>> before = MmlsPartitions(ReadHostFile(dir.File("mmls.txt")));
    ASSERT_EQ(before.size(), 4u);
    // After the zeroing mmls sees nothing; the search finds them all.
    EXPECT_TRUE(MmlsPartitions(Capture("mmls '" + dir.File("lost.img") + "' 2>/dev/null")).empty());
    std::set<std::pair<ULONGLONG, ULONGLONG>> found;
    std::map<ULONGLONG, std::string> codes;
    for (const std::string& line : Split(Capture(unixtest::kFsprobe + " findparts '" + dir.File("lost.img") + "'"), '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(f.size(), 4u) << line;
        found.insert({std::stoull(f[0]), std::stoull(f[1])});
        codes[std::stoull(f[0])] = f[2] + " " + f[3];
    }
    EXPECT_EQ(found, before);
    // NTFS by the name in its $Volume record, as FAT by its boot sector's.
    EXPECT_EQ(codes, (std::map<ULONGLONG, std::string>{{63, "1 PFAT16"}, {48195, "2 PFAT32"}, {208908, "3 LNTFS"},
                                                        {257040, "1 LFAT16"}}));
    // The sector-by-sector search offers these four and nothing else: no
    // backup boot sector, MFT mirror or NTFS layout over a FAT volume.
    std::vector<std::string> offered;
    for (const std::string& line : Split(Capture(unixtest::kFsprobe + " lostpart '" + dir.File("lost.img") + "'"), '\n'))
        if (line.compare(0, 4, "end\t") != 0)
            offered.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    EXPECT_EQ(offered, (std::vector<std::string>{"boot:FAT16\t63", "boot:FAT32\t48195", "boot:NTFS\t208908",
                                                 "boot:FAT16\t257040"}));

    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && testdisk /log /cmd lost.img partition_i386,analyse,search "
                      ">/dev/null 2>&1"),
              0);
    std::set<std::pair<ULONGLONG, ULONGLONG>> testdisk = TestDiskFinds(ReadHostFile(dir.File("testdisk.log")));
    EXPECT_FALSE(testdisk.empty());
    for (const auto& part : testdisk)
        EXPECT_EQ(found.count(part), 1u) << "TestDisk found " << part.first << " + " << part.second;
}

} // namespace
