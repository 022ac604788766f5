#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"

#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A FAT16 boot sector with named fields, to be patched by the cases.
std::vector<BYTE> Fat16Boot()
{
    std::vector<BYTE> b(512, 0);
    b[0] = 0xEB;
    memcpy(&b[3], "mkfs.fat", 8);
    PutLe16(&b[11], 512);
    b[13] = 4;             // sectors per cluster
    PutLe16(&b[14], 4);    // reserved
    b[16] = 2;             // FATs
    PutLe16(&b[17], 512);  // root entries
    PutLe16(&b[19], 40960);
    PutLe16(&b[22], 40);   // sectors per FAT
    memcpy(&b[43], "VOLUME1    ", 11);
    memcpy(&b[54], "FAT16   ", 8);
    PutLe16(&b[510], 0xAA55);
    return b;
}

struct Fixture : ::testing::Test {
    TestEngine engine;
    ScriptedPrompt prompt;
};

using Geometry = Fixture;
using BootSector = Fixture;

TEST_F(Geometry, FreshVolumeAndReset)
{
    CMemoryVolume v(&engine, 10);
    v.ResetGeometry();
    EXPECT_EQ(v.m_sectorSize, 512);
    EXPECT_EQ(v.m_totalSectors, 268435456u);
    EXPECT_STREQ(v.m_fsName, "Unknown");
    EXPECT_EQ(v.m_rootEntries, 0x7FFF);
    EXPECT_EQ(v.m_ntfsIndexRecordBytes, 2048u);
    v.m_wholeDrive = 0;
    v.ResetSourceState(FALSE);
    EXPECT_EQ(v.m_wholeDrive, 1u);
    v.ResetSourceState(TRUE);
    EXPECT_EQ(v.m_wholeDrive, 0u);
}

TEST_F(Geometry, ChsRoundTripAndPacking)
{
    CMemoryVolume v(&engine, 10);
    v.m_sectorsPerTrack = 63;
    v.m_heads = 255;
    v.m_sectorsPerCylinder = 63 * 255;
    for (ULONGLONG s : {0ULL, 62ULL, 63ULL, 16064ULL, 16065ULL, 1234567ULL, 65535ULL * 16065 + 16064}) {
        WORD c, h, n;
        v.LbaToChs(s, c, h, n);
        EXPECT_EQ(v.ChsToLba(c, h, n), s);
    }
    BYTE chs[3];
    PackChs(1023, 254, 63, chs);
    EXPECT_EQ(chs[0], 254);
    EXPECT_EQ(chs[1], 0xFF);
    EXPECT_EQ(chs[2], 0xFF);
    WORD c, h, n;
    EXPECT_EQ(UnpackChs(chs, c, h, n), 63);
    EXPECT_EQ(c, 1023);
    EXPECT_EQ(h, 254);
    BYTE entry[16] = {0};
    for (BYTE type : {0x05, 0x0F, 0x85, 0x07, 0x83}) {
        entry[4] = type;
        EXPECT_EQ(IsExtendedPartitionType(entry), type == 0x05 || type == 0x0F || type == 0x85) << (int)type;
    }
}

TEST_F(Geometry, AbsoluteSectorsFirstClustersAndManualGeometry)
{
    CMemoryVolume v(&engine, 10);
    v.m_partition.m_startSector = 1000;
    v.m_baseSector = 2000;
    v.m_fsCode = 8;
    EXPECT_EQ(v.ToAbsoluteSector(0), 1000u);
    v.m_fsCode = 7;
    EXPECT_EQ(v.ToAbsoluteSector(5), 2005u);

    BYTE dirEntry[32] = {0};
    PutLe16(dirEntry + 20, 0x0001);
    PutLe16(dirEntry + 26, 0x0203);
    v.m_fsCode = FS_FAT32;
    EXPECT_EQ(v.GetDirEntryFirstCluster(dirEntry), 0x10203u);
    v.m_fsCode = FS_NTFS;
    EXPECT_EQ(v.GetDirEntryFirstCluster(dirEntry), 0u);
    v.m_fsCode = FS_CDFS;
    EXPECT_EQ(v.GetDirEntryFirstCluster(dirEntry), 0x203u);

    v.m_totalSectors = 10000;
    v.m_manualDataStart = 100;
    v.m_manualSectorsPerCluster = 8;
    v.m_manualFsCode = 1;
    v.ApplyManualGeometry();
    EXPECT_STREQ(v.m_fsName, "FAT");
    EXPECT_EQ(v.m_clusterCount, 9900u / 8);
    EXPECT_EQ(v.ClusterToSector(2), 100u);
    EXPECT_EQ(v.ClusterToSector(3), 108u);
    EXPECT_EQ(v.SectorToCluster(109), 3u);
    EXPECT_EQ(v.ToAbsoluteSector(1), 101u);
}

TEST_F(Geometry, RecordIs152LittleEndianBytesThatRoundTrip)
{
    CMemoryVolume v(&engine, 10);
    v.ResetGeometry();
    strcpy(v.m_label, "LABEL");
    strcpy(v.m_fsName, "FAT32");
    v.m_fsCode = 2;
    v.m_sectorSize = 4096;
    v.m_totalSectors = 0x123456789ULL;
    v.m_rootLocation = 2;
    v.m_mftCluster = 0xAABBCCDDEEULL;
    BYTE r[VOLUME_GEOMETRY_SIZE];
    v.GetGeometryRecord(r);
    EXPECT_STREQ((const char*)r, "LABEL");
    EXPECT_STREQ((const char*)r + 50, "FAT32");
    EXPECT_EQ(GetLe16(r + 60), 2);
    EXPECT_EQ(GetLe16(r + 62), 4096);
    EXPECT_EQ(GetLe64(r + 72), 0x123456789ULL);
    EXPECT_EQ(GetLe32(r + 88), 2u);
    EXPECT_EQ(GetLe32(r + 96), 1024u);
    EXPECT_EQ(GetLe64(r + 120), 0xAABBCCDDEEULL);
    CMemoryVolume w(&engine, 10);
    w.SetGeometryRecord(r);
    BYTE again[VOLUME_GEOMETRY_SIZE];
    w.GetGeometryRecord(again);
    EXPECT_EQ(memcmp(r, again, sizeof r), 0);
}

TEST_F(BootSector, Fat16FieldsAndClusterArithmetic)
{
    CMemoryVolume v(&engine, 10);
    std::vector<BYTE> b = Fat16Boot();
    ASSERT_TRUE(v.ParseBootSector(b.data(), FALSE));
    EXPECT_EQ(v.m_fsCode, FS_FAT);
    EXPECT_STREQ(v.m_fsName, "FAT16");
    EXPECT_EQ(v.m_clusterSize, 2048u);
    // Root at 4 + 2 x 40 = 84, 32 sectors long; data from 116.
    EXPECT_EQ(v.ClusterToSector(0), 84u);
    EXPECT_EQ(v.ClusterToSector(2), 116u);
    EXPECT_EQ(v.SectorToCluster(90), 0u);
    EXPECT_EQ(v.SectorToCluster(116 + 9), 4u);
    EXPECT_EQ(v.m_clusterCount, (40960u - 116) / 4);
    EXPECT_EQ(v.GetLastClusterNumber(), (DWORD)v.m_clusterCount + 1);
    EXPECT_EQ(v.GetNextClusterWrap(v.GetLastClusterNumber()), 2u);
    EXPECT_EQ(v.GetPrevClusterWrap(2), v.GetLastClusterNumber());

    memset(&b[54], ' ', 8);
    ASSERT_TRUE(v.ParseBootSector(b.data(), FALSE));
    EXPECT_STREQ(v.m_fsName, "FAT12");
}

TEST_F(BootSector, RegionBoundsFromTheirThreeInputs)
{
    CMemoryVolume v(&engine, 10);
    std::vector<BYTE> b = Fat16Boot();
    ASSERT_TRUE(v.ParseBootSector(b.data(), FALSE));
    v.m_regionBounds.startSector = 1000;
    v.m_regionBounds.firstCluster = 2;
    v.m_regionBounds.lastCluster = 5;
    // Cluster 6 starts at 116 + 4 x 4 = 132: cluster 5 ends at 131.
    EXPECT_EQ(v.ComputeRegionSectors(), 131u);
    const CRegionBounds& r = v.m_regionBounds;
    EXPECT_EQ(r.counters[0], 2u);
    EXPECT_EQ(r.counters[1], 2u);
    EXPECT_EQ(r.counters[2], 0u);
    EXPECT_EQ(r.length, 4u) << "the reserved sectors";
    EXPECT_EQ(r.lastSector, 1003u);
    EXPECT_EQ(r.secondStart, 1002u);
    EXPECT_EQ(r.secondZero, 0u);
    EXPECT_EQ(r.firstClusterSector, 116u);
    EXPECT_EQ(r.lastClusterSector, 131u);

    // NTFS: the length is the MFT cluster's first sector.
    v.m_fsCode = FS_NTFS;
    v.m_sectorsPerCluster = 8;
    v.m_partition.m_startSector = 0;
    v.m_mftCluster = 4;
    v.m_regionBounds.startSector = 0;
    v.m_regionBounds.firstCluster = 0;
    v.m_regionBounds.lastCluster = 0;
    EXPECT_EQ(v.ComputeRegionSectors(), v.ClusterToSector(1) - 1);
    EXPECT_EQ(v.m_regionBounds.length, v.ClusterToSector(4));
    EXPECT_EQ(v.m_regionBounds.lastSector, v.ClusterToSector(4) - 1);
}

TEST_F(BootSector, RefusedGeometry)
{
    struct Case {
        const char* what;
        void (*patch)(std::vector<BYTE>&);
        bool message;
    } cases[] = {
        {"sector size 520", [](std::vector<BYTE>& b) { PutLe16(&b[11], 520); }, true},
        {"sector size 8192", [](std::vector<BYTE>& b) { PutLe16(&b[11], 8192); }, true},
        {"no sectors", [](std::vector<BYTE>& b) { PutLe16(&b[19], 0); }, true},
        {"no FATs", [](std::vector<BYTE>& b) { b[16] = 0; }, true},
        {"data past the end", [](std::vector<BYTE>& b) { PutLe16(&b[22], 30000); }, true},
        {"no FAT32 text", [](std::vector<BYTE>& b) { PutLe16(&b[22], 0); }, true},
        {"zero sectors per cluster", [](std::vector<BYTE>& b) { b[13] = 0; }, false},
        {"zero sector size", [](std::vector<BYTE>& b) { PutLe16(&b[11], 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryVolume v(&engine, 10);
        std::vector<BYTE> b = Fat16Boot();
        c.patch(b);
        prompt.Clear();
        if (c.message)
            prompt.Answer(IDOK);
        EXPECT_FALSE(v.ParseBootSector(b.data(), FALSE));
        EXPECT_EQ(v.m_sectorSize, 512);
        ASSERT_EQ(prompt.Shown().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompt.Shown()[0].stringId, 51210u);
        }
        // Quiet parses show nothing.
        prompt.Clear();
        EXPECT_FALSE(v.ParseBootSector(b.data(), TRUE));
        EXPECT_TRUE(prompt.Shown().empty());
    }
    CMemoryVolume v(&engine, 10);
    std::vector<BYTE> b = Fat16Boot();
    PutLe16(&b[11], 520);
    EXPECT_FALSE(v.ParseBootSector(b.data(), TRUE));
    EXPECT_EQ(v.m_status, VOLUME_FAILED);
    EXPECT_EQ(v.m_totalSectors, DEFAULT_TOTAL_SECTORS);
    EXPECT_STREQ(v.m_fsName, "Unknown");
}

TEST_F(BootSector, NtfsRecordSizes)
{
    struct Case {
        WORD sectorSize;
        BYTE spc;
        DWORD recordValue, indexValue;
        DWORD recordSectors, recordBytes, indexBytes;
    } cases[] = {
        {512, 8, 0xF6, 0xF4, 2, 1024, 4096},
        {512, 8, 0x02, 0x01, 16, 8192, 4096},
        {512, 1, 0xF0, 0xF4, 128, 65536, 4096},
        {4096, 1, 0xF6, 0x01, 1, 4096, 4096},
        {512, 8, 0x99, 0xFF, 1, 512, 2},
    };
    for (const Case& c : cases) {
        CMemoryVolume v(&engine, 10);
        BYTE boot[512] = {0};
        memcpy(boot + 3, "NTFS    ", 8);
        PutLe16(boot + 11, c.sectorSize);
        boot[13] = c.spc;
        PutLe64(boot + 0x28, 80000);
        PutLe64(boot + 0x30, 4);
        PutLe64(boot + 0x38, 2);
        PutLe32(boot + 0x40, c.recordValue);
        PutLe32(boot + 0x44, c.indexValue);
        v.m_sectorSize = c.sectorSize;
        v.m_sectorsPerCluster = c.spc;
        v.SetNtfsGeometry(boot);
        EXPECT_EQ(v.m_ntfsRecordSectors, c.recordSectors) << c.recordValue;
        EXPECT_EQ(v.m_ntfsRecordBytes, c.recordBytes) << c.recordValue;
        EXPECT_EQ(v.m_ntfsIndexRecordBytes, c.indexBytes) << c.indexValue;
        EXPECT_EQ(v.m_clusterCount, 80000u / c.spc);
        EXPECT_EQ(v.m_mftCluster, 4u);
        EXPECT_EQ(v.m_mftMirrorCluster, 2u);
    }
}

TEST_F(BootSector, UpdateSequenceCheck)
{
    CMemoryVolume v(&engine, 10);
    v.m_ntfsRecordBytes = 1024;
    std::vector<BYTE> r(1024, 0);
    PutLe32(&r[0], 0x454C4946);
    PutLe16(&r[4], 48);
    PutLe16(&r[6], 3);
    PutLe16(&r[48], 0x1234);
    PutLe16(&r[50], 0xAAAA);
    PutLe16(&r[52], 0xBBBB);
    PutLe16(&r[510], 0x1234);
    PutLe16(&r[1022], 0x1234);
    std::vector<BYTE> good = r;
    ASSERT_TRUE(v.ApplyMftUpdateSequence(good.data()));
    EXPECT_EQ(GetLe16(&good[510]), 0xAAAA);
    EXPECT_EQ(GetLe16(&good[1022]), 0xBBBB);
    std::vector<BYTE> bad = r;
    PutLe16(&bad[1022], 0x9999);
    EXPECT_FALSE(v.ApplyMftUpdateSequence(bad.data()));
    EXPECT_EQ(GetLe16(&bad[510]), 0xAAAA); // the first block stays restored
    std::vector<BYTE> tooMany = r;
    PutLe16(&tooMany[6], 4);
    EXPECT_FALSE(v.ApplyMftUpdateSequence(tooMany.data()));
}

TEST_F(BootSector, DetectVolumeTypeFillsAnEntry)
{
    CMemoryVolume v(&engine, 10);
    std::vector<BYTE> b = Fat16Boot();
    CPartitionEntry e;
    ASSERT_TRUE(v.DetectVolumeType(b.data(), e));
    EXPECT_EQ(e.m_fsCode, FS_FAT);
    EXPECT_STREQ(e.m_fsName, "FAT16");
    EXPECT_STREQ(e.m_label, "VOLUME1");
    EXPECT_EQ(e.m_sectorCount, 40960u);

    memset(&b[54], ' ', 8);
    EXPECT_FALSE(v.DetectVolumeType(b.data(), e));
    memcpy(&b[3], "MSWIN4.1", 8); // no type text: only an OEM name ending in IHC passes
    memcpy(&b[3], "XXXXXIHC", 8);
    ASSERT_TRUE(v.DetectVolumeType(b.data(), e));
    EXPECT_STREQ(e.m_fsName, "FAT12");

    memset(&b[43], ' ', 11);
    ASSERT_TRUE(v.DetectVolumeType(b.data(), e));
    EXPECT_STREQ(e.m_label, "No Label");

    BYTE ntfs[512] = {0};
    memcpy(ntfs + 3, "NTFS    ", 8);
    PutLe32(ntfs + 40, 123456);
    PutLe32(ntfs + 44, 1);
    PutLe16(ntfs + 510, 0xAA55);
    ASSERT_TRUE(v.DetectVolumeType(ntfs, e));
    EXPECT_EQ(e.m_sectorCount, 0x100000000ull + 123456u); // past 2^32 sectors
    EXPECT_STREQ(e.m_label, "NTFS");

    BYTE blank[512] = {0};
    EXPECT_FALSE(v.DetectVolumeType(blank, e));
}

} // namespace
