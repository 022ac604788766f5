// Template 149 offscreen over memory disks holding FAT16 boot sectors made by
// mkfs.fat: where the walk looks on 255 heads of 63 sectors, the count text,
// Cancel after the current cylinder, a failed read, the CD pass over an ISO
// image made by genisoimage, and the dialog through the dialog interface;
// screenshots of the template.
#include "unixfs/ui/UnixLabelScanDlg.h"

#include "core/DiskVolumeFields.h"
#include "core/MemoryVolumeForTest.h"
#include "core/PartitionList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/StringTable.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const std::vector<BYTE>& FatBootSector()
{
    static std::vector<BYTE> sector;
    static bool tried = false;
    if (!tried) {
        tried = true;
        TempDir dir;
        if (RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -s 1 -n SIXTEEN f.img 8000 >/dev/null") == 0) {
            std::string bytes = ReadHostFile(dir.File("f.img"));
            sector.assign(bytes.begin(), bytes.begin() + 512);
        }
    }
    return sector;
}

// A drive whose reads can run a hook (Cancel, a screenshot) at one sector.
class HookedDisk : public CMemoryVolume {
public:
    HookedDisk(IVolumeEngine* engine, ULONGLONG sectors) : CMemoryVolume(engine, sectors, 512, SOURCE_PHYSICAL) {}
    int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
    {
        if (m_hook && s <= m_hookSector && m_hookSector < s + (ULONGLONG)n) {
            auto hook = m_hook;
            m_hook = nullptr;
            hook();
        }
        return CMemoryVolume::ReadRaw(buffer, s, n);
    }
    ULONGLONG m_hookSector = 0;
    std::function<void()> m_hook;
};

class LabelScanDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        if (FatBootSector().empty())
            GTEST_SKIP() << "mkfs.fat missing";
        engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE1");
    }
    void TearDown() override { FinishWindowTest(); }

    std::unique_ptr<HookedDisk> Disk(ULONGLONG sectors, const std::vector<ULONGLONG>& boots)
    {
        auto disk = std::make_unique<HookedDisk>(&volumeEngine, sectors);
        std::fill(disk->m_data.begin(), disk->m_data.end(), 0);
        disk->m_heads = 255;
        disk->m_sectorsPerTrack = 63;
        for (ULONGLONG s : boots)
            memcpy(&disk->m_data[s * 512], FatBootSector().data(), 512);
        return disk;
    }
    int Run(CDiskVolume& volume, CUnixLabelScanDlg& dialog)
    {
        dialog.m_engine = &engine;
        dialog.m_volume = &volume;
        dialog.m_partitions = &list;
        return (int)dialog.DoModal();
    }
    std::vector<ULONGLONG> Starts() const
    {
        std::vector<ULONGLONG> starts;
        for (int i = 0; i < list.GetCount(); ++i)
            starts.push_back(list.GetAt(i).m_startSector);
        return starts;
    }

    TestEngine volumeEngine;
    CRecoveryEngine engine;
    CPartitionList list;
};

TEST_F(LabelScanDialog, WalksCylinderAndTrackStartsAndShowsTheCount)
{
    // 0, 63, 16,065, 16,128, ...; one sector off is not looked at.
    auto disk = Disk(60000, {0, 62, 63, 64, 16064, 16065, 16128, 16129, 32130, 48195, 48258});
    bool grabbed = false;
    CUnixLabelScanDlg dialog;
    disk->m_hookSector = 48195;
    disk->m_hook = [&] { grabbed = winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("label-scan-149")); };
    EXPECT_EQ(Run(*disk, dialog), IDOK);
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(Starts(), (std::vector<ULONGLONG>{0, 63, 16065, 16128, 32130, 48195, 48258}));
    EXPECT_EQ(dialog.m_countText, CString("7"));
    CString drive;
    drive.Format(LoadStringText(51294).c_str(), engine.GetDriveNumber() + 1);
    EXPECT_EQ(dialog.m_driveText, drive);
    EXPECT_EQ(dialog.m_result, LABEL_SCAN_FINISHED);
}

TEST_F(LabelScanDialog, CancelEndsAfterTheCurrentCylinderAndAFailedReadEnds)
{
    auto disk = Disk(80000, {0, 16065, 32130, 48195, 64260});
    CUnixLabelScanDlg dialog;
    // Cancel while cylinder 1 is read: the walk ends after it.
    disk->m_hookSector = 16065 + 2048 - 16065 % 2048;
    disk->m_hook = [&] { ::PostMessage(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(Run(*disk, dialog), IDCANCEL);
    EXPECT_EQ(dialog.m_result, LABEL_SCAN_STOPPED);
    EXPECT_EQ(Starts(), (std::vector<ULONGLONG>{0, 16065}));

    // A sector that cannot be read ends the walk; the finds stay.
    list.Free();
    auto bad = Disk(80000, {0, 16065, 32130, 48195, 64260});
    bad->m_bad[32130] = -1;
    CUnixLabelScanDlg second;
    EXPECT_EQ(Run(*bad, second), IDCANCEL);
    EXPECT_EQ(second.m_result, LABEL_SCAN_READ_FAILED);
    EXPECT_EQ(Starts(), (std::vector<ULONGLONG>{0, 16065}));
}

TEST_F(LabelScanDialog, CdPassReadsTwoKilobyteSectorsZeroToSixteen)
{
    if (RunTool("command -v genisoimage >/dev/null") != 0)
        GTEST_SKIP() << "genisoimage missing";
    TempDir dir;
    ASSERT_EQ(RunTool("mkdir '" + dir.File("t") + "' && echo x > '" + dir.File("t/a.txt") + "' && genisoimage -quiet -V "
                      "LABELCD -o '" + dir.File("cd.iso") + "' '" + dir.File("t") + "' 2>/dev/null"),
              0);
    std::string iso = ReadHostFile(dir.File("cd.iso"));
    HookedDisk cd(&volumeEngine, iso.size() / 512);
    memcpy(cd.m_data.data(), iso.data(), iso.size() / 512 * 512);
    cd.m_heads = cd.m_sectorsPerTrack = 0;
    cd.m_fsCode = FS_CDFS;
    engine.SetSource(SOURCE_DISK_IMAGE, 0, dir.File("cd.iso").c_str());
    CUnixLabelScanDlg dialog;
    EXPECT_EQ(Run(cd, dialog), IDOK);
    EXPECT_EQ(cd.m_sectorSize, 2048);
    ASSERT_EQ(Starts(), (std::vector<ULONGLONG>{16}));
    EXPECT_EQ(list.GetAt(0).m_fsCode, FS_CDFS);
    EXPECT_STREQ(list.GetAt(0).m_label, "LABELCD");
}

TEST_F(LabelScanDialog, RunsThroughTheDialogInterfaceAndEndsAtOnceForOtherSources)
{
    auto disk = Disk(20000, {63});
    CUnixLabelScanDialogs dialogs;
    dialogs.Install();
    DialogRequest request;
    request.engine = &engine;
    request.volume = disk.get();
    request.list = &list;
    EXPECT_EQ(RunModalDialog(CUnixLabelScanDlg::kTemplate, request), IDOK);
    EXPECT_EQ(Starts(), (std::vector<ULONGLONG>{63}));
    // A logical drive is no disk: nothing is walked.
    list.Free();
    engine.SetSource(SOURCE_LOGICAL, 0, "\\\\.\\C:");
    EXPECT_EQ(RunModalDialog(CUnixLabelScanDlg::kTemplate, request), IDOK);
    EXPECT_EQ(list.GetCount(), 0);
    dialogs.Remove();
}

} // namespace
