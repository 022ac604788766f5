// The candidate questions of the lost-partition search: the FAT kind
// preselected by the cluster size, the NTFS cluster size chosen as bytes
// and read back as sectors (never 0), and the found partition's texts.
#include "scans/LostPartDialogs.h"

#include "core/DiskVolumeNT.h"
#include "platform/winui/CommCtrl.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Text(HWND h, int id)
{
    char text[128] = {};
    GetDlgItemText(h, id, text, sizeof text);
    return text;
}

void Click(HWND h, int id)
{
    SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(h, id));
}

class LostPartDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    INT_PTR Run(CDialog& dialog, const std::function<void(HWND)>& act)
    {
        savetest::ModalDriver driver;
        driver.Post([&](HWND h) {
            act(h);
            if (IsWindow(h) && IsWindowVisible(h))
                SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        return dialog.DoModal();
    }
    ScriptedPrompt m_prompt;
};

TEST_F(LostPartDialogsTest, FatKindPreselectedByTheClusterSize)
{
    struct Case {
        DWORD sectorsPerCluster;
        int checked;
        WORD kind;
    };
    for (const Case& c : {Case{16, IDC_LOSTPART_FAT32, 2}, Case{17, IDC_LOSTPART_FAT16, 1}, Case{1, IDC_LOSTPART_FAT32, 2},
                          Case{64, IDC_LOSTPART_FAT16, 1}}) {
        SCOPED_TRACE(c.sectorsPerCluster);
        CLostPartTypeDlg dialog;
        dialog.m_sectorsPerCluster = c.sectorsPerCluster;
        dialog.m_dataStart = 976;
        EXPECT_EQ(Run(dialog,
                      [&](HWND h) {
                          EXPECT_EQ(IsDlgButtonChecked(h, c.checked), (UINT)BST_CHECKED);
                          EXPECT_EQ(Text(h, IDC_LOSTPART_DATA_START), "976");
                          EXPECT_EQ(Text(h, IDC_LOSTPART_CLUSTER_SIZE), std::to_string(c.sectorsPerCluster));
                          if (c.sectorsPerCluster == 16)
                              winui::test::Grab(h, winui::test::GrabPath("dialog-223"));
                          Click(h, IDOK);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.m_fatKind, c.kind);
    }
    // The radio buttons choose the kind.
    CLostPartTypeDlg dialog;
    dialog.m_sectorsPerCluster = 8;
    EXPECT_EQ(Run(dialog,
                  [&](HWND h) {
                      Click(h, IDC_LOSTPART_FAT16);
                      Click(h, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(dialog.m_fatKind, 1);
}

TEST_F(LostPartDialogsTest, ClusterSizeInBytesBecomesSectorsPerCluster)
{
    struct Case {
        WORD sectorSize;
        DWORD sectorsPerCluster;
        const char* selected;  // the entry shown at the start
        int choose;            // entry chosen (-1 keep)
        DWORD result;
    };
    const Case cases[] = {
        {512, 8, "4096", -1, 8},    {512, 3, "512", -1, 1},     {512, 128, "65536", -1, 128},
        {2048, 1, "2048", 7, 32},   {512, 2, "1024", 0, 1},     {4096, 1, "4096", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " on " + std::to_string(c.sectorSize));
        CDiskVolumeNT volume(nullptr);
        volume.m_sectorSize = c.sectorSize;
        CClusterSizeDlg dialog;
        dialog.m_volume = &volume;
        dialog.m_sectorsPerCluster = c.sectorsPerCluster;
        dialog.m_partitionStart = 577536;
        EXPECT_EQ(Run(dialog,
                      [&](HWND h) {
                          EXPECT_EQ(Text(h, IDC_LOSTPART_CLUSTER_SIZE), c.selected);
                          EXPECT_EQ(Text(h, IDC_LOSTPART_DATA_START), "577536");
                          if (c.choose >= 0)
                              SendDlgItemMessage(h, IDC_LOSTPART_CLUSTER_SIZE, CB_SETCURSEL, c.choose, 0);
                          if (c.sectorsPerCluster == 8)
                              winui::test::Grab(h, winui::test::GrabPath("dialog-173"));
                          SetDlgItemText(h, IDC_LOSTPART_DATA_START, "577600");
                          Click(h, IDOK);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.m_sectorsPerCluster, c.result);
        EXPECT_EQ(dialog.m_partitionStart, 577600u);
    }
}

TEST_F(LostPartDialogsTest, AClusterBelowTheSectorSizeIsRefused)
{
    m_prompt.AnswerAll(IDOK);
    struct Case {
        WORD sectorSize;
        int choose;
    };
    for (const Case& c : {Case{2048, 0}, Case{2048, 1}, Case{4096, 2}}) {
        SCOPED_TRACE(c.choose);
        m_prompt.Clear();
        CDiskVolumeNT volume(nullptr);
        volume.m_sectorSize = c.sectorSize;
        CClusterSizeDlg dialog;
        dialog.m_volume = &volume;
        dialog.m_sectorsPerCluster = 1;
        bool stayed = false;
        EXPECT_EQ(Run(dialog,
                      [&](HWND h) {
                          SendDlgItemMessage(h, IDC_LOSTPART_CLUSTER_SIZE, CB_SETCURSEL, c.choose, 0);
                          Click(h, IDOK);
                          stayed = IsWindowVisible(h) != 0;
                      }),
                  IDCANCEL);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(m_prompt.Shown().size(), 1u);
        EXPECT_EQ(m_prompt.Shown()[0].stringId, 51250u);
        EXPECT_EQ(dialog.m_sectorsPerCluster, 1u) << "unchanged";
    }
}

TEST_F(LostPartDialogsTest, FoundPartitionShowsItsTexts)
{
    CFoundPartitionDlg dialog;
    dialog.m_fsName = "FAT32";
    dialog.m_start = "36864(18M)";
    dialog.m_label = "LOSTFAT32";
    dialog.m_size = "540672(264M)";
    EXPECT_EQ(Run(dialog,
                  [&](HWND h) {
                      EXPECT_EQ(Text(h, IDC_FOUND_FS_NAME), "FAT32");
                      EXPECT_EQ(Text(h, IDC_FOUND_START), "36864(18M)");
                      EXPECT_EQ(Text(h, IDC_FOUND_LABEL), "LOSTFAT32");
                      EXPECT_EQ(Text(h, IDC_FOUND_SIZE), "540672(264M)");
                      winui::test::Grab(h, winui::test::GrabPath("dialog-160"));
                      Click(h, IDOK);
                  }),
              IDOK);
}

} // namespace
