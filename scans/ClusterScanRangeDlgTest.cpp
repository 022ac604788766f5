// The cluster range dialogs: the bounds by file system, the sliders and the
// edits following each other, OK's checks and messages in their order, the
// file-type groups and the options OK sets, the 1890 timer, the mail box of
// 447, and the database scan flow through the dialog over real sources (an
// image made by mkfs.fat and a flat file).
#include "scans/ClusterScanRangeDlg.h"

#include "core/DiskVolumeNT.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/test/TestHooks.h"
#include "scans/ClusterRangeEditDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Text(HWND h, int id)
{
    char text[256] = {};
    GetDlgItemText(h, id, text, sizeof text);
    return text;
}

int Pos(HWND h, int id)
{
    return (int)SendDlgItemMessage(h, id, TBM_GETPOS, 0, 0);
}

// The slider moved to p by the user: its position, then the scroll message.
void Slide(HWND h, int id, int p)
{
    HWND slider = GetDlgItem(h, id);
    SendMessage(slider, TBM_SETPOS, TRUE, p);
    SendMessage(h, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, p), (LPARAM)slider);
}

void Click(HWND h, int id, bool check)
{
    CheckDlgButton(h, id, check ? BST_CHECKED : BST_UNCHECKED);
    SendMessage(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(h, id));
}

bool Checked(HWND h, int id)
{
    return IsDlgButtonChecked(h, id) == BST_CHECKED;
}

bool Enabled(HWND h, int id)
{
    return IsWindowEnabled(GetDlgItem(h, id)) != FALSE;
}

class ClusterRangeDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        // A FAT16 volume of 1,000 clusters of 4 sectors.
        m_volume.m_fsCode = FS_FAT;
        m_volume.m_clusterCount = 1000;
        m_volume.m_sectorsPerCluster = 4;
        m_volume.m_totalSectors = 4100;
    }
    void TearDown() override { FinishWindowTest(); }
    // Runs a dialog over the volume and the document; act works on it and
    // closes it (what it leaves open is cancelled).
    template <class Dialog>
    INT_PTR Run(const std::function<void(HWND)>& act)
    {
        Dialog dialog;
        dialog.m_volume = &m_volume;
        dialog.m_doc = &m_doc;
        savetest::ModalDriver driver;
        driver.Post([&](HWND h) {
            act(h);
            if (IsWindow(h) && IsWindowVisible(h))
                SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        INT_PTR result = dialog.DoModal();
        m_start = dialog.m_startValue;
        m_end = dialog.m_endValue;
        return result;
    }
    INT_PTR Run152(const std::function<void(HWND)>& act) { return Run<CClusterScanRangeDlg>(act); }
    void Ok(HWND h) { SendMessage(h, WM_COMMAND, IDOK, 0); }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& shown : m_prompt.Shown())
            ids.push_back(shown.stringId);
        return ids;
    }

    CDiskVolumeNT m_volume{nullptr};
    CCorvessaDoc m_doc;
    ScriptedPrompt m_prompt;
    ULONGLONG m_start = 0, m_end = 0;
};

TEST_F(ClusterRangeDlgTest, TheBoundsFollowTheFileSystemCode)
{
    struct Case {
        WORD code;
        ULONGLONG first, last;
    };
    // Clusters on FAT (2 to the count + 1), NTFS and the UNIX volumes (0 to
    // the count - 1); sectors on the others.
    const Case cases[] = {{1, 2, 1001}, {2, 2, 1001}, {3, 0, 999}, {7, 0, 999}, {8, 0, 999},
                          {9, 0, 999},  {0, 0, 4099}, {4, 0, 4099}, {5, 0, 4099}, {6, 0, 4099}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_volume.m_fsCode = c.code;
        EXPECT_EQ(Run152([&](HWND h) {
                      EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), std::to_string(c.first));
                      EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), std::to_string(c.last));
                      EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_START_SLIDER), 0);
                      EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_END_SLIDER), 100);
                      Ok(h);
                  }),
                  IDOK);
        EXPECT_EQ(m_start, c.first);
        EXPECT_EQ(m_end, c.last);
    }
    EXPECT_TRUE(m_prompt.Shown().empty());
    // No clusters at all: the first cluster number alone.
    m_volume.m_fsCode = FS_NTFS;
    m_volume.m_clusterCount = 0;
    Run152([&](HWND h) {
        EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "0");
        Ok(h);
    });
    EXPECT_EQ(m_end, 0u);
}

TEST_F(ClusterRangeDlgTest, TheCaptionsTellTheEndsWithTheirMegabytes)
{
    m_volume.m_clusterCount = 300000; // clusters of 2 KiB: the last, 300001, ends at 585 MB
    m_volume.m_totalSectors = 1200100;
    Run152([&](HWND h) {
        std::string start = AnsiToUtf8(Text(h, IDC_CLUSTER_RANGE_START_CAPTION).c_str());
        std::string end = AnsiToUtf8(Text(h, IDC_CLUSTER_RANGE_END_CAPTION).c_str());
        EXPECT_EQ(start, "開始位置: 2 (0MB)");
        EXPECT_EQ(end, "終了位置: 300001 (585MB)");
        winui::test::Grab(h, winui::test::GrabPath("dialog-152"));
    });
}

TEST_F(ClusterRangeDlgTest, ADiskImageSourceIsNoted)
{
    for (int kind : {SOURCE_DISK_IMAGE, SOURCE_LOGICAL}) {
        CCorvessaDoc doc;
        doc.m_engine.SetSource(kind, -1, "S:\\disk.img");
        CClusterScanRangeDlg dialog;
        dialog.m_volume = &m_volume;
        dialog.m_doc = &m_doc;
        dialog.m_engine = &doc.m_engine;
        std::string note;
        savetest::ModalDriver driver;
        driver.Post([&](HWND h) {
            note = Text(h, IDC_CLUSTER_RANGE_IMAGE_NOTE);
            SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        dialog.DoModal();
        EXPECT_EQ(note, kind == SOURCE_DISK_IMAGE ? LoadStringText(IDS_CLUSTER_RANGE_IMAGE_NOTE) : std::string()) << kind;
    }
}

TEST_F(ClusterRangeDlgTest, SlidersAndEditsPullEachOther)
{
    // FAT: clusters 2 to 1001, 999 apart.
    EXPECT_EQ(Run152([&](HWND h) {
                  Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 50);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), "501") << "2 + 999 * 50 / 100";
                  Slide(h, IDC_CLUSTER_RANGE_END_SLIDER, 30);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "301");
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), "301") << "the start follows the end down";
                  EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_START_SLIDER), 30);
                  Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 70);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "701") << "the end follows the start up";
                  EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_END_SLIDER), 70);
                  Slide(h, IDC_CLUSTER_RANGE_END_SLIDER, 100);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "1001");
                  // Typed values move their sliders and leave the text as typed.
                  struct Case {
                      int edit, slider;
                      const char* text;
                      int pos;
                  };
                  const Case cases[] = {
                      {IDC_CLUSTER_RANGE_START_EDIT, IDC_CLUSTER_RANGE_START_SLIDER, "251", 24},
                      {IDC_CLUSTER_RANGE_START_EDIT, IDC_CLUSTER_RANGE_START_SLIDER, "1", 0},
                      {IDC_CLUSTER_RANGE_START_EDIT, IDC_CLUSTER_RANGE_START_SLIDER, "4294967295", 100},
                      {IDC_CLUSTER_RANGE_END_EDIT, IDC_CLUSTER_RANGE_END_SLIDER, "801", 79},
                      {IDC_CLUSTER_RANGE_END_EDIT, IDC_CLUSTER_RANGE_END_SLIDER, "99999", 100},
                      {IDC_CLUSTER_RANGE_END_EDIT, IDC_CLUSTER_RANGE_END_SLIDER, "", 100},
                  };
                  for (const Case& c : cases) {
                      SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, "2");
                      SetDlgItemText(h, IDC_CLUSTER_RANGE_END_EDIT, "1001");
                      SetDlgItemText(h, c.edit, c.text);
                      EXPECT_EQ(Pos(h, c.slider), c.pos) << c.text;
                      EXPECT_EQ(Text(h, c.edit), c.text);
                  }
                  // An emptied edit is refilled when a slider moves.
                  SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, "");
                  SetDlgItemText(h, IDC_CLUSTER_RANGE_END_EDIT, "");
                  Slide(h, IDC_CLUSTER_RANGE_END_SLIDER, 100);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), "0");
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "1001");
                  Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 0);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), "2");
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(m_start, 2u);
    EXPECT_EQ(m_end, 1001u);
}

TEST_F(ClusterRangeDlgTest, LettersInTheStartFieldThenOkAreRefused)
{
    m_prompt.AnswerAll(IDOK);
    EXPECT_EQ(Run152([&](HWND h) {
                  Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 40);
                  SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, "12ab");
                  EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_START_SLIDER), 0);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_START_EDIT), "12ab") << "the text stays";
                  Ok(h);
                  EXPECT_TRUE(IsWindowVisible(h)) << "the dialog stays open";
              }),
              IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<UINT>{IDS_CLUSTER_RANGE_REFUSED});
}

TEST_F(ClusterRangeDlgTest, AOneClusterVolumeIgnoresTyping)
{
    m_volume.m_fsCode = FS_NTFS;
    m_volume.m_clusterCount = 1; // cluster 0 only
    Run152([&](HWND h) {
        Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 50);
        SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, "xyz");
        SetDlgItemText(h, IDC_CLUSTER_RANGE_END_EDIT, "77");
        EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_START_SLIDER), 50) << "no edit moves a slider";
        EXPECT_EQ(Pos(h, IDC_CLUSTER_RANGE_END_SLIDER), 100);
    });
}

TEST_F(ClusterRangeDlgTest, OkChecksTheRangeInItsOrder)
{
    struct Case {
        const char* start;
        const char* end;
        UINT message; // 0: accepted
    };
    // FAT: 2 to 1001.
    const Case cases[] = {
        {"2", "1001", 0},
        {"500", "500", 0},
        {"", "1001", IDS_CLUSTER_RANGE_REFUSED},
        {"2", "1x", IDS_CLUSTER_RANGE_REFUSED},
        {"1", "1002", IDS_CLUSTER_RANGE_REFUSED},
        {"1", "1001", IDS_CLUSTER_RANGE_START_LOW},
        {"0", "0", IDS_CLUSTER_RANGE_START_LOW},
        {"2", "1002", IDS_CLUSTER_RANGE_END_HIGH},
        {"1500", "1002", IDS_CLUSTER_RANGE_END_HIGH},
        {"600", "500", IDS_CLUSTER_RANGE_REVERSED},
    };
    m_prompt.AnswerAll(IDOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        m_prompt.Clear();
        INT_PTR result = Run152([&](HWND h) {
            SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, c.start);
            SetDlgItemText(h, IDC_CLUSTER_RANGE_END_EDIT, c.end);
            Ok(h);
        });
        if (c.message == 0) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(m_prompt.Shown().empty());
            EXPECT_EQ(std::to_string(m_start), c.start);
            EXPECT_EQ(std::to_string(m_end), c.end);
        } else {
            EXPECT_EQ(result, IDCANCEL) << "the dialog stays open";
            EXPECT_EQ(Messages(), std::vector<UINT>{c.message});
        }
    }
}

TEST_F(ClusterRangeDlgTest, TheGroupBoxesFollowTheChoiceAndOkSetsTheOptions)
{
    // The defaults: every group but mail, and the groups chosen.
    EXPECT_EQ(Run152([&](HWND h) {
                  EXPECT_TRUE(Checked(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES));
                  EXPECT_TRUE(Checked(h, IDC_CLUSTER_RANGE_PICTURES));
                  EXPECT_TRUE(Checked(h, IDC_CLUSTER_RANGE_OFFICE));
                  EXPECT_FALSE(Checked(h, IDC_CLUSTER_RANGE_MAIL));
                  EXPECT_TRUE(Enabled(h, IDC_CLUSTER_RANGE_MAIL));
                  Click(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES, false);
                  for (int id : {IDC_CLUSTER_RANGE_MAIL, IDC_CLUSTER_RANGE_PICTURES, IDC_CLUSTER_RANGE_OFFICE})
                      EXPECT_FALSE(Enabled(h, id)) << id;
                  Click(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES, true);
                  EXPECT_TRUE(Enabled(h, IDC_CLUSTER_RANGE_OFFICE));
                  Click(h, IDC_CLUSTER_RANGE_MAIL, true);
                  Click(h, IDC_CLUSTER_RANGE_OFFICE, false);
                  Click(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES, false);
                  Ok(h);
              }),
              IDOK);
    m_doc.m_skipLostFolders = 1;
    EXPECT_EQ(m_doc.m_recogniserOptions[0], 1u) << "every type";
    EXPECT_EQ(m_doc.m_recogniserOptions[1], 0u) << "pictures";
    EXPECT_EQ(m_doc.m_recogniserOptions[2], 1u) << "Office";
    EXPECT_EQ(m_doc.m_recogniserOptions[3], 0u) << "mail";
    // All types set: the boxes start grey, and OK clears the folder switch.
    EXPECT_EQ(Run152([&](HWND h) {
                  EXPECT_FALSE(Checked(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES));
                  EXPECT_FALSE(Enabled(h, IDC_CLUSTER_RANGE_PICTURES));
                  EXPECT_FALSE(Checked(h, IDC_CLUSTER_RANGE_OFFICE));
                  EXPECT_TRUE(Checked(h, IDC_CLUSTER_RANGE_MAIL));
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(m_doc.m_skipLostFolders, 0u);
    // Cancel leaves the document alone.
    m_doc.m_skipLostFolders = 1;
    EXPECT_EQ(Run152([&](HWND h) {
                  Click(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES, true);
                  Click(h, IDC_CLUSTER_RANGE_PICTURES, false);
              }),
              IDCANCEL);
    EXPECT_EQ(m_doc.m_recogniserOptions[0], 1u);
    EXPECT_EQ(m_doc.m_recogniserOptions[1], 0u);
    EXPECT_EQ(m_doc.m_skipLostFolders, 1u);
}

TEST_F(ClusterRangeDlgTest, TimerEndsAsOk)
{
    EXPECT_EQ(Run152([&](HWND h) {
                  Slide(h, IDC_CLUSTER_RANGE_START_SLIDER, 10);
                  SendMessage(h, WM_TIMER, 1889, 0);
                  EXPECT_TRUE(IsWindowVisible(h)) << "another timer";
                  SendMessage(h, WM_TIMER, IDT_CLUSTER_RANGE_OK, 0);
              }),
              IDOK);
    EXPECT_EQ(m_start, 101u);
    EXPECT_EQ(m_end, 1001u);
}

TEST_F(ClusterRangeDlgTest, TheMailStoreRangeDialogHasTheMailBox)
{
    m_prompt.AnswerAll(IDOK);
    EXPECT_EQ(Run<CClusterRangeEditDlg>([&](HWND h) {
                  EXPECT_FALSE(Checked(h, IDC_CLUSTER_RANGE_MAIL)) << "mail excluded by default";
                  EXPECT_EQ(GetDlgItem(h, IDC_CLUSTER_RANGE_CHOOSE_TYPES), nullptr);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "1001");
                  Slide(h, IDC_CLUSTER_RANGE_END_SLIDER, 20);
                  EXPECT_EQ(Text(h, IDC_CLUSTER_RANGE_END_EDIT), "201");
                  Click(h, IDC_CLUSTER_RANGE_MAIL, true);
                  winui::test::Grab(h, winui::test::GrabPath("dialog-447"));
                  // Out of the volume: 51250 only, whatever the fault.
                  for (const char* start : {"1", "", "300"}) {
                      SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, start);
                      Ok(h);
                  }
                  SetDlgItemText(h, IDC_CLUSTER_RANGE_START_EDIT, "100");
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(Messages(), std::vector<UINT>(3, IDS_CLUSTER_RANGE_REFUSED));
    EXPECT_EQ(m_start, 100u);
    EXPECT_EQ(m_end, 201u);
    EXPECT_EQ(m_doc.m_recogniserOptions[3], 0u);
}

// Stands in for the scan dialog: keeps the range it was given.
class CRecordingScan : public IDialogFactory {
public:
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        templates.push_back(templateId);
        first = request.first;
        last = request.last;
        return IDOK;
    }
    std::vector<UINT> templates;
    ULONGLONG first = 0, last = 0;
};

class ClusterScanRange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        m_previous = GetDialogFactory();
        SetDialogFactory(&m_scan);
        m_range.Install();
        m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive S folder=" + m_dir.Path());
    }
    void TearDown() override
    {
        m_range.Remove();
        SetDialogFactory(m_previous);
        FinishWindowTest();
    }
    // Runs the flow over the source, answering the range question (after
    // moving the start slider to startPos); the range it showed.
    std::string Run(int kind, const char* path, int answer, int drive = -1, int startPos = 0)
    {
        CCorvessaDoc doc;
        EXPECT_TRUE(doc.m_engine.Initialize());
        doc.m_volume = doc.m_engine.GetVolume();
        doc.m_engine.SetSource(kind, drive, path);
        std::string shown;
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            shown = Text(hwnd, IDC_CLUSTER_RANGE_START_EDIT) + "-" + Text(hwnd, IDC_CLUSTER_RANGE_END_EDIT);
            if (startPos)
                Slide(hwnd, IDC_CLUSTER_RANGE_START_SLIDER, startPos);
            SendMessage(hwnd, WM_COMMAND, answer, 0);
        });
        doc.RunDbClusterScanFlow();
        doc.m_volume = nullptr;
        return shown;
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_drives;
    IDialogFactory* m_previous = nullptr;
    CRecordingScan m_scan;
    CClusterScanRangeDialogs m_range;
};

} // namespace

TEST_F(ClusterScanRange, AFatVolumeOffersItsClusters)
{
    const std::string image = m_dir.File("fat.img");
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ASSERT_EQ(RunTool("mkfs.fat -C -F 16 -s 4 -S 512 '" + image + "' 16384 >/dev/null"), 0);
    std::vector<unsigned char> boot(512);
    std::ifstream(image, std::ios::binary).read((char*)boot.data(), 512);
    unsigned reserved = boot[14] | boot[15] << 8, fats = boot[16], rootEntries = boot[17] | boot[18] << 8;
    unsigned total = boot[19] | boot[20] << 8, fatSectors = boot[22] | boot[23] << 8;
    if (total == 0)
        total = boot[32] | boot[33] << 8 | boot[34] << 16 | (unsigned)boot[35] << 24;
    unsigned data = reserved + fats * fatSectors + rootEntries * 32 / 512;
    unsigned clusters = (total - data) / boot[13];
    // The image as a drive of its own.
    m_drives.reset();
    m_drives = std::make_unique<ScopedDriveTable>(m_dir.File("drives.conf"), "drive S folder=" + m_dir.Path() +
                                                                                 "\ndrive F type=3 image=" + image + " folder=" + m_dir.Path());
    EXPECT_EQ(Run(SOURCE_LOGICAL, "F:\\", IDOK, -1, 50), "2-" + std::to_string(clusters + 1));
    EXPECT_EQ(m_scan.templates, std::vector<UINT>{270});
    EXPECT_EQ(m_scan.first, 2u + (clusters - 1) / 2) << "half way";
    EXPECT_EQ(m_scan.last, clusters + 1);
}

TEST_F(ClusterScanRange, AFlatFileOffersItsSectorsAndCancelEndsTheFlow)
{
    ASSERT_EQ(RunTool("head -c 1048576 /dev/zero > '" + m_dir.File("flat.img") + "'"), 0);
    EXPECT_EQ(Run(SOURCE_FLAT_FILE, "S:\\flat.img", IDOK), "0-2047");
    EXPECT_EQ(m_scan.last, 2047u);
    m_scan.templates.clear();
    EXPECT_EQ(Run(SOURCE_FLAT_FILE, "S:\\flat.img", IDCANCEL), "0-2047");
    EXPECT_TRUE(m_scan.templates.empty()) << "Cancel ends the flow before the scan";
}
