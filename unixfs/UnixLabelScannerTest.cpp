// The disk-label search: fsprobe labels against mmls and TestDisk on disks
// made by sfdisk, fdisk and makefs; the foreign labels that no Debian tool
// writes over project-written structures (testsupport/ForeignImages.h) on a
// memory disk; damaged partition tables.
#include "unixfs/UnixLabelScanner.h"

#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "core/PartitionList.h"
#include "testsupport/ForeignImages.h"
#include "unixfs/UnixTestSupport.h"
#include "unixfs/UnixVolume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <vector>

using unixtest::Capture;
using unixtest::MmlsPartitions;
using unixtest::Split;

namespace {

using Extents = std::set<std::pair<ULONGLONG, ULONGLONG>>;

struct Listed {
    ULONGLONG start, count;
    int code, type;
    std::string label, name;
    int lv;
    bool operator==(const Listed& o) const
    {
        return std::tie(start, count, code, type, label, name, lv) ==
               std::tie(o.start, o.count, o.code, o.type, o.label, o.name, o.lv);
    }
};

std::ostream& operator<<(std::ostream& os, const Listed& l)
{
    return os << l.start << "+" << l.count << " code " << l.code << " type " << l.type << " [" << l.label << "] "
              << l.name << " lv " << l.lv;
}

std::vector<Listed> FsprobeLabels(const std::string& image, bool walk)
{
    std::vector<Listed> out;
    for (const std::string& line :
         Split(Capture(unixtest::kFsprobe + " labels " + unixtest::Quote(image) + (walk ? " -w" : "") + " 2>/dev/null"),
               '\n')) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 7)
            continue;
        out.push_back({std::stoull(f[0]), std::stoull(f[1]), std::stoi(f[2]), std::stoi(f[3]), f[4], f[5], std::stoi(f[6])});
    }
    return out;
}

Extents ExtentsOf(const std::vector<Listed>& listed)
{
    Extents e;
    for (const Listed& l : listed)
        e.insert({l.start, l.count});
    return e;
}

// TestDisk's rows: CHS start (255 heads, 63 sectors), CHS end, size; rows
// whose detail line names a backup superblock are left out.
Extents TestDiskRows(const std::string& text, const std::regex& keep)
{
    Extents parts;
    std::regex row(R"(^\s*(?:\d+ [PL] )?\s*(\S.*?)\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s+\[.*\])?$)");
    std::vector<std::string> lines = Split(text, '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, row) || !std::regex_search(m[1].str(), keep))
            continue;
        if (i + 1 < lines.size() && lines[i + 1].find("Backup_SB") != std::string::npos)
            continue;
        parts.insert({(std::stoull(m[2]) * 255 + std::stoull(m[3])) * 63 + std::stoull(m[4]) - 1, std::stoull(m[5])});
    }
    return parts;
}

// The label disks, made once a test program and removed when it ends.
struct LabelDisks {
    static const LabelDisks& Get()
    {
        static const LabelDisks disks;
        return disks;
    }
    TempDir dir;
    bool made = false;
    std::string why; // when not made
    std::map<std::string, std::string> sha1;

private:
    LabelDisks()
    {
        const std::string missing = Capture("for t in sfdisk fdisk makefs mkfs.fat mkntfs mke2fs mmls testdisk; do "
                                            "command -v $t >/dev/null || printf '%s ' $t; done");
        if (!missing.empty()) {
            why = "missing: " + missing;
            return;
        }
        made = RunTool("sh '" CORVESSA_SOURCE_DIR "/tools/fsprobe/make-label-disks.sh' '" + dir.Path() +
                       "' >/dev/null 2>&1") == 0;
        if (!made)
            why = "the label disks could not be made (make-label-disks.sh failed)";
        for (const char* name : {"mbr", "sun", "bsd", "obsd", "aligned", "wiped"})
            sha1[name] = unixtest::Sha1(dir.File(std::string(name) + ".img"));
    }
};

void ExpectUnchanged(const LabelDisks& disks)
{
    for (const auto& [name, sha1] : disks.sha1)
        EXPECT_EQ(unixtest::Sha1(disks.dir.File(name + ".img")), sha1) << name;
}

TEST(LabelSearch, MbrDiskListsWhatMmlsAndTestDiskList)
{
    const LabelDisks& disks = LabelDisks::Get();
    if (!disks.made)
        GTEST_SKIP() << disks.why;
    const std::string image = disks.dir.File("mbr.img");
    // mmls lists the dynamic partition as one; the search the volumes in it:
    // FAT16 at its start, NTFS after it, FAT12 one sector after NTFS's count.
    Extents mmls = MmlsPartitions(ReadHostFile(disks.dir.File("mmls-dos.txt")), "Extended");
    ASSERT_EQ(mmls.erase({131072, 65536}), 1u);
    Extents expected = mmls;
    expected.insert({{131072, 16384}, {147456, 20000}, {167456, 8192}});
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "whole walk" : "first sectors");
        std::vector<Listed> listed = FsprobeLabels(image, walk);
        EXPECT_EQ(ExtentsOf(listed), expected);
        std::map<unsigned long long, std::string> names;
        for (const Listed& l : listed)
            names[l.start] = l.name + " " + l.label;
        EXPECT_EQ(names, (std::map<unsigned long long, std::string>{{2048, "FAT16 PFAT16"},
                                                                    {43008, "FAT16 LFAT16"},
                                                                    {63488, "NTFS LNTFS"},
                                                                    {131072, "FAT16 DYNFAT"},
                                                                    {147456, "NTFS DYNNTFS"},
                                                                    {167456, "FAT12 DYNTAIL"},
                                                                    {202752, "ext2 LINUX"}}));
    }
    // TestDisk lists the primary and logical file systems the same way.
    Extents testdisk = TestDiskRows(Capture("testdisk /list " + unixtest::Quote(image) + " 2>/dev/null"),
                                    std::regex("FAT|NTFS|Linux"));
    EXPECT_EQ(testdisk, (Extents{{2048, 32768}, {43008, 16384}, {63488, 40960}, {202752, 59392}}));
    for (const auto& part : testdisk)
        EXPECT_EQ(expected.count(part), 1u) << part.first;
    ExpectUnchanged(disks);
}

TEST(LabelSearch, SunAndBsdLabelsListWhatMmlsLists)
{
    const LabelDisks& disks = LabelDisks::Get();
    if (!disks.made)
        GTEST_SKIP() << disks.why;
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "whole walk" : "first sectors");
        // Sun: big-endian UFS in both slices, named by their mount points;
        // slice 1, never mounted, by its file system.
        EXPECT_EQ(FsprobeLabels(disks.dir.File("sun.img"), walk),
                  (std::vector<Listed>{{0, 32130, 7, 0, "/usr", "UNIX", 0}, {32130, 64260, 7, 0, "UFS", "UNIX", 0}}));
        EXPECT_EQ(ExtentsOf(FsprobeLabels(disks.dir.File("sun.img"), walk)),
                  MmlsPartitions(ReadHostFile(disks.dir.File("mmls-sun.txt")), ""));
        // BSD in 0xA5: slices a and b; slice j (the tenth) only in 0xA6.
        Extents bsd = MmlsPartitions(ReadHostFile(disks.dir.File("mmls-bsd.txt")), "Unused");
        ASSERT_EQ(bsd, (Extents{{4096, 32769}, {40960, 32769}, {75776, 6145}}));
        EXPECT_EQ(ExtentsOf(FsprobeLabels(disks.dir.File("obsd.img"), walk)), bsd);
        bsd.erase({75776, 6145});
        std::vector<Listed> freebsd = FsprobeLabels(disks.dir.File("bsd.img"), walk);
        EXPECT_EQ(ExtentsOf(freebsd), bsd);
        ASSERT_EQ(freebsd.size(), 2u);
        EXPECT_EQ(freebsd[0], (Listed{4096, 32769, 7, 0, "/", "BSD", 0}));
        EXPECT_EQ(freebsd[1], (Listed{40960, 32769, 7, 0, "UFS", "BSD", 0}));
    }
    // TestDisk lists the BSD slice as one FreeBSD partition.
    EXPECT_EQ(TestDiskRows(Capture("testdisk /list " + unixtest::Quote(disks.dir.File("bsd.img")) + " 2>/dev/null"),
                           std::regex("BSD")),
              (Extents{{2048, 81920}}));
    ExpectUnchanged(disks);
}

// DISK@N numbers the slices of a Sun or BSD label as fsprobe labels lists
// them; a start that holds nothing is reported under the image's name.
TEST(LabelSearch, LabelSlicesOpenByNumber)
{
    const LabelDisks& disks = LabelDisks::Get();
    if (!disks.made)
        GTEST_SKIP() << disks.why;
    const std::string fsprobe = unixtest::kFsprobe;
    for (const char* name : {"sun", "bsd"}) {
        SCOPED_TRACE(name);
        std::string image = unixtest::Quote(disks.dir.File(std::string(name) + ".img"));
        std::vector<Listed> labels = FsprobeLabels(disks.dir.File(std::string(name) + ".img"), false);
        ASSERT_EQ(labels.size(), 2u);
        for (size_t n = 1; n <= labels.size(); ++n) {
            std::string ls = Capture(fsprobe + " ls " + image + "@" + std::to_string(n));
            EXPECT_EQ(ls, Capture(fsprobe + " ls " + image + "@s" + std::to_string(labels[n - 1].start)));
            EXPECT_NE(ls.find("\ta.txt\n"), std::string::npos) << ls;
        }
        EXPECT_EQ(Capture(fsprobe + " ls " + image + "@3 2>&1"), "fsprobe: " + disks.dir.File(std::string(name) + ".img") + ": no partition 3\n");
        std::string refused = Capture(fsprobe + " ls " + image + "@s999 2>&1");
        EXPECT_EQ(refused.find("fsprobe: " + disks.dir.File(std::string(name) + ".img") + "@s999: cannot open the source"), 0u) << refused;
        EXPECT_EQ(refused.find("PHYSICALDRIVE"), std::string::npos) << refused;
    }
    ExpectUnchanged(disks);
}

// ext3 and ext4 partitions are named by their features, as the mount names
// them; the ext4 one is then refused with its reason.
TEST(LabelSearch, Ext2FamilyPartitionsAreNamedByTheirFeatures)
{
    if (Capture("for t in sfdisk mke2fs; do command -v $t >/dev/null || echo $t; done") != "")
        GTEST_SKIP() << "sfdisk or e2fsprogs missing";
    TempDir dir;
    const std::string image = dir.File("e.img");
    ASSERT_EQ(RunTool("truncate -s 96M '" + image + "' && printf 'label: dos\\nstart=2048, size=61440, type=83\\n"
                      "start=63488, size=61440, type=83\\nstart=124928, type=83\\n' | sfdisk -q '" + image +
                      "' >/dev/null 2>&1 && mke2fs -q -F -t ext2 -L TWO -E offset=1048576 '" + image +
                      "' 30M && mke2fs -q -F -t ext3 -L THREE -E offset=" + std::to_string(63488ull * 512) + " '" +
                      image + "' 30M && mke2fs -q -F -t ext4 -L FOUR -E offset=" + std::to_string(124928ull * 512) +
                      " '" + image + "' 30M"),
              0);
    std::vector<std::string> names;
    for (const Listed& l : FsprobeLabels(image, false))
        names.push_back(l.label + " " + l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TWO ext2", "THREE ext3", "FOUR ext4"}));
    EXPECT_NE(Capture(unixtest::kFsprobe + " info '" + image + "@2'").find("unix\text3\n"), std::string::npos);
    std::string refused = Capture(unixtest::kFsprobe + " info '" + image + "@3' 2>&1");
    EXPECT_NE(refused.find("unsupported features: extent"), std::string::npos) << refused;
}

TEST(LabelSearch, WipedMbrGivesBackOneMegabyteAlignedPartitions)
{
    const LabelDisks& disks = LabelDisks::Get();
    if (!disks.made)
        GTEST_SKIP() << disks.why;
    Extents before = MmlsPartitions(ReadHostFile(disks.dir.File("mmls-aligned.txt")));
    ASSERT_EQ(before, (Extents{{2048, 143360}, {145408, 81920}, {227328, 182272}}));
    EXPECT_EQ(ExtentsOf(FsprobeLabels(disks.dir.File("aligned.img"), false)), before);
    // Without sector 0 only the walk finds them: none starts at a cylinder
    // or track start of 255 x 63.
    EXPECT_TRUE(FsprobeLabels(disks.dir.File("wiped.img"), false).empty());
    std::vector<Listed> found = FsprobeLabels(disks.dir.File("wiped.img"), true);
    EXPECT_EQ(ExtentsOf(found), before);
    std::vector<int> codes;
    for (const Listed& l : found)
        codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<int>{FS_FAT32, FS_NTFS, UNIX_FS_EXT2}));
    // TestDisk's analysis and search finds the same.
    TempDir log;
    ASSERT_EQ(RunTool("cp --sparse=always '" + disks.dir.File("wiped.img") + "' '" + log.File("w.img") + "' && cd '" +
                      log.Path() + "' && testdisk /log /cmd w.img partition_i386,analyse,search >/dev/null 2>&1"),
              0);
    EXPECT_EQ(TestDiskRows(ReadHostFile(log.File("testdisk.log")), std::regex("FAT|NTFS|Linux")), before);
    ExpectUnchanged(disks);
}

// A zeroed memory disk with the project-written structures of image.
struct MemoryDisk {
    TestEngine engine;
    CMemoryVolume volume;
    explicit MemoryDisk(const foreign::Image& image, WORD heads = 255, WORD track = 63)
        : volume(&engine, image.bytes.size() / 512)
    {
        volume.m_data = image.bytes;
        volume.m_heads = heads;
        volume.m_sectorsPerTrack = track;
    }
};

std::vector<Listed> ListOf(const CPartitionList& list)
{
    std::vector<Listed> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPartitionEntry& e = list.GetAt(i);
        out.push_back({e.m_startSector, e.m_sectorCount, e.m_fsCode, e.m_groupKind,
                       std::string(e.m_label, strnlen(e.m_label, sizeof e.m_label)),
                       std::string(e.m_fsName, strnlen(e.m_fsName, sizeof e.m_fsName)), e.m_lvNumber});
    }
    return out;
}

// The superblock sectors (16 to 31) of a little-endian UFS made by makefs,
// named "/data"; empty when makefs is missing.
const std::vector<uint8_t>& UfsSuperblock()
{
    static std::vector<uint8_t> sb;
    static bool tried = false;
    if (tried)
        return sb;
    tried = true;
    TempDir dir;
    if (RunTool("mkdir '" + dir.File("t") + "' && makefs -t ffs -B little -s 2097152 '" + dir.File("u.img") + "' '" +
                dir.File("t") + "' >/dev/null 2>&1 && printf /data | dd of='" + dir.File("u.img") +
                "' bs=1 seek=8404 conv=notrunc status=none") != 0)
        return sb;
    std::string bytes = ReadHostFile(dir.File("u.img"));
    if (bytes.size() >= 16384)
        sb.assign(bytes.begin() + 8192, bytes.begin() + 16384);
    return sb;
}

const uint8_t kJfsMagic[4] = {0x65, 0x87, 0x21, 0x43};

TEST(LabelSearch, ForeignLabelsOfProjectWrittenStructures)
{
    const std::vector<uint8_t>& ufs = UfsSuperblock();
    if (ufs.empty())
        GTEST_SKIP() << "makefs missing";
    // UFS's size: 2 MiB in 512-byte fragments... as the probe reads it.
    const unsigned long long ufsSectors = 4096;
    struct Case {
        const char* what;
        std::function<void(foreign::Image&)> make;
        std::vector<Listed> listed;
    } cases[] = {
        {"AIX: 4 MB partitions are 8,192 sectors; entry 3 starts at 28,928",
         [&](foreign::Image& d) {
             d.AixVolumeGroup(128, 22, 3, {{1, 1}, {1, 2}, {0, 0}, {2, 1}, {2, 2}, {3, 2}, {3, 1}}, {2, 2, 1});
             d.JfsSuperblock(4352, kJfsMagic, 1, 16384, "hd4");
             d.JfsSuperblock(28928, kJfsMagic, 1, 8000, "hd2");
         },
         {{4352, 16384, 8, 8, "hd4", "UNIX(AIX)", 1}, {28928, 8000, 8, 8, "hd2", "UNIX(AIX)", 2}}},
        {"AIX: a first partition without JFS is not listed",
         [&](foreign::Image& d) { d.AixVolumeGroup(128, 22, 1, {{1, 1}}, {1}); }, {}},
        {"AIX: a record out of range is no record",
         [&](foreign::Image& d) {
             d.AixVolumeGroup(128, 31, 1, {{1, 1}}, {1});
             d.JfsSuperblock(4352, kJfsMagic, 1, 16384, "hd4");
         },
         {}},
        {"HP-UX: the first extent of each volume, UFS or VxFS; other extents ignored",
         [&](foreign::Image& d) {
             d.HpuxVolumeGroup(64, 1024, 4096, 8192, {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 1}});
             d.Put(1024 + 16, ufs);
             d.Put(5120 + 16, ufs);
             d.VxfsSuperblock(9216, 8, 4, true, 1024, 3000);
             d.Put(17408 + 16, ufs);
         },
         {{1024, ufsSectors, 7, 9, "/data", "UNIX(HP)", 1}, {9216, 6000, 9, 9, "VXFS", "VXFS", 2}}},
        {"Solaris x86 VTOC in a 0x82 partition: starts from the partition",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x82, 2048, 30000);
             d.SolarisVtoc(2048, {{2, 64, 6000}, {0, 0, 0}, {5, 0, 30000}, {3, 8192, 4000}});
             d.Put(2048 + 64 + 16, ufs);
         },
         {{2112, 6000, 7, 0, "/data", "SUN X86", 0}}},
        {"UnixWare VTOC in 0x63: slice 0 over the whole disk is passed over; UFS, then VxFS",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x63, 2048, 30000);
             d.UnixwareVtoc(2048, {{5, 0, 40000}, {2, 4096, 6000}, {0, 12288, 100}, {4, 12288, 6000}});
             d.Put(16, ufs);
             d.Put(4096 + 16, ufs);
             d.Put(12288 + 16, ufs);
             d.VxfsSuperblock(12288, 2, 6, false, 8192, 300);
         },
         {{4096, 6000, 7, 0, "/data", "Unixware", 0}, {12288, 6000, 7, 0, "/data", "Unixware", 0}}},
        {"UnixWare VxFS slice takes the probe's size",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x63, 2048, 30000);
             d.UnixwareVtoc(2048, {{5, 0, 40000}, {4, 12288, 6000}});
             d.VxfsSuperblock(12288, 64, 6, true, 8192, 300);
         },
         {{12288, 4800, 9, 0, "VXFS", "VXFS", 0}}},
        {"SCO divisions at B + 42, in 1 KB units from B",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x63, 2048, 30000);
             d.ScoDivisions(2048 + 42, {{32, 2048}, {2080, 1024}, {0, 0}, {4000, 1000}});
             d.SysvSuperblock(2112, 0xA060492A, 2, 2048, "");
             d.SysvSuperblock(6208, 0xFD187E20, 3, 2048, "root");
             d.SysvSuperblock(2048 + 8000, 0xFD187E20, 1, 1000, "late");
         },
         {{2112, 4096, 10, 0, "HTFS", "HTFS", 0}, {6208, 2048, 10, 0, "root", "HTFS", 0}}},
        {"SCO divisions at B + 44",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x63, 2048, 30000);
             d.ScoDivisions(2048 + 44, {{32, 2048}});
             d.SysvSuperblock(2112, 0xA060492A, 2, 2048, "u");
         },
         {{2112, 4096, 10, 0, "u", "HTFS", 0}}},
        {"HTFS whose state is not 1 is refused",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x63, 2048, 30000);
             d.ScoDivisions(2048 + 42, {{32, 2048}});
             d.SysvSuperblock(2112, 0xA060492A, 2, 2048, "u", 0);
         },
         {}},
        {"BSD label in sector 0 at byte 64",
         [&](foreign::Image& d) {
             d.BsdLabel(0, 64, {{6000, 4096, 7}, {0, 9000, 7}, {5000, 12288, 7}});
             d.Put(4096 + 16, ufs);
         },
         {{4096, 6000, 7, 0, "/data", "UNIX", 0}}},
        {"BSD label whose two magics differ is ignored",
         [&](foreign::Image& d) {
             d.BsdLabel(0, 64, {{6000, 4096, 7}}, 0x12345678);
             d.Put(4096 + 16, ufs);
         },
         {}},
        {"FreeBSD slice: 8 partitions at most, fs type 0 skipped",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0xA5, 2048, 30000);
             std::vector<foreign::Image::BsdPartition> parts(10, {0, 0, 0});
             parts[0] = {6000, 4096, 7};
             parts[1] = {6000, 12288, 0};
             parts[9] = {6000, 20480, 7};
             d.BsdLabel(2049, 0, parts);
             for (unsigned s : {4096u, 12288u, 20480u})
                 d.Put(s + 16, ufs);
         },
         {{4096, 6000, 7, 0, "/data", "BSD", 0}}},
        {"OpenBSD slice: 16 partitions",
         [&](foreign::Image& d) {
             d.MbrEntry(0, 0, 0xA6, 2048, 30000);
             std::vector<foreign::Image::BsdPartition> parts(10, {0, 0, 0});
             parts[0] = {6000, 4096, 7};
             parts[9] = {6000, 20480, 7};
             d.BsdLabel(2049, 0, parts);
             for (unsigned s : {4096u, 20480u})
                 d.Put(s + 16, ufs);
         },
         {{4096, 6000, 7, 0, "/data", "BSD", 0}, {20480, 6000, 7, 0, "/data", "BSD", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foreign::Image image(40000);
        c.make(image);
        MemoryDisk disk(image);
        CPartitionList list;
        CUnixLabelScanner scanner(&disk.volume, &list);
        scanner.m_listUnrecognised = false;
        EXPECT_EQ(scanner.Scan(), 1);
        EXPECT_EQ(ListOf(list), c.listed);
    }
}

TEST(LabelSearch, PartitionTablesAreWalkedAsFarAsTheyHold)
{
    struct Case {
        const char* what;
        std::function<void(foreign::Image&)> make;
        bool listUnrecognised;
        std::vector<unsigned long long> starts;
    } cases[] = {
        // No boot sectors anywhere: the dialog lists the primaries by their
        // MBR counts; the twin lists nothing.
        {"unrecognised primaries (dialog)",
         [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x06, 2048, 1000);
             d.MbrEntry(0, 1, 0x07, 4096, 1000);
         },
         true, {2048, 4096}},
        {"unrecognised primaries (twin)", [](foreign::Image& d) { d.MbrEntry(0, 0, 0x06, 2048, 1000); }, false, {}},
        {"a Linux partition without ext2 is not listed", [](foreign::Image& d) { d.MbrEntry(0, 0, 0x83, 2048, 1000); },
         true, {}},
        // A type above 0x20 (not 0x42, 0x82, 0x83, 0x85) leaves the MBR unwalked.
        {"type 0xA5 beside a primary", [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x06, 2048, 1000);
             d.MbrEntry(0, 1, 0xA5, 8192, 1000);
         },
         true, {}},
        // Logical partitions from their own record; links from the outermost.
        {"extended chain", [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x05, 10000, 20000);
             d.MbrEntry(10000, 0, 0x06, 63, 1000);
             d.MbrEntry(10000, 1, 0x05, 5000, 5000);
             d.MbrEntry(15000, 0, 0x06, 63, 1000);
         },
         true, {10063, 15063}},
        {"extended chain leading back to a record already read", [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x05, 10000, 20000);
             d.MbrEntry(10000, 0, 0x06, 63, 1000);
             d.MbrEntry(10000, 1, 0x05, 5000, 5000);
             d.MbrEntry(15000, 0, 0x06, 63, 1000);
             d.MbrEntry(15000, 1, 0x0F, 10000, 5000);
             d.MbrEntry(20000, 0, 0x06, 63, 1000);
             d.MbrEntry(20000, 1, 0x85, 5000, 5000);
             d.MbrEntry(20000, 2, 0x05, 0, 5000);
         },
         true, {10063, 15063, 20063}},
        {"extended record linking to itself", [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x0F, 10000, 20000);
             d.MbrEntry(10000, 0, 0x06, 63, 1000);
             d.MbrEntry(10000, 1, 0x05, 0, 5000);
             d.MbrEntry(10000, 2, 0x05, 0, 5000);
         },
         true, {10063}},
        {"dynamic partition whose first volume has no sectors", [](foreign::Image& d) {
             d.MbrEntry(0, 0, 0x42, 2048, 10000);
             d.MbrEntry(2048, 0, 0, 0, 0);
         },
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foreign::Image image(40000);
        c.make(image);
        MemoryDisk disk(image, 0, 0);
        CPartitionList list;
        CUnixLabelScanner scanner(&disk.volume, &list);
        scanner.m_listUnrecognised = c.listUnrecognised;
        EXPECT_EQ(scanner.Scan(), 1);
        std::vector<unsigned long long> starts;
        for (const Listed& l : ListOf(list))
            starts.push_back(l.start);
        EXPECT_EQ(starts, c.starts);
    }
}

} // namespace
