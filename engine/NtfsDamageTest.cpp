// Damaged MFT records, run lists and LZNT1 chunks give errors, never crashes.
#include "engine/NtfsCompression.h"
#include "engine/NtfsTestSupport.h"

#include "core/DiskVolumeFields.h"

#include <functional>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define HAVE_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HAVE_ASAN_ALLOCATOR 1
#endif
#endif
#ifdef HAVE_ASAN_ALLOCATOR
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace ntfstest;

namespace {

// A volume in memory with the fixture's NTFS geometry and one record at sector 0.
struct RecordVolume {
    TestEngine engine;
    CMemoryVolume volume{&engine, 64};
    explicit RecordVolume(const std::vector<BYTE>& record, ULONGLONG clusters)
    {
        volume.m_fsCode = FS_NTFS;
        volume.m_sectorsPerCluster = 8;
        volume.m_clusterSize = 4096;
        volume.m_ntfsRecordBytes = 1024;
        volume.m_ntfsRecordSectors = 2;
        volume.m_ntfsIndexRecordBytes = 4096;
        volume.m_clusterCount = clusters;
        volume.m_firstRecords.assign(10240, 0);
        std::copy(record.begin(), record.end(), volume.m_data.begin());
    }
};

// Raw bytes (update sequence not applied) of record n of ntfs-basic.img.
std::vector<BYTE> RawRecord(NtfsImage& image, ULONGLONG n)
{
    CDiskVolume& v = image.Volume();
    std::vector<BYTE> raw(1024);
    LONGLONG sector = v.GetMftRecordLocation(n);
    EXPECT_GT(sector, 0);
    EXPECT_EQ(v.ReadSectors(raw.data(), (ULONGLONG)sector + v.GetPartitionStart(), 2), 2);
    return raw;
}

// Offset of the first attribute of type in a raw record.
DWORD AttributeAt(const std::vector<BYTE>& r, DWORD type)
{
    DWORD a = GetLe16(r.data() + 0x14);
    while (a + 8 <= r.size() && GetLe32(r.data() + a) != type && GetLe32(r.data() + a) != 0xFFFFFFFF)
        a += GetLe32(r.data() + a + 4);
    return a;
}

// Bytes the heap holds now.
size_t HeapInUse()
{
#ifdef HAVE_ASAN_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

} // namespace

TEST(NtfsDamage, DamagedRecordsAreRefused)
{
    if (FixtureDir().empty())
        GTEST_SKIP() << "shared NTFS fixtures not found";
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    const std::vector<BYTE> keep = RawRecord(image, 70);  // resident data
    const std::vector<BYTE> large = RawRecord(image, 72); // non-resident, deleted
    const ULONGLONG clusters = image.Volume().m_clusterCount;
    {
        RecordVolume good(keep, clusters);
        CNtfsInode inode;
        ASSERT_TRUE(inode.LoadAtSector(&good.volume, 0));
        BYTE text[16] = {};
        EXPECT_EQ(inode.ReadAttribute(NTFS_ATTR_DATA, nullptr, 0, text, sizeof text), 11u);
        RecordVolume goodLarge(large, clusters);
        ASSERT_TRUE(inode.LoadAtSector(&goodLarge.volume, 0));
    }
    struct Case {
        const char* what;
        const std::vector<BYTE>* base;
        ULONGLONG clusters;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    const Case cases[] = {
        {"bad update sequence", &keep, clusters, [](std::vector<BYTE>& r) { r[510] ^= 1; }},
        {"update-sequence count past the record", &keep, clusters, [](std::vector<BYTE>& r) { PutLe16(r.data() + 6, 9); }},
        {"attribute length 0", &keep, clusters,
         [](std::vector<BYTE>& r) { PutLe32(r.data() + GetLe16(r.data() + 0x14) + 4, 0); }},
        {"attribute length past the record", &keep, clusters,
         [](std::vector<BYTE>& r) { PutLe32(r.data() + GetLe16(r.data() + 0x14) + 4, 0x10000); }},
        {"name past the attribute", &keep, clusters,
         [](std::vector<BYTE>& r) { r[AttributeAt(r, NTFS_ATTR_DATA) + 9] = 200; }},
        {"value past the attribute", &keep, clusters,
         [](std::vector<BYTE>& r) { PutLe32(r.data() + AttributeAt(r, NTFS_ATTR_DATA) + 16, 5000); }},
        {"run list past the volume", &large, 8, [](std::vector<BYTE>&) {}},
        {"mapping pair wider than 4 bytes", &large, clusters,
         [](std::vector<BYTE>& r) {
             DWORD a = AttributeAt(r, NTFS_ATTR_DATA);
             r[a + GetLe16(r.data() + a + 32)] = 0x15;
         }},
        {"mapping pairs past the attribute", &large, clusters,
         [](std::vector<BYTE>& r) {
             DWORD a = AttributeAt(r, NTFS_ATTR_DATA);
             PutLe16(r.data() + a + 32, (WORD)(GetLe32(r.data() + a + 4) - 1));
         }},
        {"runs that end before the last VCN", &large, clusters,
         [](std::vector<BYTE>& r) {
             DWORD a = AttributeAt(r, NTFS_ATTR_DATA);
             PutLe64(r.data() + a + 24, 1u << 30);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> record = *c.base;
        c.damage(record);
        RecordVolume v(record, c.clusters);
        CNtfsInode inode;
        EXPECT_FALSE(inode.LoadAtSector(&v.volume, 0));
        EXPECT_FALSE(inode.IsLoaded());
    }
}

TEST(NtfsDamage, MappingPairsDecode)
{
    // 16 clusters at 256, 8 at 256 - 16, then a hole of 5.
    std::vector<BYTE> h(64 + 16, 0);
    PutLe32(h.data() + 4, (DWORD)h.size());
    h[8] = 1;
    PutLe64(h.data() + 24, 28);
    PutLe16(h.data() + 32, 64);
    const BYTE pairs[] = {0x21, 0x10, 0x00, 0x01, 0x11, 0x08, 0xF0, 0x01, 0x05, 0x00};
    memcpy(h.data() + 64, pairs, sizeof pairs);
    CNtfsAttribute a;
    ASSERT_TRUE(DecodeRunlist(a, h.data(), (DWORD)h.size(), 4096, 1000));
    ASSERT_EQ(a.m_runs.size(), 3u);
    EXPECT_EQ(a.m_runs[0].m_cluster, 256u);
    EXPECT_EQ(a.m_runs[0].m_length, 16u);
    EXPECT_EQ(a.m_runs[1].m_cluster, 240u);
    EXPECT_EQ(a.m_runs[1].m_length, 8u);
    EXPECT_EQ(a.m_runs[2].m_cluster, NTFS_SPARSE_CLUSTER);
    EXPECT_EQ(a.m_runTotal, 29u);
    // A piece that does not continue the runs is refused.
    CNtfsAttribute b;
    PutLe64(h.data() + 16, 3);
    EXPECT_FALSE(DecodeRunlist(b, h.data(), (DWORD)h.size(), 4096, 1000));
    // So is a run that leaves the volume.
    CNtfsAttribute c;
    PutLe64(h.data() + 16, 0);
    EXPECT_FALSE(DecodeRunlist(c, h.data(), (DWORD)h.size(), 4096, 260));
}

TEST(NtfsDamage, Lznt1ChunksDecodeOrFail)
{
    // "abc" and a back-reference of displacement 3 and length 9.
    const BYTE good[] = {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x06, 0x20};
    std::vector<BYTE> out(4096, 0xEE);
    ASSERT_TRUE(DecompressLznt1(out.data(), 4096, good, sizeof good, 12));
    EXPECT_EQ(std::string((const char*)out.data(), 12), "abcabcabcabc");
    // A short chunk is filled up with zeros to its 4,096 bytes.
    ASSERT_TRUE(DecompressLznt1(out.data(), 4096, good, sizeof good, 4096));
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(out[4095], 0);
    struct Bad {
        const char* what;
        std::vector<BYTE> bytes;
    } bad[] = {
        {"back-reference at the first byte", {0x02, 0xB0, 0x01, 0x00, 0x00}},
        {"displacement before the chunk", {0x03, 0xB0, 0x02, 'a', 0x00, 0x30}},
        {"chunk longer than the input", {0xFF, 0xBF, 0x00, 'a'}},
        {"back-reference cut off", {0x02, 0xB0, 0x02, 'a', 0x00}},
        {"length past 4,096 bytes", {0x03, 0xB0, 0x02, 'a', 0xFF, 0x0F}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(DecompressLznt1(out.data(), 4096, b.bytes.data(), (DWORD)b.bytes.size(), 4096));
    }
    // A stored chunk is copied; the end of the input ends the stream.
    std::vector<BYTE> stored(2 + 4096, 'x');
    PutLe16(stored.data(), 0x3FFF);
    ASSERT_TRUE(DecompressLznt1(out.data(), 4096, stored.data(), (DWORD)stored.size(), 4096));
    EXPECT_EQ(out[4095], 'x');
}

// A compressed file whose record claims far more data than its runs cover:
// the reads past the runs are refused, and the chunk index is not sized
// from the claim.
TEST(NtfsDamage, CompressedSizeBeyondTheRunsIsRefused)
{
    if (FixtureDir().empty())
        GTEST_SKIP() << "shared NTFS fixtures not found";
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    std::vector<BYTE> record = RawRecord(image, 78); // compressed/c1.txt
    DWORD a = AttributeAt(record, NTFS_ATTR_DATA);
    ASSERT_LT(a + 64, 510u);
    ASSERT_NE(record[a + 8], 0); // non-resident
    ASSERT_NE(record[a + 12], 0); // compressed
    const ULONGLONG claims[] = {1ull << 40, 0x7FFFFFF0ull * 4096, 1ull << 46, ~0ull};
    for (ULONGLONG claim : claims) {
        SCOPED_TRACE(claim);
        std::vector<BYTE> damaged = record;
        PutLe64(damaged.data() + a + 40, claim); // allocated
        PutLe64(damaged.data() + a + 48, claim); // data
        PutLe64(damaged.data() + a + 56, claim); // initialized
        RecordVolume v(damaged, image.Volume().m_clusterCount);
        const size_t before = HeapInUse();
        CNtfsInode inode;
        if (!inode.LoadAtSector(&v.volume, 0))
            continue; // refused outright: as good
        CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
        ASSERT_NE(data, nullptr);
        std::vector<BYTE> buffer(65536, 0xEE);
        const ULONGLONG far[] = {claim - 4096, claim / 2, 1ull << 32, 200000};
        for (ULONGLONG at : far) {
            EXPECT_EQ(inode.ReadChunkedStream(*data, at, buffer.data(), 4096), 0u) << at;
            EXPECT_EQ(inode.ReadAttribute(NTFS_ATTR_DATA, nullptr, at, buffer.data(), 4096), 0u) << at;
        }
        inode.ReadChunkedStream(*data, 0, buffer.data(), (DWORD)buffer.size());
        EXPECT_LT(HeapInUse(), before + (1u << 20));
    }
}

// A non-resident attribute list that claims more bytes than its runs cover
// is refused, though the clusters after its run would read as a list.
TEST(NtfsDamage, AttributeListLongerThanItsRunsIsRefused)
{
    if (FixtureDir().empty())
        GTEST_SKIP() << "shared NTFS fixtures not found";
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    std::vector<BYTE> record = RawRecord(image, 72); // non-resident data
    DWORD a = AttributeAt(record, NTFS_ATTR_DATA);
    ASSERT_LT(a + 64, 510u);
    PutLe32(record.data() + a, NTFS_ATTR_ATTRIBUTE_LIST);
    PutLe64(record.data() + a + 24, 0); // one cluster: at cluster 1
    const BYTE pair[] = {0x11, 0x01, 0x01, 0x00};
    memcpy(record.data() + a + GetLe16(record.data() + a + 32), pair, sizeof pair);
    const DWORD self = GetLe32(record.data() + 0x2C);
    for (ULONGLONG claim : {4096ull, 8192ull}) {
        SCOPED_TRACE(claim);
        std::vector<BYTE> r = record;
        PutLe64(r.data() + a + 40, claim);
        PutLe64(r.data() + a + 48, claim);
        PutLe64(r.data() + a + 56, claim);
        RecordVolume v(r, image.Volume().m_clusterCount);
        // Clusters 1 and 2 hold list entries that name the record itself.
        for (size_t at = 4096; at < 3 * 4096; at += 32) {
            BYTE* e = v.volume.m_data.data() + at;
            PutLe32(e, NTFS_ATTR_STANDARD_INFORMATION);
            PutLe16(e + 4, 32);
            PutLe32(e + 16, self);
        }
        CNtfsInode inode;
        EXPECT_EQ(inode.LoadAtSector(&v.volume, 0), claim == 4096 ? TRUE : FALSE);
    }
}
