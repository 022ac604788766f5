// The AIX JFS probe: the magic and version rules over project-written
// superblocks (testsupport/ForeignImages.h), and a Linux JFS made by
// mkfs.jfs, which is another file system and must be refused; the reader
// over project-written volumes; addresses and inode places.
#include "unixfs/JfsReader.h"

#include "core/MemoryVolumeForTest.h"
#include "testsupport/ForeignImages.h"
#include "testsupport/TempDir.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JfsProbe, TakesTheFourMagicsByTheirVersionRules)
{
    struct Case {
        BYTE magic[4];
        DWORD version;
        bool taken;
    } cases[] = {
        {{0x67, 0x29, 0xCF, 0x91}, 7, true},
        {{0x91, 0xCF, 0x29, 0x67}, 1, true},
        {{0x91, 0xCF, 0x29, 0x67}, 2, true},
        {{0x91, 0xCF, 0x29, 0x67}, 3, false},
        {{0x65, 0x87, 0x21, 0x43}, 0, true},
        {{0x43, 0x21, 0x87, 0x65}, 2, true},
        {{0x4A, 0x46, 0x53, 0x31}, 1, false}, // "JFS1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.magic[0] << " version " << c.version);
        foreign::Image image(64);
        image.JfsSuperblock(16, c.magic, c.version, 123456, "lvhome");
        TestEngine engine;
        CMemoryVolume volume(&engine, 64);
        volume.m_data = image.bytes;
        char name[30] = {};
        ULONGLONG size = 0;
        EXPECT_EQ(ProbeJfsSuperblock(volume, 16, name, sizeof name, &size) != 0, c.taken);
        if (c.taken) {
            EXPECT_STREQ(name, "lvhome");
            EXPECT_EQ(size, 123456u);
        }
        // The name is cut to the buffer.
        char shortName[4] = {};
        EXPECT_EQ(ProbeJfsSuperblock(volume, 16, shortName, sizeof shortName, nullptr) != 0, c.taken);
        if (c.taken)
            EXPECT_STREQ(shortName, "lvh");
    }
}

TEST(JfsProbe, RefusesLinuxJfs)
{
    if (RunTool("command -v mkfs.jfs >/dev/null") != 0)
        GTEST_SKIP() << "jfsutils missing";
    TempDir dir;
    ASSERT_EQ(RunTool("truncate -s 32M '" + dir.File("j.img") + "' && mkfs.jfs -q '" + dir.File("j.img") +
                      "' >/dev/null 2>&1"),
              0);
    std::string bytes = ReadHostFile(dir.File("j.img"));
    ASSERT_GE(bytes.size(), 65536u);
    ASSERT_EQ(bytes.compare(32768, 4, "JFS1"), 0);
    TestEngine engine;
    CMemoryVolume volume(&engine, 128);
    memcpy(volume.m_data.data(), bytes.data(), 65536);
    char name[30] = {};
    for (ULONGLONG start : {0ull, 56ull})
        EXPECT_FALSE(ProbeJfsSuperblock(volume, start, name, sizeof name, nullptr)) << start;
}

} // namespace

namespace {

using unixtest::Capture;
using unixtest::Quote;

bool MakeJfsImage(const TempDir& dir, const std::string& name, const std::string& kind, bool aix = false)
{
    return RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-jfs-image.py' " + Quote(dir.File(name)) + " " +
                   kind + (aix ? " aix" : "")) == 0;
}

// Volumes written by testsupport/make-jfs-image.py from the published layout
// (project-written images: they show that the reader does what the layout
// says, not that it reads real media).
TEST(JfsReader, GeneratedVolumesReadBackByInodeNumber)
{
    for (const char* kind : {"blocks", "fragments"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        ASSERT_TRUE(MakeJfsImage(dir, "j.img", kind));
        const std::string image = dir.File("j.img");
        const std::string sha1 = unixtest::Sha1(image);
        std::string info = Capture(unixtest::kFsprobe + " info " + Quote(image));
        EXPECT_NE(info.find("fs\t8\tJFS\n"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("cluster_size\t") + (kind[0] == 'b' ? "4096" : "1024")), std::string::npos);
        // 16: exactly 8 blocks; 17: the single indirect block; 18: the
        // double-indirect block; 19: its entry 1 empty, the block after the
        // last direct one repeating the direct addresses.
        for (int inode : {16, 17, 18, 19}) {
            std::string got = Capture(unixtest::kFsprobe + " cat " + Quote(image) + " ino:" + std::to_string(inode));
            std::string want = ReadHostFile(dir.File("j.img.d/" + std::to_string(inode)));
            EXPECT_EQ(got.size(), want.size()) << inode;
            EXPECT_TRUE(got == want) << "inode " << inode;
        }
        // No folder of a JFS volume lists.
        EXPECT_NE(RunTool(unixtest::kFsprobe + " ls " + Quote(image) + " >/dev/null 2>&1"), 0);
        EXPECT_EQ(unixtest::Sha1(image), sha1);
    }
}

TEST(JfsReader, AddressesAndInodePlaces)
{
    CUnixVolumeInfo info;
    info.baseSector = 1000;
    info.jfs.blockSize = 4096;
    info.jfs.fragSize = 1024;
    info.jfs.sectorsPerFrag = 2;
    info.jfs.fragsPerBlock = 4;
    info.jfs.groupSize = 8192;
    info.jfs.inodesPerGroup = 4096;
    info.jfs.sizeSectors = 65536;
    CUnixInode inode;
    inode.info = &info;
    // A fragment address: the low 28 bits; fragment 16 is sector offset 32.
    inode.jfs.fragments = true;
    EXPECT_EQ(JfsAddressToFragment(&inode, 0x30000010), 16u);
    EXPECT_EQ(JfsAddressToFragment(&inode, 0x30000010) * info.jfs.sectorsPerFrag, 32u);
    // A block address counts whole blocks of 4 fragments.
    inode.jfs.fragments = false;
    EXPECT_EQ(JfsAddressToFragment(&inode, 16), 64u);
    struct Place {
        DWORD number;
        ULONGLONG position;
    } places[] = {
        // Inode 5 of 4,096 per group: the first group's table at block 32.
        {5, (1000 + 32 * 8 + 1) * 512ull + 128},
        {0, (1000 + 32 * 8) * 512ull},
        // Group 1 starts 8,192 fragments (16,384 sectors) in.
        {4096, (1000 + 16384) * 512ull},
        {4101, (1000 + 16384 + 1) * 512ull + 128},
    };
    for (const Place& p : places) {
        inode.number = p.number;
        ULONGLONG position = 0;
        DWORD size = 0;
        ASSERT_TRUE(GetJfsInodeLocation(&inode, &position, &size)) << p.number;
        EXPECT_EQ(position, p.position) << p.number;
        EXPECT_EQ(size, 128u);
    }
    inode.number = GetJfsLastInode(&info) + 1;
    EXPECT_FALSE(GetJfsInodeLocation(&inode, nullptr, nullptr));
}

} // namespace
