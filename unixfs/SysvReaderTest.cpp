// System V and HTFS volumes written by testsupport/make-sysv-image.py from the
// published layout (project-written images: they show that the reader does
// what the layout says, not that it reads real media): listings, contents
// read back byte-equal, deleted HTFS entries, the probe, inode places and
// 3-byte addresses.
#include "unixfs/SysvReader.h"

#include "core/MemoryVolumeForTest.h"
#include "testsupport/ForeignImages.h"
#include "unixfs/UnixTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using unixtest::Capture;
using unixtest::FsprobeListing;
using unixtest::Listed;
using unixtest::Listing;
using unixtest::Quote;

namespace {

bool MakeImage(const TempDir& dir, const std::string& name, const std::string& kind, int type)
{
    return RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-sysv-image.py' " + Quote(dir.File(name)) + " " +
                   kind + " " + std::to_string(type)) == 0;
}

TEST(SysvReader, GeneratedVolumesListAndReadBackByteEqual)
{
    struct Case {
        const char* kind;
        int type;
        const char* fs;
        unsigned clusterSize;
        bool htfs;
    } cases[] = {
        {"classic", 1, "SYSV", 512, false},
        // Type 3 is 512-byte blocks as type 1.
        {"classic", 3, "SYSV", 512, false},
        {"classic", 2, "SYSV", 1024, false},
        {"htfs", 2, "HTFS", 1024, true},
        {"htfs", 4, "HTFS", 2048, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " type " + std::to_string(c.type));
        TempDir dir;
        ASSERT_TRUE(MakeImage(dir, "v.img", c.kind, c.type));
        const std::string image = dir.File("v.img");
        const std::string sha1 = unixtest::Sha1(image);
        std::string info = Capture(unixtest::kFsprobe + " info " + Quote(image));
        EXPECT_NE(info.find(std::string("fs\t10\t") + c.fs + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("cluster_size\t" + std::to_string(c.clusterSize) + "\n"), std::string::npos) << info;
        std::string read = ReadHostFile(dir.File("v.img.d/4"));
        Listing expected = {
            {"a.txt", {'r', false, 3, 300}},
            {"big.bin", {'r', false, 4, (unsigned long long)read.size()}},
            {"sub", {'d', false, 5, c.htfs ? 44ull : 48ull}},
            {"nine.txt", {'r', false, 9, 300}},
            {"sub/inner.txt", {'r', false, 6, 1500}},
        };
        // HTFS: the entry hidden in the slack of the last live one, deleted.
        if (c.htfs)
            expected["gone.txt"] = {'r', true, 7, 200};
        EXPECT_EQ(FsprobeListing(image, "-r"), expected);
        for (int inode : {3, 4, 6, 9, 7}) {
            std::string got = Capture(unixtest::kFsprobe + " cat " + Quote(image) + " ino:" + std::to_string(inode));
            EXPECT_EQ(got, ReadHostFile(dir.File("v.img.d/" + std::to_string(inode)))) << "inode " << inode;
        }
        EXPECT_EQ(unixtest::Sha1(image), sha1);
    }
}

TEST(SysvReader, ProbeNamesInodePlacesAndAddresses)
{
    struct Probe {
        DWORD magic, type, state;
        const char* name;
        bool taken;
        const char* label;
        ULONGLONG sectors;
    } probes[] = {
        {HTFS_MAGIC, 2, 1, "", true, "HTFS", 2000},
        {HTFS_MAGIC, 2, 1, "usr", true, "usr", 2000},
        {HTFS_MAGIC, 2, 0, "usr", false, "", 0},
        {SYSV_MAGIC_1, 3, 0, "root", true, "root", 1000},
        {SYSV_MAGIC_2, 4, 0, "x", true, "x", 4000},
        {SYSV_MAGIC_1, 5, 0, "x", false, "", 0},
        {0x12345678, 1, 1, "x", false, "", 0},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << std::hex << p.magic << " type " << p.type << " state " << p.state);
        foreign::Image image(64);
        image.SysvSuperblock(8, p.magic, p.type, 1000, p.name, p.state);
        TestEngine engine;
        CMemoryVolume volume(&engine, 64);
        volume.m_data = image.bytes;
        char label[30] = {};
        ULONGLONG size = 0;
        EXPECT_EQ(ProbeSysvSuperblock(volume, 8, label, sizeof label, &size) != 0, p.taken);
        EXPECT_STREQ(label, p.label);
        EXPECT_EQ(size, p.sectors);
    }
    // Classic inodes 1 and 9 begin sectors 4 and 5; HTFS packs 4 a sector.
    CUnixVolumeInfo info;
    info.sysv.inodeCount = 32;
    info.baseSector = 100;
    struct Place {
        bool htfs;
        DWORD number;
        ULONGLONG position;
        DWORD size;
    } places[] = {
        {false, 1, 104 * 512, 64},
        {false, 8, 104 * 512 + 7 * 64, 64},
        {false, 9, 105 * 512, 64},
        {true, 1, 104 * 512, 128},
        {true, 5, 105 * 512, 128},
        {true, 7, 105 * 512 + 2 * 128, 128},
    };
    for (const Place& p : places) {
        info.sysv.htfs = p.htfs;
        CUnixInode inode;
        inode.info = &info;
        inode.number = p.number;
        ULONGLONG position = 0;
        DWORD size = 0;
        ASSERT_TRUE(GetSysvInodeLocation(&inode, &position, &size));
        EXPECT_EQ(position, p.position) << p.number;
        EXPECT_EQ(size, p.size);
    }
    CUnixInode outside;
    outside.info = &info;
    outside.number = 33;
    EXPECT_FALSE(GetSysvInodeLocation(&outside, nullptr, nullptr));
    // Low 16 bits first, then the third byte: 0x01 x 65,536 + 0x1234.
    const BYTE address[3] = {0x34, 0x12, 0x01};
    EXPECT_EQ(SysvAddress3(address), 0x011234u);
    EXPECT_EQ(SysvAddress3(address), 70196u);
}

} // namespace
