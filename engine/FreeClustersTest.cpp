// The free clusters of a volume: fsprobe free against blkls on FAT images
// made by mkfs.fat and mtools (cluster 2 and the last cluster free, 64 KiB
// clusters larger than a read, 4,096-byte sectors) and on the shared NTFS
// image; the cluster dispatchers and the NTFS cluster map against the
// used and free units blkls lists.
#include "core/FreeClusterStream.h"

#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"

#include <set>

using namespace streamtest;

namespace {

// Sectors after the last cluster that blkls counts as unallocated.
size_t NonClusteredBytes(const std::string& image, DWORD sectorSize)
{
    std::string stat = Output("fsstat '" + image + "'");
    size_t at = stat.find("** Non-clustered: ");
    if (at == std::string::npos)
        return 0;
    unsigned long long first = 0, last = 0;
    if (sscanf(stat.c_str() + at, "** Non-clustered: %llu - %llu", &first, &last) != 2)
        return 0;
    return (size_t)(last - first + 1) * sectorSize;
}

TEST(FreeClusters, FsprobeFreeEqualsBlkls)
{
    if (!HaveTools("mkfs.fat mcopy mdel blkls fsstat"))
        GTEST_SKIP() << "mkfs.fat, mtools or sleuthkit missing";
    TempDir dir;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; mkdir in; for i in 1 2 3 4 5; do head -c $((i * 7000)) /dev/urandom > in/f$i.bin; done"), 0);
    struct Image {
        const char* name;
        int bits, sector, perCluster, sizeKiB;
        const char* remove;
    };
    const Image images[] = {
        {"fat12.img", 12, 512, 4, 2000, "f1.bin f3.bin"},     // cluster 2 free again, the last cluster free
        {"fat16-64k.img", 16, 512, 128, 300000, "f2.bin"},    // clusters larger than a raw read
        {"fat32.img", 32, 512, 1, 36000, "f1.bin f4.bin"},
    };
    for (const Image& im : images) {
        SCOPED_TRACE(im.name);
        std::string path = dir.File(im.name);
        ASSERT_TRUE(MakeFatImage(path, im.bits, im.sector, im.perCluster, im.sizeKiB, "'" + dir.File("in") + "'/*"));
        std::string remove = "export MTOOLS_SKIP_CHECK=1; for f in " + std::string(im.remove) + "; do mdel -i '" + path +
                             "' ::/$f; done";
        ASSERT_EQ(RunTool(remove), 0);
        std::string ours = Output(Fsprobe() + " free '" + path + "'");
        std::string theirs = Output("blkls '" + path + "'");
        size_t slack = NonClusteredBytes(path, (DWORD)im.sector);
        ASSERT_GE(theirs.size(), slack);
        theirs.resize(theirs.size() - slack);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        // In-process: the stream starts at the first free cluster.
        DocumentOnImage on(dir, im.name);
        ASSERT_TRUE(on.Ok());
        CFreeClusterStream stream(on.doc.m_volume);
        if (std::string(im.name) == "fat12.img") {
            EXPECT_EQ(stream.GetCurrentCluster(), 2u);
            EXPECT_TRUE(on.doc.m_volume->IsClusterUnused(0, on.doc.m_volume->GetLastClusterNumber()));
        }
    }
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (ntfs.empty())
        GTEST_SKIP() << "the shared NTFS fixture is missing";
    ASSERT_EQ(RunTool("cp '" + ntfs + "' '" + dir.File("ntfs.img") + "'"), 0);
    std::string ours = Output(Fsprobe() + " free '" + dir.File("ntfs.img") + "'");
    std::string theirs = Output("blkls '" + dir.File("ntfs.img") + "'");
    EXPECT_GT(ours.size(), 0u);
    EXPECT_TRUE(ours == theirs) << ours.size() << " against " << theirs.size();
}

// Cluster numbers of blkls -l with -a (used) or -A (free).
std::set<DWORD> BlklsUnits(const std::string& image, const char* option)
{
    std::set<DWORD> units;
    std::istringstream in(Output("blkls -l " + std::string(option) + " '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long k;
        char flag;
        if (sscanf(line.c_str(), "%llu|%c", &k, &flag) == 2)
            units.insert((DWORD)k);
    }
    return units;
}

TEST(FreeClusters, NtfsDispatchersAndClusterMapFollowTheBitmap)
{
    std::string ntfs = SharedFixturePath("ntfs-basic.img");
    if (ntfs.empty() || !HaveTools("blkls"))
        GTEST_SKIP() << "the shared NTFS fixture or sleuthkit is missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cp '" + ntfs + "' '" + dir.File("ntfs.img") + "'"), 0);
    std::set<DWORD> used = BlklsUnits(dir.File("ntfs.img"), "-a");
    std::set<DWORD> free = BlklsUnits(dir.File("ntfs.img"), "-A");
    DocumentOnImage on(dir, "ntfs.img");
    ASSERT_TRUE(on.Ok());
    CDiskVolume& v = *on.doc.m_volume;
    ASSERT_EQ(v.m_fsCode, FS_NTFS);
    // The Sleuth Kit's cluster range (the volume counts one cluster more:
    // it takes its size from the image, not the boot sector).
    DWORD last = (DWORD)(used.size() + free.size() - 1);
    ASSERT_LE(last, v.GetLastClusterNumber());
    auto nextIn = [&](const std::set<DWORD>& s, DWORD k) -> DWORD {
        auto it = s.upper_bound(k);
        return it == s.end() ? 0 : *it;
    };
    auto prevIn = [&](const std::set<DWORD>& s, DWORD k) -> DWORD {
        auto it = s.lower_bound(k);
        return it == s.begin() ? 0 : *std::prev(it);
    };
    // Answers beyond that range count as none.
    auto in = [&](DWORD k) { return k > last ? 0 : k; };
    int wrong = 0;
    for (DWORD k = 0; k <= last && wrong < 10; ++k) {
        bool isFree = free.count(k) != 0;
        wrong += (v.IsClusterUnused(0, k) != 0) != isFree;
        wrong += in(v.SeekFreeClusterForward(0, k)) != nextIn(free, k);
        wrong += in(v.SeekUsedClusterForward(0, k)) != nextIn(used, k);
        wrong += v.SeekFreeClusterBackward(0, k) != prevIn(free, k);
        wrong += v.SeekUsedClusterBackward(0, k) != prevIn(used, k);
        if (wrong)
            ADD_FAILURE() << "cluster " << k;
    }
    EXPECT_EQ(wrong, 0);
    // The cluster map: every used cluster has the end-of-chain mark, every
    // free one 0.
    v.m_buildClusterMap = 1;
    ASSERT_TRUE(v.LoadAllocationTables());
    ASSERT_TRUE(v.HasAllocationTables());
    size_t mismatches = 0;
    for (DWORD k = 0; k <= last; ++k)
        mismatches += (v.GetFatEntry(0, k) == v.GetEndOfChainMark()) != (used.count(k) != 0);
    EXPECT_EQ(mismatches, 0u);
    CFreeClusterStream stream(&v);
    EXPECT_EQ(stream.GetCurrentCluster(), *free.begin());
}
}
