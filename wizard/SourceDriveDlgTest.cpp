// The source drive dialog offscreen over drives and disks of the drive table
// and of the test agent, and the backup-file chooser's description of backup
// files written by the backup writer.
#include "wizard/SourceDriveDlg.h"

#include "core/CancelPump.h"
#include "core/DiskVolumeFields.h"
#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/ui/CustomFormatDlg.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/FileDialog.h"
#include "testsupport/RemoteAgentForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/BackupFileDialog.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

class SourceDriveDlgTest : public testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        prompt.AnswerAll(IDOK);
        const std::string d = dir.Path();
        ASSERT_EQ(RunTool("cd '" + d + "' && mkfs.fat -C -F 12 a.img 1440 >/dev/null && "
                          "mkfs.fat -C -F 16 -n CDRIVE c.img 20000 >/dev/null && "
                          "mkfs.fat -C -F 16 -n DDRIVE d.img 20000 >/dev/null && "
                          "mkdir -p u && echo x > u/x && genisoimage -quiet -udf -o u.iso u && "
                          "truncate -s 1M disk0.img disk1.img"),
                  0);
        table = std::make_unique<ScopedDriveTable>(
            dir.File("drives.txt"), "drive A type=2 image=" + d + "/a.img\n"
                                    "drive C type=3 image=" + d + "/c.img label=CDRIVE fs=FAT16\n"
                                    "drive D type=3 image=" + d + "/d.img label=DDRIVE fs=FAT16\n"
                                    "drive N type=4 folder=" + d + " label=NET\n"
                                    "disk 0 image=" + d + "/disk0.img\n"
                                    "disk 1 image=" + d + "/disk1.img\n");
        ASSERT_TRUE(engine.Initialize());
    }
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        FinishWindowTest();
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (int i = 0; i < dialog.m_list.GetItemCount(); ++i)
            out.push_back((const char*)dialog.m_list.GetItemText(i, 0));
        return out;
    }
    int SelectedRow() { return dialog.m_list.GetNextItem(-1, LVNI_SELECTED); }
    void SelectTab(int index)
    {
        dialog.m_tab.SetCurSel(index);
        NMHDR change{dialog.m_tab.m_hWnd, IDC_SOURCE_TAB, TCN_SELCHANGE};
        dialog.SendMessage(WM_NOTIFY, IDC_SOURCE_TAB, (LPARAM)&change);
    }
    std::string Disk(int n)
    {
        char text[40];
        snprintf(text, sizeof text, LoadStringText(IDS_PHYSICAL_DRIVE_NAME).c_str(), n);
        return text;
    }

    ScriptedPrompt prompt;
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CRecoveryEngine engine;
    CSourceDriveDlg dialog;
};

TEST_F(SourceDriveDlgTest, LogicalDrivesAndHardDisks)
{
    dialog.m_engine = &engine;
    ASSERT_TRUE(dialog.Create(IDD_SOURCE_DRIVE));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(dialog.m_mode, 1u);
    EXPECT_EQ(dialog.m_tab.GetItemCount(), 2);
    // The floppy row, the labels of the fixed drives, no network drive.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Floppy (A:)", "CDRIVE (C:)", "DDRIVE (D:)"}));
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(dialog.m_rowValues, (std::vector<BYTE>{'A', 'C', 'D'}));
    winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("source-drive-logical"));
    // The browse image button stays in the dialog, clear of the backup field.
    RECT client{}, browse{}, field{}, overlap{};
    dialog.GetClientRect(&client);
    dialog.m_browse.GetWindowRect(&browse);
    ::GetWindowRect(::GetDlgItem(dialog.m_hWnd, 1101), &field);
    ::MapWindowPoints(nullptr, dialog.m_hWnd, (POINT*)&browse, 2);
    ::MapWindowPoints(nullptr, dialog.m_hWnd, (POINT*)&field, 2);
    EXPECT_TRUE(browse.left >= 0 && browse.top >= 0 && browse.right <= client.right && browse.bottom <= client.bottom);
    EXPECT_FALSE(::IntersectRect(&overlap, &browse, &field));

    SelectTab(1);
    EXPECT_EQ(dialog.m_mode, 2u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Disk(1), Disk(2)}));
    winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("source-drive-disks"));

    // Ctrl+Tab and Ctrl+Shift+Tab wrap around.
    ::SetFocus(dialog.m_list.m_hWnd);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, false, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 0);
    EXPECT_EQ(dialog.m_mode, 1u);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, true, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 1);
    EXPECT_EQ(dialog.m_mode, 2u);

    // A row chosen with the second button.
    dialog.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SOURCE_SECOND_CHOICE, BN_CLICKED), 0);
    EXPECT_EQ(dialog.m_chosen, 1);
    EXPECT_EQ(dialog.m_secondChoice, 1);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(SourceDriveDlgTest, ChoosingDrives)
{
    struct Case {
        const char* name;
        const char* extra; // one more drive table line for E:
        int row;           // row of E: or the drive chosen
        int letter;
        DWORD mode;
    };
    const std::string udf = dir.File("u.iso");
    const std::string fat = dir.File("c.img");
    for (const Case& c : {Case{"fixed FAT drive", nullptr, 1, 'C', 1},
                          Case{"fixed drive holding UDF", "type=3 label=DISC fs=UDF image=", 3, 'E', 6},
                          Case{"CD drive", "type=5 label=DISC fs=CDFS image=", 3, 'E', 6},
                          Case{"floppy", nullptr, 0, 'A', 1}}) {
        SCOPED_TRACE(c.name);
        std::string lines = "drive A type=2 image=" + dir.File("a.img") + "\ndrive C type=3 image=" + fat +
                            " label=CDRIVE fs=FAT16\ndrive D type=3 image=" + dir.File("d.img") + " label=DDRIVE\n";
        if (c.extra)
            lines += std::string("drive E ") + c.extra + udf + "\n";
        ScopedDriveTable drives(dir.File("drives2.txt"), lines);
        CSourceDriveDlg chooser;
        chooser.m_engine = &engine;
        ModalScript script;
        script.Then([&](CDialog& d) {
            auto& s = static_cast<CSourceDriveDlg&>(d);
            s.m_list.SetItemState(c.row, LVIS_SELECTED, LVIS_SELECTED);
            s.SendMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(chooser.DoModal(), IDOK);
        EXPECT_EQ(chooser.m_chosen, c.letter);
        EXPECT_EQ(chooser.m_mode, c.mode);
    }
    // No selected row: OK does nothing and the dialog stays open.
    CSourceDriveDlg chooser;
    chooser.m_engine = &engine;
    bool stayed = false;
    ModalScript script;
    script.Then([&](CDialog& d) {
        auto& s = static_cast<CSourceDriveDlg&>(d);
        for (int i = 0; i < s.m_list.GetItemCount(); ++i)
            s.m_list.SetItemState(i, 0, LVIS_SELECTED);
        s.SendMessage(WM_COMMAND, IDOK);
        stayed = ::IsWindow(s.m_hWnd) != FALSE;
        s.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(chooser.m_chosen, -1);
}

TEST_F(SourceDriveDlgTest, TheAgentsDisks)
{
    RemoteAgentForTest agent;
    for (int n = 0; n < 3; ++n) {
        ServedDrive disk;
        disk.path = "\\\\.\\PHYSICALDRIVE" + std::to_string(n);
        disk.image = dir.File("disk0.img");
        agent.AddDrive(disk);
    }
    ASSERT_TRUE(agent.Start(1000, 20000));
    ASSERT_TRUE(engine.ConnectRemote("127.0.0.1", agent.GetPort()));
    dialog.m_engine = &engine;
    dialog.m_mode = 3;
    ASSERT_TRUE(dialog.Create(IDD_SOURCE_DRIVE));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(dialog.m_remote, 1);
    EXPECT_EQ(dialog.m_mode, 2u);
    EXPECT_EQ(dialog.m_tab.GetItemCount(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Disk(1), Disk(2), Disk(3)}));
    winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("source-drive-remote"));
    // Ctrl+Tab on the one tab stays there.
    ::SetFocus(dialog.m_list.m_hWnd);
    winui::test::Key(dialog.m_list.m_hWnd, VK_TAB, false, true);
    PumpMessages(&dialog);
    EXPECT_EQ(dialog.m_tab.GetCurSel(), 0);
    bool askedForDisks = false;
    for (const AgentRequest& r : agent.GetLog())
        askedForDisks = askedForDisks || r.type == 17;
    EXPECT_TRUE(askedForDisks);

    // Without a link, mode 3 falls back to this machine's two tabs.
    engine.DisconnectRemote();
    CSourceDriveDlg local;
    local.m_engine = &engine;
    local.m_mode = 3;
    ASSERT_TRUE(local.Create(IDD_SOURCE_DRIVE));
    EXPECT_EQ(local.m_tab.GetItemCount(), 2);
    EXPECT_EQ(local.m_mode, 1u);
    local.DestroyWindow();
}

class ActiveView : public IActiveViewDocument {
public:
    explicit ActiveView(CCorvessaDoc* document) : m_document(document) { SetActiveViewDocumentSource(this); }
    ~ActiveView() override { SetActiveViewDocumentSource(nullptr); }
    CCorvessaDoc* GetActiveViewDocument() override { return m_document; }

private:
    CCorvessaDoc* m_document;
};

TEST_F(SourceDriveDlgTest, CustomFormatsOnlyForTheActiveView)
{
    dialog.m_engine = &engine;
    ASSERT_TRUE(dialog.Create(IDD_SOURCE_DRIVE));
    // From the wizard: no active view, nothing opens (an unexpected box would fail).
    dialog.SendMessage(WM_COMMAND, ID_SOURCE_CUSTOM_FORMATS);
    EXPECT_TRUE(prompt.Shown().empty());

    CCorvessaDoc document;
    ActiveView view(&document);
    CCorvessaDoc* shown = nullptr;
    ModalScript script;
    script.Then([&](CDialog& d) {
        if (auto* formats = dynamic_cast<CCustomFormatDlg*>(&d))
            shown = formats->m_document;
        d.EndDialog(IDCANCEL);
    });
    dialog.SendMessage(WM_COMMAND, ID_SOURCE_CUSTOM_FORMATS);
    EXPECT_EQ(shown, &document);
}

// Creation times of the backups of a file, from its section headers.
std::vector<long> SectionTimes(const std::string& path)
{
    std::vector<long> out;
    std::string bytes = ReadHostFile(path);
    size_t at = 0;
    for (int guard = 0; guard < 100 && at + 60 <= bytes.size(); ++guard) {
        const BYTE* p = (const BYTE*)bytes.data() + at;
        out.push_back((long)GetLe32(p + 52));
        DWORD next = GetLe32(p + 56);
        if (next <= at)
            break;
        at = next;
    }
    return out;
}

TEST_F(SourceDriveDlgTest, BackupChooserDescribesTheFile)
{
    // Three backups of one drive, written by the backup writer a second apart.
    const std::string bup = dir.File("three.bup");
    WriteHostFile(dir.File("backup-drives.txt"),
                  "replace\ndrive C type=3 image=" + dir.File("c.img") + " label=CDRIVE fs=FAT16\n");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && echo text > t.txt && mcopy -i c.img t.txt ::/t.txt"), 0);
    for (int i = 0; i < 3; ++i) {
        // Each backup after the first has a change to keep.
        if (i > 0) {
            ASSERT_EQ(RunTool("sleep 1 && cd '" + dir.Path() + "' && mcopy -i c.img t.txt ::/t" + std::to_string(i) +
                              ".txt"),
                      0);
        }
        ASSERT_EQ(RunTool("CORVESSA_DRIVES='" + dir.File("backup-drives.txt") + "' " + kFsprobe + " backup C: '" +
                          bup + "' > '" + dir.File("backup.log") + "' 2>&1"),
                  0)
            << ReadHostFile(dir.File("backup.log"));
    }
    std::vector<long> times = SectionTimes(bup);
    ASSERT_EQ(times.size(), 3u);

    dialog.m_engine = &engine;
    ASSERT_TRUE(dialog.Create(IDD_SOURCE_DRIVE));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &dialog, 1244));
    CString d1, d2, kind, driveSize, backupSize;
    ASSERT_EQ(ListBackupFileVolumes(("X:\\three.bup"), d1, d2, kind, driveSize, backupSize, &combo), 0)
        << "no drive X: here";
    ScopedDriveTable withFolder(dir.File("drives3.txt"), "drive X type=3 folder=" + dir.Path());
    ASSERT_EQ(ListBackupFileVolumes("X:\\three.bup", d1, d2, kind, driveSize, backupSize, &combo), 1);
    ASSERT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_TRUE(combo.IsWindowEnabled());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The local date and time as the date tool writes them.
        TempDir out;
        ASSERT_EQ(RunTool("date -d @" + std::to_string(times[(size_t)i]) + " '+%Y/%m/%d %-H:%M:%S' > '" +
                          out.File("d") + "'"),
                  0);
        std::string expected = ReadHostFile(out.File("d"));
        expected.pop_back();
        CString line;
        combo.GetLBText(i, line);
        EXPECT_EQ(std::string((const char*)line), expected);
    }
    EXPECT_EQ(std::string((const char*)d1), "CDRIVE");
    EXPECT_EQ(std::string((const char*)kind), LoadStringText(51255));
    // 20,000 KiB of 512-byte sectors.
    EXPECT_EQ(std::string((const char*)driveSize), "40000 (19M)");
    EXPECT_NE(std::string((const char*)backupSize).find(" ("), std::string::npos);
    EXPECT_EQ(backupSize.Right(2), CString("M)"));

    // Through the browse button: the file dialog's child lists the file's
    // backups, and the last one is taken.
    class ChooseFile : public IFileDialogScript {
    public:
        ChooseFile() { SetFileDialogScriptForTest(this); }
        ~ChooseFile() override { SetFileDialogScriptForTest(nullptr); }
        bool Answer(const FileDialogRequest& request, std::string& path, int&) override
        {
            seen = request;
            path = "X:\\three.bup";
            return true;
        }
        FileDialogRequest seen;
    } chooseFile;
    dialog.SendMessage(WM_COMMAND, IDC_SOURCE_BROWSE);
    EXPECT_EQ(std::string((const char*)dialog.m_backupPath), "X:\\three.bup");
    EXPECT_EQ(dialog.m_backupIndex, 2);
    EXPECT_NE(chooseFile.seen.child, nullptr);
    EXPECT_EQ(chooseFile.seen.fileName, "*.BUP");
    char shown[80] = {};
    ::GetDlgItemText(dialog.m_hWnd, IDC_SOURCE_BACKUP_PATH, shown, sizeof shown);
    EXPECT_STREQ(shown, "X:\\three.bup");

    // A wrong magic: every text empty, the combo empty and disabled.
    std::string damaged = ReadHostFile(bup);
    damaged[3] ^= 0x20;
    WriteHostFile(dir.File("bad.bup"), damaged);
    EXPECT_EQ(ListBackupFileVolumes("X:\\bad.bup", d1, d2, kind, driveSize, backupSize, &combo), 0);
    EXPECT_TRUE(d1.IsEmpty() && d2.IsEmpty() && kind.IsEmpty() && driveSize.IsEmpty() && backupSize.IsEmpty());
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_FALSE(combo.IsWindowEnabled());
    // One backup: selected, the combo stays disabled.
    std::string one = ReadHostFile(bup).substr(0, 60);
    PutLe32((BYTE*)one.data() + 56, 0);
    WriteHostFile(dir.File("one.bup"), one + ReadHostFile(bup).substr(60));
    EXPECT_EQ(ListBackupFileVolumes("X:\\one.bup", d1, d2, kind, driveSize, backupSize, &combo), 1);
    EXPECT_EQ(combo.GetCount(), 1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_FALSE(combo.IsWindowEnabled());
}

} // namespace
