// Logical volumes read through their map: an HP-UX-style map over two member
// disks and a mapped two-member set read like the volume laid out flat, and
// the map's round trip through a backup file's logical-volume tables.
#include "core/DiskVolume.h"

#include "core/BackupFile.h"
#include "core/DiskVolumeFields.h"
#include "core/HpuxLvm.h"
#include "core/MemberDisk.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
const ULONGLONG kLpSectors = 8;
const ULONGLONG kDataStart = 16;

class CMemoryMember : public CMemberDisk {
public:
    explicit CMemoryMember(ULONGLONG sectors) : CMemberDisk(nullptr, MEMBER_NT_PHYSICAL), m_data(sectors * 512, 0)
    {
        m_totalSectors = sectors;
        m_sectorSize = 512;
    }
    BOOL Open(const char*) override { return TRUE; }
    int Read(BYTE* buffer, ULONGLONG sector, int count) override
    {
        if (sector >= m_totalSectors)
            return 0;
        int n = (int)std::min<ULONGLONG>((ULONGLONG)count, m_totalSectors - sector);
        memcpy(buffer, &m_data[sector * 512], (size_t)n * 512);
        return n;
    }
    std::vector<BYTE> m_data;
};

// Logical partitions 0..4 on (member, physical partition).
const struct {
    WORD member;
    DWORD partition;
} kLayout[] = {{1, 2}, {2, 0}, {1, 0}, {2, 3}, {1, 1}};
const ULONGLONG kLvSectors = sizeof kLayout / sizeof kLayout[0] * kLpSectors;

CHpuxLvmMap MakeMap()
{
    CHpuxLvmMap map;
    map.m_lvDataStart = kDataStart;
    map.m_lpSectors = kLpSectors;
    map.m_lpCount = sizeof kLayout / sizeof kLayout[0];
    for (const auto& l : kLayout) {
        LpMapEntry e;
        e.copies[0].member = l.member;
        e.copies[0].physicalPartition = l.partition;
        map.m_lpMap.push_back(e);
    }
    map.m_logicalVolume = 1;
    return map;
}

// Sector s of the flat volume holds s in its first 8 bytes and a fill.
void FillFlat(BYTE* sector, ULONGLONG s)
{
    memset(sector, (int)(s * 13 + 1), 512);
    memcpy(sector, &s, sizeof s);
}

class LogicalMapTest : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override
    {
        m_volume.m_setType = GetParam();
        for (int m = 0; m < 2; ++m) {
            auto* disk = new CMemoryMember(kDataStart + 4 * kLpSectors);
            m_volume.m_memberDisks.push_back(disk);
        }
        for (ULONGLONG s = 0; s < kLvSectors; ++s) {
            const auto& l = kLayout[s / kLpSectors];
            auto* disk = static_cast<CMemoryMember*>(m_volume.m_memberDisks[l.member - 1]);
            FillFlat(&disk->m_data[(kDataStart + l.partition * kLpSectors + s % kLpSectors) * 512], s);
        }
        m_volume.SetLogicalVolumeMap(MakeMap());
    }

    void ExpectFlat(CDiskVolume& v)
    {
        struct Span {
            ULONGLONG s;
            int n;
        } spans[] = {{0, 1}, {3, 5}, {6, 4}, {7, 17}, {0, (int)kLvSectors}, {kLvSectors - 2, 2}};
        for (const Span& span : spans) {
            SCOPED_TRACE(span.s);
            std::vector<BYTE> got((size_t)span.n * 512), want((size_t)span.n * 512);
            for (int i = 0; i < span.n; ++i)
                FillFlat(&want[(size_t)i * 512], span.s + i);
            EXPECT_EQ(v.ReadSectors(got.data(), span.s, span.n), span.n);
            EXPECT_TRUE(got == want);
        }
        std::vector<BYTE> past(512 * 2, 0xAA);
        EXPECT_EQ(v.ReadSectors(past.data(), kLvSectors, 2), 0) << "a sector past the map";
        EXPECT_EQ(past[0], 0) << "its first sector is zero-filled";
    }

    TestEngine m_engine;
    CMemoryVolume m_volume{&m_engine, 16};
};

TEST_P(LogicalMapTest, ReadsLikeTheVolumeLaidOutFlat)
{
    EXPECT_EQ(m_volume.m_logicalVolume, 1);
    EXPECT_EQ(m_volume.m_lpShift, 3u);
    EXPECT_EQ(m_volume.MapLogicalSector(8 * 3 + 5), kDataStart + 3 * kLpSectors + 5);
    ExpectFlat(m_volume);
}

TEST_P(LogicalMapTest, MapRoundTripsThroughABackupFile)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.txt"), "drive X type=3 folder=\"" + dir.Path() + "\"\n");
    // Section 1 of a backup of a logical volume (code 8): header, source
    // description, pairs 1 and 2, the tables at 512 and the boot area.
    m_volume.m_fsCode = 8;
    m_volume.m_sourceClass = 2;
    m_volume.m_memberNames = {CString("\\\\.\\PHYSICALDRIVE1"), CString("\\\\.\\PHYSICALDRIVE2")};
    memcpy(m_volume.m_memberSetHeader, "MEMBER-SET-HEAD!", 16);
    m_volume.m_memberSetValues[0] = 7;
    m_volume.m_memberSetValues[1] = 9;
    HANDLE f = CreateFile("X:\\lv.bup", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    BYTE geometry[VOLUME_GEOMETRY_SIZE];
    m_volume.GetGeometryRecord(geometry);
    std::string name = "\\\\.\\PHYSICALDRIVE1";
    BYTE fill[512];
    memset(fill, 0xFD, sizeof fill);
    ASSERT_TRUE(WriteBackupHeader(f, 1) && WriteU32(f, 2) && WriteU32(f, 0) && WriteU64(f, 1000) && WriteU32(f, 1) &&
                WriteGeometryRecord(f, geometry) && WriteU32(f, (DWORD)name.size()) &&
                WriteBytes(f, name.data(), (DWORD)name.size()) && WriteTablePair(f, 1, 512) &&
                WriteTablePair(f, 2, 1024) && PadToSector(f) == 512);
    ASSERT_TRUE(m_volume.WriteBackupMemberTables(f));
    ASSERT_EQ(PadToSector(f), 1024u);
    ASSERT_TRUE(WriteBytes(f, fill, 512) && WriteBytes(f, fill, 512));
    ASSERT_TRUE(BackupSeek(f, 56) && WriteU32(f, 2048));
    CloseHandle(f);

    class NamedEngine : public TestEngine {
    public:
        CString GetSourcePath() const override { return CString("\\\\.\\PHYSICALDRIVE1"); }
    } engine;
    CMemoryVolume restored(&engine, 16);
    restored.m_setType = GetParam();
    restored.m_sourceClass = 2;
    restored.m_memberDisks.swap(m_volume.m_memberDisks);
    restored.m_backupPath = "X:\\lv.bup";
    restored.m_bootFromBackup = 1;
    ASSERT_TRUE(restored.OpenBackupFile(FALSE));
    EXPECT_EQ(restored.m_lpCount, m_volume.m_lpCount);
    EXPECT_EQ(restored.m_lpSectors, kLpSectors);
    EXPECT_EQ(restored.m_lvDataStart, kDataStart);
    EXPECT_TRUE(restored.m_lpMap == m_volume.m_lpMap);
    ASSERT_EQ(restored.m_memberNames.size(), 2u);
    EXPECT_STREQ(restored.m_memberNames[1].GetString(), "\\\\.\\PHYSICALDRIVE2");
    EXPECT_EQ(memcmp(restored.m_memberSetHeader, "MEMBER-SET-HEAD!", 16), 0);
    EXPECT_EQ(restored.m_memberSetValues[1], 9u);
    EXPECT_EQ(restored.m_logicalVolume, 1);
    ExpectFlat(restored);
    restored.CloseBackupFile();
}

// Set type 0: a logical volume over member disks; 1: a mapped member set.
INSTANTIATE_TEST_SUITE_P(Sets, LogicalMapTest, ::testing::Values(0u, 1u));
}
