// Where the UNIX mounts run: partitions of an sfdisk disk opened like their
// own images, and the order of the mounts on a volume two of them accept.
#include "unixfs/UnixTestSupport.h"

#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "unixfs/UnixVolume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace unixtest;

namespace {

bool HaveTools()
{
    return RunTool("command -v makefs >/dev/null && command -v mke2fs >/dev/null && command -v sfdisk >/dev/null"
                   " && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0;
}

bool MakeSource(const TempDir& dir)
{
    return RunTool("set -e; cd " + Quote(dir.Path()) +
                   "; mkdir -p src/sub; printf 'one\\n' > src/one.txt; head -c 50000 /dev/urandom > src/sub/two.bin") == 0;
}

TEST(UnixMount, PartitionsOfADiskListLikeTheirImages)
{
    if (!HaveTools())
        GTEST_SKIP() << "tools missing";
    TempDir dir;
    ASSERT_TRUE(MakeSource(dir));
    std::string d = Quote(dir.Path());
    std::string script = "set -e; cd " + d +
                         "; mkfs.fat -C fat.img 8192 >/dev/null; MTOOLS_SKIP_CHECK=1 mcopy -i fat.img src/one.txt ::/ONE.TXT;"
                         " mke2fs -q -F -t ext2 -d src ext2.img 8M; makefs -t ffs -s 8m -o version=1 -B big ufs.img src >/dev/null;"
                         " truncate -s 40M disk.img;"
                         " printf 'label: dos\\nstart=2048, size=16384, type=6\\nstart=18432, size=16384, type=83\\n"
                         "start=34816, size=16384, type=a5\\n' | sfdisk -q disk.img;"
                         " dd if=fat.img of=disk.img bs=512 seek=2048 conv=notrunc status=none;"
                         " dd if=ext2.img of=disk.img bs=512 seek=18432 conv=notrunc status=none;"
                         " dd if=ufs.img of=disk.img bs=512 seek=34816 conv=notrunc status=none";
    ASSERT_EQ(RunTool(script + " >/dev/null 2>&1"), 0);
    std::string disk = dir.File("disk.img");
    std::string sha = Sha1(disk);
    Listing ext2 = FsprobeListing(dir.File("ext2.img"), "-r");
    Listing ufs = FsprobeListing(dir.File("ufs.img"), "-r");
    ASSERT_TRUE(ext2.count("sub/two.bin"));
    ASSERT_TRUE(ufs.count("sub/two.bin"));
    EXPECT_EQ(FsprobeListing(disk + "@2", "-r"), ext2);
    EXPECT_EQ(FsprobeListing(disk + "@3", "-r"), ufs);
    EXPECT_EQ(FsprobeListing(disk + "@s34816", "-r"), ufs);
    // The FAT partition lists through its own reader, ids of its kind.
    std::string fat = Capture(kFsprobe + " ls " + Quote(disk + "@1"));
    EXPECT_NE(fat.find("ONE.TXT"), std::string::npos) << fat;
    std::string two = ReadHostFile(dir.File("src/sub/two.bin"));
    EXPECT_EQ(Capture(kFsprobe + " cat " + Quote(disk + "@2") + " ino:" + std::to_string(ext2["sub/two.bin"].inode)), two);
    EXPECT_EQ(Capture(kFsprobe + " cat " + Quote(disk + "@3") + " ino:" + std::to_string(ufs["sub/two.bin"].inode)), two);
    EXPECT_EQ(Sha1(disk), sha);
}

// A UFS image whose unused boot area also holds the first 8 KiB of an ext2
// volume (superblock and group descriptors): both mounts accept it.
TEST(UnixMount, Ext2IsTriedBeforeUfsUnlessThePartitionNamesTheCode)
{
    if (!HaveTools())
        GTEST_SKIP() << "tools missing";
    TempDir dir;
    ASSERT_TRUE(MakeSource(dir));
    ASSERT_EQ(RunTool("set -e; cd " + Quote(dir.Path()) +
                      "; mke2fs -q -F -t ext2 -b 1024 e.img 1M; makefs -t ffs -s 1m -o version=1 u.img src >/dev/null;"
                      " dd if=e.img of=u.img bs=1024 skip=1 seek=1 count=7 conv=notrunc status=none >/dev/null 2>&1"),
              0);
    std::string image = dir.File("u.img");
    std::string info = Capture(kFsprobe + " info " + Quote(image));
    EXPECT_NE(info.find("fs\t15\text2"), std::string::npos) << info;

    RegisterUnixVolumes();
    std::string bytes = ReadHostFile(image);
    TestEngine engine;
    CMemoryVolume v(&engine, bytes.size() / 512);
    memcpy(v.m_data.data(), bytes.data(), bytes.size());
    struct Case {
        WORD named;
        WORD mounted;
    } cases[] = {{0, UNIX_FS_EXT2}, {UNIX_FS_EXT2, UNIX_FS_EXT2}, {UNIX_FS_UFS, UNIX_FS_UFS}, {9, UNIX_FS_EXT2}};
    for (const Case& c : cases) {
        v.m_partition.m_fsCode = c.named;
        v.m_fsCode = 0;
        ASSERT_TRUE(v.MountUnixVolume()) << c.named;
        EXPECT_EQ(v.m_fsCode, c.mounted) << c.named;
        EXPECT_EQ(v.m_rootLocation, 2u);
    }
}

// The cluster map of a UFS volume: every fragment below the superblock and
// each group's superblock, group header and inode table are in use.
TEST(UnixMount, UfsMetadataIsMarkedInTheClusterMap)
{
    if (!HaveTools())
        GTEST_SKIP() << "tools missing";
    TempDir dir;
    ASSERT_TRUE(MakeSource(dir));
    ASSERT_EQ(RunTool("cd " + Quote(dir.Path()) + " && makefs -t ffs -s 4m -o version=1,bsize=4096,fsize=512 u.img src"
                      " >/dev/null 2>&1"),
              0);
    RegisterUnixVolumes();
    std::string bytes = ReadHostFile(dir.File("u.img"));
    TestEngine engine;
    CMemoryVolume v(&engine, bytes.size() / 512);
    memcpy(v.m_data.data(), bytes.data(), bytes.size());
    v.m_buildClusterMap = 1;
    ASSERT_TRUE(v.MountUnixVolume());
    ASSERT_EQ(v.m_fsCode, UNIX_FS_UFS);
    ASSERT_TRUE(v.LoadAllocationTables());
    const CUfsTail& u = GetUnixInfo(v)->ufs;
    DWORD mark = v.GetEndOfChainMark();
    for (DWORD g = 0; g < u.groups; ++g) {
        ULONGLONG start = (ULONGLONG)g * u.fragsPerGroup + (ULONGLONG)(g & ~u.gm) * u.go;
        EXPECT_EQ(v.GetFatEntry(0, (DWORD)(start + u.sb)), mark) << g;
        EXPECT_EQ(v.GetFatEntry(0, (DWORD)(start + u.db - 1)), mark) << g;
        EXPECT_EQ(v.GetFatEntry(0, (DWORD)(start + u.db)), 0u) << g;
    }
    EXPECT_EQ(v.GetFatEntry(0, 0), mark);
}

} // namespace
