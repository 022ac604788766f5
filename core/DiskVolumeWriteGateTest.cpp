// The write gate over copies of a mkfs.fat image in a temporary folder:
// image files, logical and physical drives behind the drive table, the
// exclusive lock, the refusals and checked writes. No device is opened.
#include "core/DiskVolumeNT.h"

#include "platform/win32/FaultHooks.h"
#include "platform/win32/LastError.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

class GateEngine : public IVolumeEngine {
public:
    int GetSkipAllDefault() const override { return 1; }
};

class WriteGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v mkfs.fat >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat missing";
        ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 2 '" + dir.File("f.img") + "' 8192 >/dev/null"), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                   "drive S folder=" + dir.Path() + "\ndrive E type=3 image=" +
                                                       dir.File("f.img") + " fs=FAT\ndisk 1 image=" + dir.File("f.img"));
    }
    std::unique_ptr<CDiskVolumeNT> Open(const char* path, DWORD kind)
    {
        auto v = std::make_unique<CDiskVolumeNT>(&engine);
        v->ResetSourceState(FALSE);
        if (!v->OpenSource(path, kind))
            return nullptr;
        return v;
    }
    std::string SectorOfFile(ULONGLONG sector) { return ReadHostFile(dir.File("f.img")).substr(sector * 512, 512); }

    GateEngine engine;
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
};

TEST_F(WriteGate, WritesOnlyThroughTheGateAndReadsTheNewBytesBack)
{
    const char* sources[][2] = {{"S:\\f.img", "5"}, {"E:\\", "1"}, {"\\\\.\\PHYSICALDRIVE1", "2"}};
    BYTE fill = 0x40;
    for (const auto& source : sources) {
        SCOPED_TRACE(source[0]);
        auto v = Open(source[0], (DWORD)atoi(source[1]));
        ASSERT_NE(v, nullptr);
        std::vector<BYTE> sector(512, ++fill), back(512);
        DWORD error = 0;
        EXPECT_FALSE(v->WriteSourceSector(sector.data(), 200, &error)) << "not without the gate";
        EXPECT_NE(error, 0u);
        ASSERT_EQ(v->ReadSectors(back.data(), 200, 1), 1); // now in the sector cache
        UINT reason = 1;
        ASSERT_TRUE(v->BeginSourceWrite(&reason));
        EXPECT_EQ(reason, 0u);
        EXPECT_TRUE(v->WriteSourceSector(sector.data(), 200, &error));
        EXPECT_TRUE(v->EndSourceWrite());
        EXPECT_FALSE(v->IsSourceWriteOpen());
        ASSERT_EQ(v->ReadSectors(back.data(), 200, 1), 1);
        EXPECT_EQ(back, sector) << "the cache was emptied";
        const ULONGLONG base = v->m_sourceKind == SOURCE_PHYSICAL ? 0 : v->GetPartitionStart();
        EXPECT_EQ(SectorOfFile(200 + base), std::string(512, (char)fill));
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(WriteGate, RefusesSourcesThatCannotBeWrittenInPlace)
{
    auto v = Open("S:\\f.img", SOURCE_DISK_IMAGE);
    ASSERT_NE(v, nullptr);
    UINT reason = 0;
    v->m_isBinImage = 1;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51757u) << "sector image";
    v->m_isBinImage = 0;
    v->m_setType = 1;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51754u) << "member set";
    v->m_setType = 0;
    v->m_logicalVolume = 1;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51754u) << "logical volume";
    v->m_logicalVolume = 0;
    v->m_bootFromBackup = 1;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51756u) << "backup file";
    v->m_bootFromBackup = 0;
    const DWORD kind = v->m_sourceKind;
    v->m_sourceKind = SOURCE_REMOTE;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51755u) << "remote";
    v->m_sourceKind = SOURCE_CD_DRIVE;
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51758u) << "CD drive";
    v->m_sourceKind = kind;
    EXPECT_FALSE(v->IsSourceWriteOpen());

    // A block device in use: the exclusive open is refused (the hook
    // stands in for the kernel's EBUSY of a mounted device).
    auto disk = Open("\\\\.\\PHYSICALDRIVE1", SOURCE_PHYSICAL);
    ASSERT_NE(disk, nullptr);
    FaultSpec busy;
    busy.op = FaultOp::Open;
    busy.error = EBUSY;
    InjectFaultForPath(dir.File("f.img"), busy);
    EXPECT_FALSE(disk->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51759u);
    ClearFaults();

    // The lock: one writer at a time.
    ASSERT_TRUE(v->BeginSourceWrite(&reason));
    EXPECT_FALSE(disk->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51759u);
    v->EndSourceWrite();
    EXPECT_TRUE(disk->BeginSourceWrite(&reason));
    disk->EndSourceWrite();

    // A read-only image.
    ASSERT_EQ(RunTool("chmod 444 '" + dir.File("f.img") + "'"), 0);
    EXPECT_FALSE(v->BeginSourceWrite(&reason));
    EXPECT_EQ(reason, 51760u);
    RunTool("chmod 644 '" + dir.File("f.img") + "'");
}

TEST_F(WriteGate, AFailedWriteIsReportedNeverSkipped)
{
    auto v = Open("S:\\f.img", SOURCE_DISK_IMAGE);
    ASSERT_NE(v, nullptr);
    const std::string before = SectorOfFile(300);
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 300 * 512;
    full.end = 301 * 512;
    full.error = ENOSPC;
    InjectFaultForPath(dir.File("f.img"), full);
    ASSERT_TRUE(v->BeginSourceWrite(nullptr));
    std::vector<BYTE> sector(512, 0x77);
    DWORD error = 0;
    EXPECT_FALSE(v->WriteSourceSector(sector.data(), 300, &error));
    EXPECT_EQ(error, (DWORD)ERROR_DISK_FULL);
    EXPECT_TRUE(v->WriteSourceSector(sector.data(), 301, &error));
    v->EndSourceWrite();
    ClearFaults();
    EXPECT_EQ(SectorOfFile(300), before);
    EXPECT_EQ(SectorOfFile(301), std::string(512, 0x77));
    EXPECT_TRUE(prompt.Shown().empty()) << "no bad-sector question for writes";
    EXPECT_TRUE(prompt.BadSectorsAsked().empty());
}

} // namespace
