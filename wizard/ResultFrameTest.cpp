// The advanced window over a FAT image made by mkfs.fat and mtools, presented
// as drive E of the drive table: menu bar, toolbar, status bar, tree and
// view; the drive chosen from the source pop-up is listed, and a hard disk
// made by sfdisk through the partition choice; the list's pop-ups; the
// splitter; closing.
#include "wizard/ResultFrame.h"

#include "core/ui/ModalScriptForTest.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/FileDialog.h"
#include "platform/winui/Menu.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/Fixtures.h"
#include "scans/WalkScanDialogs.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/PartitionChoiceDlg.h"
#include "wizard/SourceDriveDlg.h"
#include "wizard/WizardApp.h"
#include "core/VolumeCollector.h"
#include "core/DiskVolume.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ItemText(HMENU menu, int position)
{
    char text[128] = {};
    ::GetMenuString(menu, (UINT)position, text, sizeof text, MF_BYPOSITION);
    return AnsiToUtf8(text);
}

class ResultFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        CCorvessaView::SortColumn() = RECORD_COLUMN_NAME;
        CCorvessaView::SortDirection() = 1;
    }
    void TearDown() override
    {
        winui::SetPopupMenuChooser(nullptr);
        frame.reset();
        winui::test::PumpAll();
        FinishWindowTest();
        doc.SetCurrentList(nullptr, 0);
    }
    bool MakeImage()
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            return false;
        if (RunTool("cd '" + dir.Path() + "' && mkfs.fat -C -F 16 -n TESTVOL f.img 16384 >/dev/null && "
                    "printf 'hello' > a.txt && head -c 3000 /dev/urandom > b.bin && "
                    "mcopy -i f.img a.txt b.bin ::/ && mmd -i f.img ::/docs && mcopy -i f.img a.txt ::/docs/c.txt") != 0)
            return false;
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E type=3 image=" + dir.File("f.img") +
                                                                                " label=TESTVOL fs=FAT");
        return true;
    }
    bool MakeFrame()
    {
        frame = std::make_unique<CResultFrame>(doc);
        if (!frame->CreateFrame())
            return false;
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        return true;
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> names;
        CListCtrl& list = frame->GetView()->GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i)
            names.push_back((const char*)list.GetItemText(i, 0));
        return names;
    }
    RECT InFrame(HWND child)
    {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::ScreenToClient(frame->m_hWnd, (POINT*)&r.left);
        ::ScreenToClient(frame->m_hWnd, (POINT*)&r.right);
        return r;
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    std::unique_ptr<CResultFrame> frame;
};

TEST_F(ResultFrameTest, ShowsItsPartsAndListsTheDriveChosenAsSource)
{
    if (!MakeImage())
        GTEST_SKIP() << "mkfs.fat or mtools missing";
    ASSERT_TRUE(MakeFrame());
    ASSERT_NE(frame->GetView(), nullptr);

    // The menu bar and its four pop-ups.
    HMENU bar = ::GetMenu(frame->m_hWnd);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(::GetMenuItemCount(bar), 4);
    EXPECT_EQ(ItemText(bar, 0), "ﾌｧｲﾙ(&F)");
    EXPECT_EQ(ItemText(bar, 3), "ﾂｰﾙ(&T)");
    const int menuHeight = winui::MenuBarHeight(frame->m_hWnd);
    EXPECT_GT(menuHeight, 0);

    // Toolbar, tree | splitter | view, status bar from top to bottom.
    const RECT tools = InFrame(frame->GetToolBar().m_hWnd);
    const RECT tree = InFrame(frame->GetTree().m_hWnd);
    const RECT view = InFrame(frame->GetView()->m_hWnd);
    const RECT status = InFrame(frame->GetStatusBar().m_hWnd);
    RECT client{};
    frame->GetClientRect(&client);
    EXPECT_EQ(tools.top, menuHeight);
    EXPECT_GT(tools.bottom, tools.top);
    EXPECT_EQ(tree.top, tools.bottom);
    EXPECT_EQ(view.top, tools.bottom);
    EXPECT_EQ(tree.left, 0);
    EXPECT_EQ(tree.right, frame->GetTreeWidth());
    EXPECT_GT(view.left, tree.right);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, status.top);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(frame->GetToolBar().GetToolBarCtrl().GetButtonCount(), 12);

    // The source drive dialog lists drive E; choosing it lists its root.
    std::vector<std::string> offered;
    ModalScript script;
    script.Then([&](CDialog& d) {
        auto* chooser = dynamic_cast<CSourceDriveDlg*>(&d);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->m_engine, &doc.m_engine);
        for (int i = 0; i < chooser->m_list.GetItemCount(); ++i)
            offered.push_back(AnsiToUtf8((const char*)chooser->m_list.GetItemText(i, 0)));
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("ResultFrame_SourceDrive"));
        chooser->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        chooser->SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_TRUE(winui::ChooseMenuBarCommand(frame->m_hWnd, ID_SOURCE_OPEN));
    winui::test::PumpAll();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_NE(offered[0].find("E:"), std::string::npos) << offered[0];
    EXPECT_EQ(Rows(), (std::vector<std::string>{"docs", "a.txt", "b.bin"}));
    HTREEITEM root = frame->GetTree().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(frame->GetStatusBar().GetPaneText(2)), "3");
    frame->GetView()->GetListCtrl().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const std::string shot = winui::test::GrabPath("ResultFrame_Advanced");
    ASSERT_TRUE(winui::test::Grab(frame->m_hWnd, shot));
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

    // The folder opened in the tree becomes the view's list.
    HTREEITEM docs = frame->GetTree().GetChildItem(root);
    ASSERT_NE(docs, nullptr);
    frame->GetTree().SelectItem(docs);
    winui::test::PumpAll();
    std::vector<std::string> inDocs = Rows();
    ASSERT_FALSE(inDocs.empty());
    EXPECT_EQ(inDocs.back(), "c.txt");

    // The list's pop-ups: 429 over a file row, 302 for mail content.
    std::vector<UINT> firstIds;
    winui::SetPopupMenuChooser([&](HMENU menu, HWND, int, int) -> UINT {
        firstIds.push_back(::GetMenuItemID(menu, 0));
        return 0;
    });
    frame->GetView()->GetListCtrl().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    frame->GetView()->GetListCtrl().SetItemState((int)inDocs.size() - 1, LVIS_SELECTED | LVIS_FOCUSED,
                                                 LVIS_SELECTED | LVIS_FOCUSED);
    NMHDR click{frame->GetView()->m_hWnd, AFX_IDW_PANE_FIRST, NM_RCLICK};
    frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
    doc.m_contentKind = 3;
    frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
    doc.m_contentKind = 0;
    EXPECT_EQ(firstIds, (std::vector<UINT>{32960, 32960}));
}

// The label search answered from the disk's own table; the partition
// choice is the real dialog.
class CLabelSearchFromTable : public IDialogFactory {
public:
    explicit CLabelSearchFromTable(std::string disk) : m_disk(std::move(disk)), m_next(GetDialogFactory())
    {
        SetDialogFactory(this);
    }
    ~CLabelSearchFromTable() override { SetDialogFactory(m_next); }
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        shown.push_back(templateId);
        if (templateId != IDD_UNIX_LABEL_SCAN)
            return m_next ? m_next->RunModal(templateId, request) : IDCANCEL;
        FILE* f = fopen(m_disk.c_str(), "rb");
        BYTE mbr[512] = {}, boot[512] = {};
        if (f && fread(mbr, 1, sizeof mbr, f) == sizeof mbr) {
            const DWORD start = mbr[454] | mbr[455] << 8 | mbr[456] << 16 | (DWORD)mbr[457] << 24;
            const DWORD count = mbr[458] | mbr[459] << 8 | mbr[460] << 16 | (DWORD)mbr[461] << 24;
            if (fseeko(f, (off_t)start * 512, SEEK_SET) == 0 && fread(boot, 1, sizeof boot, f) == sizeof boot) {
                CPartitionEntry e;
                ParseBootSector(boot, e);
                e.m_startSector = start;
                e.m_sectorCount = count;
                static_cast<CPartitionList*>(request.list)->InsertSorted(e);
            }
        }
        if (f)
            fclose(f);
        return IDOK;
    }
    std::vector<UINT> shown;

private:
    std::string m_disk;
    IDialogFactory* m_next;
};

TEST_F(ResultFrameTest, AHardDiskChosenAsSourceListsItsChosenPartition)
{
    if (RunTool("command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing";
    const std::string disk = dir.File("disk.img"), q = "'" + disk + "'";
    ASSERT_EQ(RunTool("truncate -s 24M " + q + " && printf 'label: dos\\nstart=2048, size=40960, type=6\\n' | "
                      "sfdisk -q " + q + " >/dev/null && mkfs.fat -F 16 -n PARTONE --offset 2048 " + q +
                      " 20480 >/dev/null 2>&1 && printf one > '" + dir.File("one.txt") + "' && mcopy -i " + q +
                      "@@1048576 '" + dir.File("one.txt") + "' ::/ONE.TXT && mmd -i " + q + "@@1048576 ::/DIR"),
        0);
    table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "disk 0 image=" + disk);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(MakeFrame());
    CPartitionDialogFactory partitionDialogs;
    partitionDialogs.Install();
    {
        CLabelSearchFromTable search(disk);
        ModalScript script;
        script.Then([&](CDialog& d) {
            auto* chooser = dynamic_cast<CSourceDriveDlg*>(&d);
            ASSERT_NE(chooser, nullptr);
            chooser->m_tab.SetCurSel(1);
            NMHDR change{chooser->m_tab.m_hWnd, IDC_SOURCE_TAB, TCN_SELCHANGE};
            chooser->SendMessage(WM_NOTIFY, IDC_SOURCE_TAB, (LPARAM)&change);
            ASSERT_EQ(chooser->m_mode, 2u);
            ASSERT_EQ(chooser->m_list.GetItemCount(), 1);
            chooser->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            chooser->SendMessage(WM_COMMAND, IDOK);
        });
        script.Then([&](CDialog& d) {
            auto* choice = dynamic_cast<CPartitionChoiceDlg*>(&d);
            ASSERT_NE(choice, nullptr);
            ASSERT_EQ(choice->GetList().GetItemCount(), 1);
            choice->GetList().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            winui::test::PumpAll();
            ClickControl(d, IDOK);
        });
        ASSERT_TRUE(winui::ChooseMenuBarCommand(frame->m_hWnd, ID_SOURCE_OPEN));
        winui::test::PumpAll();
        EXPECT_EQ(search.shown, (std::vector<UINT>{IDD_UNIX_LABEL_SCAN, IDD_PARTITION_CHOICE}));
    }
    partitionDialogs.Remove();
    ASSERT_NE(doc.m_volume, nullptr);
    EXPECT_EQ(doc.m_volume->m_baseSector, 2048u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"DIR", "ONE.TXT"}));
    EXPECT_EQ(std::string(frame->GetStatusBar().GetPaneText(2)), "2");
}

// The paths fsprobe ls -r lists as in use ("d " before folders).
std::set<std::string> ListedPaths(const std::string& listing)
{
    std::set<std::string> out;
    std::stringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() == 5 && f[2] == "0")
            out.insert((f[1] == "d" ? "d " : "") + f[4]);
    }
    return out;
}

TEST_F(ResultFrameTest, ABackupFileChosenInTheSourceDialogIsWhatTheWindowLists)
{
    const std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    if (!MakeImage() || RunTool("test -x '" + fsprobe + "'") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or fsprobe missing";
    // Drive E is the image, drive F the folder that holds the backup file.
    table.reset();
    table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E type=3 image=" + dir.File("f.img") +
                                                                            " label=TESTVOL fs=FAT\n"
                                                                            "drive F type=3 folder=" + dir.Path());
    const std::string bup = dir.File("e.bup");
    ASSERT_NE(CommandOutput("'" + fsprobe + "' backup E: '" + bup + "'").find("section\t1"), std::string::npos);
    // The volume changes after the backup: what is listed is the backup's.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && MTOOLS_SKIP_CHECK=1 mdel -i f.img ::/a.txt && printf new > n.txt && "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i f.img n.txt ::/docs/NEW.TXT"),
              0);
    const std::set<std::string> expected =
        ListedPaths(CommandOutput("'" + fsprobe + "' ls -r --backup '" + bup + "' E:"));
    ASSERT_TRUE(expected.count("a.txt")) << "the backup still holds the deleted file";
    ASSERT_FALSE(expected.count("docs/NEW.TXT"));
    ASSERT_NE(ListedPaths(CommandOutput("'" + fsprobe + "' ls -r E:")), expected);

    ASSERT_TRUE(MakeFrame());
    class ChooseBackup : public IFileDialogScript {
    public:
        ChooseBackup() { SetFileDialogScriptForTest(this); }
        ~ChooseBackup() override { SetFileDialogScriptForTest(nullptr); }
        bool Answer(const FileDialogRequest&, std::string& path, int&) override
        {
            path = "F:\\e.bup";
            return true;
        }
    } chooseBackup;
    ModalScript script;
    script.Then([&](CDialog& d) {
        auto* chooser = dynamic_cast<CSourceDriveDlg*>(&d);
        ASSERT_NE(chooser, nullptr);
        chooser->SendMessage(WM_COMMAND, IDC_SOURCE_BROWSE);
        for (int i = 0; i < chooser->m_list.GetItemCount(); ++i)
            if (std::string((const char*)chooser->m_list.GetItemText(i, 0)).find("E:") != std::string::npos)
                chooser->m_list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        chooser->SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_TRUE(winui::ChooseMenuBarCommand(frame->m_hWnd, ID_SOURCE_OPEN));
    winui::test::PumpAll();
    ASSERT_NE(doc.m_volume, nullptr);
    EXPECT_EQ(doc.m_volume->m_entrySource, 1);

    // Every folder of the tree opened in turn: its rows are its entries.
    std::set<std::string> listed;
    CResultFolderTree& tree = frame->GetTree();
    std::function<void(HTREEITEM, const std::string&)> walk = [&](HTREEITEM item, const std::string& prefix) {
        tree.SelectItem(item);
        winui::test::PumpAll();
        std::set<std::string> folders;
        for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            folders.insert((const char*)tree.GetItemText(child));
        for (const std::string& name : Rows())
            listed.insert((folders.count(name) ? "d " : "") + prefix + name);
        for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            walk(child, prefix + (const char*)tree.GetItemText(child) + "/");
    };
    HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    walk(root, "");
    EXPECT_EQ(listed, expected);
}

// NTFS keeps deleted files out of its folders: opening the drive runs the
// folder walk and the lost-record scan, and the deleted files are rows of
// their folders, reachable by the file hex view.
TEST_F(ResultFrameTest, DeletedNtfsFilesAreListedInTheirFolders)
{
    const std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty())
        GTEST_SKIP() << "ntfs-basic.img missing";
    InstallWalkScanDialogs();
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + dir.File("n.img") + "'"), 0);
    table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                               "drive E type=3 image=" + dir.File("n.img") + " label=NTFS fs=NTFS");
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(frame->OpenDriveSource('E'));
    winui::test::PumpAll();
    const std::vector<std::string> top = Rows();
    EXPECT_NE(std::find(top.begin(), top.end(), "olddir"), top.end()) << "the deleted folder";
    EXPECT_NE(std::find(top.begin(), top.end(), "docs"), top.end());

    CResultFolderTree& tree = frame->GetTree();
    HTREEITEM docs = nullptr;
    for (HTREEITEM child = tree.GetChildItem(tree.GetRootItem()); child; child = tree.GetNextSiblingItem(child))
        if (std::string((const char*)tree.GetItemText(child)) == "docs")
            docs = child;
    ASSERT_NE(docs, nullptr);
    tree.SelectItem(docs);
    winui::test::PumpAll();
    const std::vector<std::string> rows = Rows();
    for (const char* name : {"keep.txt", "gone-small.txt", "gone-large.bin"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
    ASSERT_TRUE(winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("ResultFrame_NtfsDeleted")));

    const int row = (int)(std::find(rows.begin(), rows.end(), "gone-small.txt") - rows.begin());
    ASSERT_LT(row, (int)rows.size());
    CCorvessaView* view = frame->GetView();
    EXPECT_TRUE(doc.IsEntryDeleted(view->GetListItem(row)));
    view->GetListCtrl().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    view->SendMessage(WM_COMMAND, ID_LIST_FILE_HEX);
    winui::test::PumpAll();
    CHexViewDlg& hex = view->GetFileHexView();
    ASSERT_TRUE(hex.IsCreated());
    EXPECT_EQ(hex.m_pane.m_record, view->GetListItem(row));
    EXPECT_EQ(hex.m_pane.GetDataSize(), 20u);
}

TEST_F(ResultFrameTest, SplitterMovesTheDividerWithinTheMinimumsAndExitCloses)
{
    ASSERT_TRUE(MakeFrame());
    const int start = frame->GetTreeWidth();
    frame->SendMessage(WM_SPLITTER_MOVED, (WPARAM)40, IDC_RESULT_SPLITTER);
    EXPECT_EQ(frame->GetTreeWidth(), start + 40);
    EXPECT_EQ(InFrame(frame->GetTree().m_hWnd).right, start + 40);
    EXPECT_GT(InFrame(frame->GetView()->m_hWnd).left, start + 40);
    frame->SendMessage(WM_SPLITTER_MOVED, (WPARAM)(LONG)-10000, IDC_RESULT_SPLITTER);
    EXPECT_EQ(frame->GetTreeWidth(), 60);
    frame->SendMessage(WM_SPLITTER_MOVED, (WPARAM)20000, IDC_RESULT_SPLITTER);
    RECT client{};
    frame->GetClientRect(&client);
    EXPECT_EQ(InFrame(frame->GetView()->m_hWnd).right - InFrame(frame->GetView()->m_hWnd).left, 120);

    // Exit from the menu bar, and the termination's cancel command, end the window.
    ASSERT_TRUE(winui::ChooseMenuBarCommand(frame->m_hWnd, ID_APP_EXIT));
    winui::test::PumpAll();
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
    ASSERT_TRUE(MakeFrame());
    frame->PostMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
}

TEST(AdvancedWindowCommandLine, OnlyTheSSwitchStartsIt)
{
    struct Case {
        std::vector<const char*> args;
        BOOL advanced;
    } cases[] = {
        {{"Velmorant.exe", "/s"}, TRUE}, {{"Velmorant.exe", "/S"}, TRUE}, {{"corvessa", "-s"}, TRUE},
        {{"corvessa"}, FALSE},           {{"corvessa", "/s2"}, FALSE},   {{"corvessa", "s"}, FALSE},
        {{"corvessa", "/x", "/s"}, TRUE},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(IsAdvancedWindowCommandLine((int)argv.size(), argv.data()), c.advanced) << c.args.back();
    }
}

} // namespace
