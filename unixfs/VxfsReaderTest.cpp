// VxFS volumes written by testsupport/make-vxfs-image.py from the published
// layout (project-written images: they show that the reader does what the
// layout says, not that it reads real media), layouts 5 and 6 in both byte
// orders: the folders list as written, the files read back byte-equal, and
// the run lists of the three organisation types; the probe over written
// superblocks.
#include "unixfs/VxfsReader.h"

#include "core/MemoryVolumeForTest.h"
#include "core/RawArray.h"
#include "testsupport/ForeignImages.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using unixtest::Capture;
using unixtest::FsprobeListing;
using unixtest::Listing;
using unixtest::Quote;

namespace {

TEST(VxfsReader, GeneratedVolumesListAndReadBackByteEqual)
{
    for (const char* version : {"5", "6"}) {
        for (const char* order : {"little", "big"}) {
            SCOPED_TRACE(std::string("layout ") + version + " " + order);
            TempDir dir;
            const std::string image = dir.File("v.img");
            ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-vxfs-image.py' " + Quote(image) + " " +
                              version + " " + order),
                      0);
            const std::string sha1 = unixtest::Sha1(image);
            std::string info = Capture(unixtest::kFsprobe + " info " + Quote(image));
            EXPECT_NE(info.find("fs\t9\tVXFS\n"), std::string::npos) << info;
            auto size = [&](int inode) {
                return (unsigned long long)ReadHostFile(dir.File("v.img.d/" + std::to_string(inode))).size();
            };
            Listing expected = {
                {"direct.bin", {'r', false, 4, size(4)}},     {"small.txt", {'r', false, 5, size(5)}},
                {"typed.bin", {'r', false, 6, size(6)}},      {"indirect.bin", {'r', false, 7, size(7)}},
                {"sub", {'d', false, 8, 1024}},               {"sub/inner.txt", {'r', false, 9, size(9)}},
            };
            EXPECT_EQ(FsprobeListing(image, "-r"), expected);
            // Extents, immediate data, typed extents with a hole and an
            // indirect typed extent, the single indirect extent.
            for (int inode : {4, 5, 6, 7, 9}) {
                std::string got = Capture(unixtest::kFsprobe + " cat " + Quote(image) + " ino:" + std::to_string(inode));
                EXPECT_TRUE(got == ReadHostFile(dir.File("v.img.d/" + std::to_string(inode)))) << "inode " << inode;
            }
            EXPECT_EQ(unixtest::Sha1(image), sha1);
        }
    }
}

// Run lists of written inodes of each organisation type on a mounted volume.
TEST(VxfsReader, RunListsOfTheThreeOrganisations)
{
    CUnixVolumeInfo info;
    TestEngine engine;
    CMemoryVolume volume(&engine, 8192);
    std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
    volume.m_clusterCount = 4096;
    volume.m_sectorsPerCluster = 2;
    volume.m_clusterSize = 1024;
    info.volume = &volume;
    info.blockSize = 1024;
    info.sectorsPerBlock = 2;
    auto runsOf = [&](CUnixInode& inode, DWORD count) {
        CRunList runs;
        BuildVxfsRunList(&inode, count, &runs);
        std::vector<std::pair<ULONGLONG, ULONGLONG>> out;
        for (int i = 0; i < runs.GetCount(); ++i)
            out.push_back({runs.GetRun(i).start, runs.GetRun(i).length});
        return out;
    };
    using Runs = std::vector<std::pair<ULONGLONG, ULONGLONG>>;
    // Immediate data: one run of one block at the inode's own block.
    CUnixInode immediate;
    immediate.info = &info;
    immediate.vxfs.orgType = 2;
    immediate.vxfs.inodeBlock = 77;
    EXPECT_EQ(runsOf(immediate, 1), (Runs{{77, 1}}));
    // A direct extent longer than the file is appended whole.
    CUnixInode extents;
    extents.info = &info;
    extents.blocks = 8;
    extents.vxfs.orgType = 1;
    extents.vxfs.direct[0] = {100, 3};
    extents.vxfs.direct[1] = {200, 10};
    EXPECT_EQ(runsOf(extents, 5), (Runs{{100, 3}, {200, 10}}));
    // Typed: data at 0, a hole of 8 blocks, data at offset 12.
    CUnixInode typed;
    typed.info = &info;
    typed.blocks = 8;
    typed.vxfs.orgType = 3;
    typed.vxfs.typed[0] = {2ull << 56 | 0, 300, 4};
    typed.vxfs.typed[1] = {2ull << 56 | 12, 400, 4};
    EXPECT_EQ(runsOf(typed, 16), (Runs{{300, 4}, {0, 8}, {400, 4}}));
    // An indirect typed extent that names itself ends at the depth bound.
    foreign::Image image(8192);
    image.Le64(2 * 500, 0, 1ull << 56 | 0);
    image.Le32(2 * 500, 8, 500);
    image.Le32(2 * 500, 12, 1);
    volume.m_data = image.bytes;
    CUnixInode loop;
    loop.info = &info;
    loop.blocks = 4;
    loop.vxfs.orgType = 3;
    loop.vxfs.typed[0] = {1ull << 56 | 0, 500, 1};
    EXPECT_EQ(runsOf(loop, 4), (Runs{{0, 4}}));
    EXPECT_EQ(VxfsBlockAddress(&loop, 2), 0u);
}

TEST(VxfsProbe, FindsTheSuperblockAtEachPositionInEitherOrder)
{
    struct Case {
        int k;
        DWORD version;
        bool big;
        DWORD blockSize;
        ULONGLONG blocks;
        ULONGLONG sectors;
    } cases[] = {
        {2, 5, false, 1024, 1000, 2000}, {4, 4, true, 8192, 10, 160}, {64, 6, true, 2048, 0x123456789ull, 0x123456789ull * 4},
        {16, 6, false, 1024, 7, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " version " << c.version << (c.big ? " big" : " little"));
        foreign::Image image(200);
        image.VxfsSuperblock(100, c.k, c.version, c.big, c.blockSize, c.blocks);
        TestEngine engine;
        CMemoryVolume volume(&engine, 200);
        volume.m_data = image.bytes;
        char name[30] = {};
        ULONGLONG size = 0;
        ASSERT_TRUE(ProbeVxfsSuperblock(volume, 100, name, sizeof name, &size));
        EXPECT_STREQ(name, "VXFS");
        EXPECT_EQ(size, c.sectors);
    }
    // Sector 3 is no position.
    foreign::Image image(200);
    image.VxfsSuperblock(100, 3, 5, false, 1024, 1000);
    TestEngine engine;
    CMemoryVolume volume(&engine, 200);
    volume.m_data = image.bytes;
    char name[30] = {};
    EXPECT_FALSE(ProbeVxfsSuperblock(volume, 100, name, sizeof name, nullptr));
}

} // namespace
