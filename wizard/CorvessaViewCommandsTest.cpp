// Commands of the list view over FAT images made by mkfs.fat and mtools:
// selection commands, recovery into a chosen folder, the export split, the
// tool windows following the focus, finding a found JPEG's next start, and
// printing a BMP made by ImageMagick to a PDF page rendered by pdftoppm.
#include "wizard/CorvessaView.h"

#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/Menu.h"
#include "resources/resource.h"
#include "platform/winui/Printing.h"
#include "testsupport/ScriptedPrompt.h"
#include "ui/DestinationDialogs.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <QImage>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using viewtest::CorvessaViewFixture;

std::set<int> SelectedRows(CListCtrl& list)
{
    std::set<int> rows;
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        rows.insert(i);
    return rows;
}

// Chooses drive root `root` in the destination dialog and ends it with OK.
void ChooseDestinationDrive(savetest::ModalDriver& driver, CCorvessaView* view, const char* root)
{
    driver.Post([root](HWND hwnd) {
        auto* dialog = dynamic_cast<CRecoverDestDlg*>(CWnd::FromHandlePermanent(hwnd));
        ASSERT_NE(dialog, nullptr);
        for (HTREEITEM item = dialog->m_tree.GetRootItem(); item; item = dialog->m_tree.GetNextSiblingItem(item))
            if (dialog->m_tree.GetItemText(item) == CString(root))
                dialog->m_tree.SelectItem(item);
        winui::test::PumpAll();
        ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    });
    (void)view;
}

TEST(ListViewTextFunctions, OfficeExtensionsAndCutExtension)
{
    for (const char* yes : {".doc", ".XLS", ".Ppt", ".biff"})
        EXPECT_TRUE(IsOfficeExtension(yes)) << yes;
    for (const char* no : {"doc", ".docx", ".bif", "", ".do"})
        EXPECT_FALSE(IsOfficeExtension(no)) << no;
    EXPECT_FALSE(IsOfficeExtension(nullptr));
    struct Case {
        const char* name;
        const char* out;
        int result;
    } cases[] = {
        {"report.doc", "report", 1}, {"a.b.c", "a.b", 1}, {".profile", ".profile", 0},
        {"noext", "noext", 0},       {"trail.", "trail", 1}, {"", "", 0},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(CutExtension(c.name, out, sizeof out), c.result) << c.name;
        EXPECT_STREQ(out, c.out) << c.name;
    }
    char small[4];
    EXPECT_EQ(CutExtension("abcdef.txt", small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
}

class CorvessaViewCommands : public CorvessaViewFixture {
protected:
    bool Tools() { return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0; }
    // Lists the folder record named `name` of the root as the current list.
    bool OpenFolder(const char* name)
    {
        for (int i = 0; i < records.GetCount(); ++i)
            if (records.GetAt(i)->IsDirectory() && strcmp(records.GetAt(i)->GetName(), name) == 0) {
                const ULONGLONG location = records.GetAt(i)->m_location;
                folder.RemoveAll();
                doc.FillFolderList(location, folder);
                doc.SetCurrentList(&folder, 0);
                return true;
            }
        return false;
    }
    void Focus(int row)
    {
        CListCtrl& list = view->GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (row >= 0)
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CFileRecordList folder;
};

TEST_F(CorvessaViewCommands, SelectionCommandsSkipTheDotFolders)
{
    if (!Tools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                      "printf a > a && printf b > b && printf c > c && mmd -i f.img ::/d && "
                      "mcopy -i f.img a b c ::/d && mdel -i f.img ::/d/b"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(OpenFolder("d"));
    // The FAT listing leaves out the dot entries other file systems list.
    for (int i = 0; i < records.GetCount(); ++i)
        if (strcmp(records.GetAt(i)->GetName(), "d") == 0)
            for (const char* name : {".", ".."}) {
                CFileRecord dotFolder(*records.GetAt(i));
                dotFolder.SetName(name);
                folder.Add(dotFolder);
            }
    ASSERT_TRUE(MakeFrame());
    CListCtrl& list = view->GetListCtrl();
    const int dot = RowOf("."), dotdot = RowOf("..");
    ASSERT_GE(dot, 0);
    ASSERT_GE(dotdot, 0);
    const int count = list.GetItemCount();
    ASSERT_EQ(count, 5);

    Command(ID_LIST_SELECT_ALL);
    std::set<int> all;
    for (int i = 0; i < count; ++i)
        if (i != dot && i != dotdot)
            all.insert(i);
    EXPECT_EQ(SelectedRows(list), all);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), count - 1);

    // Invert: the dot folders stay as they are; twice restores.
    Focus(RowOf("a"));
    list.SetItemState(dot, LVIS_SELECTED, LVIS_SELECTED);
    const std::set<int> before = SelectedRows(list);
    Command(ID_LIST_INVERT_SELECTION);
    std::set<int> inverted;
    for (int i = 0; i < count; ++i)
        if (i != dotdot && i != RowOf("a"))
            inverted.insert(i);
    EXPECT_EQ(SelectedRows(list), inverted);
    Command(ID_LIST_INVERT_SELECTION);
    EXPECT_EQ(SelectedRows(list), before);

    // Select deleted: exactly the deleted entry.
    Command(ID_LIST_SELECT_DELETED);
    ASSERT_EQ(SelectedRows(list).size(), 1u);
    EXPECT_TRUE(doc.IsEntryDeleted(view->GetListItem(*SelectedRows(list).begin())));
    winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("CorvessaView_SelectDeleted"));

    // Without a list the commands do nothing.
    doc.SetCurrentList(nullptr, 0);
    Command(ID_LIST_SELECT_ALL);
    Command(ID_LIST_INVERT_SELECTION);
}

TEST_F(CorvessaViewCommands, RecoveryAndSplitWriteIntoTheChosenFolder)
{
    if (!Tools())
        GTEST_SKIP() << "mtools missing";
    // The dump: a header, three tables (the second marker past the first
    // 5,120 bytes), the end marker.
    std::string dump(128, ' ');
    auto table = [](const std::string& name, size_t filler) {
        return "\nTABLE \"" + name + "\"\nCREATE TABLE \"" + name + "\"\n" + std::string(filler, 'x');
    };
    dump += table("EMP", 6000) + table("..\\..\\x", 100) + table("a/b", 100) + "\xAENDTABLE" + std::string(64, 'z');
    ASSERT_TRUE(WriteHostFile(dir.File("src/exp.dmp"), dump));
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                      "head -c 70000 /dev/urandom > big.bin && printf small > s.txt && "
                      "mcopy -i f.img big.bin s.txt exp.dmp ::/"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);

    // Recover two selected rows into T:.
    CListCtrl& list = view->GetListCtrl();
    Focus(RowOf("big.bin"));
    list.SetItemState(RowOf("s.txt"), LVIS_SELECTED, LVIS_SELECTED);
    {
        savetest::ModalDriver driver;
        ChooseDestinationDrive(driver, view, "T:\\");
        Command(ID_LIST_RECOVER_SELECTED);
        winui::test::PumpAll();
    }
    EXPECT_STREQ(view->GetLastDestination(), "T:\\");
    EXPECT_EQ(ReadHostFile(dir.File("dest/big.bin")), ReadHostFile(dir.File("src/big.bin")));
    EXPECT_EQ(ReadHostFile(dir.File("dest/s.txt")), "small");
    EXPECT_FALSE(HostFileExists(dir.File("dest/exp.dmp")));

    // Split the dump into T:\parts: three files, none outside the folder.
    ASSERT_EQ(RunTool("mkdir '" + dir.File("dest/parts") + "'"), 0);
    Focus(RowOf("exp.dmp"));
    {
        savetest::ModalDriver driver;
        driver.Post([](HWND hwnd) {
            CString path = "T:\\parts\\";
            ::SendMessage(hwnd, WM_FOLDER_TREE_SELECTED, reinterpret_cast<WPARAM>(&path), 0);
            ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
        });
        Command(ID_LIST_SPLIT_EXPORT);
        winui::test::PumpAll();
    }
    EXPECT_STREQ(view->GetLastDestination(), "T:\\parts\\");
    const std::string emp = ReadHostFile(dir.File("dest/parts/emp.dmp"));
    ASSERT_GT(emp.size(), 128u);
    EXPECT_EQ(emp.substr(0, 2), "\x03\x03");
    EXPECT_EQ(emp.substr(128), dump.substr(128, 6000 + 32 + 1));
    size_t files = 0;
    RunTool("ls -A '" + dir.File("dest/parts") + "' > '" + dir.File("list.txt") + "'");
    std::ifstream names(dir.File("list.txt"));
    for (std::string line; std::getline(names, line);)
        ++files;
    EXPECT_EQ(files, 3u) << ReadHostFile(dir.File("list.txt"));
    EXPECT_FALSE(HostFileExists(dir.File("x.dmp")));
    EXPECT_FALSE(HostFileExists(dir.File("dest/x.dmp")));
    EXPECT_TRUE(prompt.Shown().empty() || prompt.Shown().front().stringId != 51830u);
}

TEST_F(CorvessaViewCommands, MailCommandOpensTheAddressBookOrTheEmailDialog)
{
    if (!Tools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(WriteHostFile(dir.File("src/ADDRESS.TXT"), "Taro: taro@example.jp\r\nJiro: jiro@example.jp\r\n"));
    ASSERT_TRUE(WriteHostFile(dir.File("src/INBOX.MBX"), "From - Mon Jan  1 10:00:00 2024\r\nFrom: a@example.jp\r\n"
                                                          "Subject: one\r\n\r\nbody\r\n\r\n"));
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                      "mcopy -i f.img ADDRESS.TXT INBOX.MBX ::/"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    const int mailbox = RowOf("INBOX.MBX");
    ASSERT_GE(mailbox, 0);
    Focus(mailbox);
    // A mail file: the e-mail recovery dialog on it, its name in the caption.
    std::string shown;
    {
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            char text[256] = {};
            ::GetWindowText(hwnd, text, sizeof text);
            shown = text;
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        Command(ID_LIST_MAIL_RECOVERY);
        winui::test::PumpAll();
    }
    EXPECT_NE(shown.find("INBOX.MBX"), std::string::npos) << shown;
    const int row = RowOf("ADDRESS.TXT");
    ASSERT_GE(row, 0);
    Focus(row);
    view->GetListItem(row)->m_kind = RECORD_KIND_STORE_ADDRESS_BOOK;
    int rows = -1;
    {
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            HWND list = GetDlgItem(hwnd, 1459);
            for (int i = 0; i < 300 && ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0) < 2; ++i) {
                winui::test::PumpAll();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            rows = (int)::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        Command(ID_LIST_MAIL_RECOVERY);
        winui::test::PumpAll();
    }
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CorvessaViewCommands, ToolWindowsFollowTheFocusedRow)
{
    if (!Tools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                      "printf one > one.txt && printf two2 > two.txt && mcopy -i f.img one.txt two.txt ::/ && "
                      "mmd -i f.img ::/dir"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    NMHDR click{view->m_hWnd, AFX_IDW_PANE_FIRST, NM_CLICK};

    Focus(RowOf("one.txt"));
    Command(ID_LIST_FILE_HEX);
    Command(ID_LIST_PREVIEW);
    ASSERT_TRUE(view->GetFileHexView().IsCreated());
    EXPECT_EQ(view->GetFileHexView().m_record, view->GetListItem(RowOf("one.txt")));
    EXPECT_EQ(view->GetFileHexView().m_nameText, CString("one.txt"));
    EXPECT_NE(view->GetPreviewer().GetInfoText().Find("one.txt"), -1);

    // Another file: both follow; a folder clears the hex view only.
    Focus(RowOf("two.txt"));
    frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
    EXPECT_EQ(view->GetFileHexView().m_pane.m_record, view->GetListItem(RowOf("two.txt")));
    EXPECT_NE(view->GetPreviewer().GetInfoText().Find("two.txt"), -1);
    Focus(RowOf("dir"));
    frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
    EXPECT_EQ(view->GetFileHexView().m_pane.m_record, nullptr);
    EXPECT_TRUE(view->GetFileHexView().m_nameText.IsEmpty());
    EXPECT_NE(view->GetPreviewer().GetInfoText().Find("two.txt"), -1);
    // No focused row: everything is cleared.
    Focus(-1);
    frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
    EXPECT_TRUE(view->GetPreviewer().GetInfoText().IsEmpty());

    // Compare needs exactly two selected rows.
    Focus(RowOf("one.txt"));
    view->CompareSelected();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51513u);
    view->GetListCtrl().SetItemState(RowOf("two.txt"), LVIS_SELECTED, LVIS_SELECTED);
    view->CompareSelected();
    EXPECT_EQ(view->GetCompareWindow().m_paneA.m_record, view->GetListItem(RowOf("one.txt")));
    EXPECT_EQ(view->GetCompareWindow().m_paneB.m_record, view->GetListItem(RowOf("two.txt")));
    Command(ID_LIST_CLUSTER_HEX);
    EXPECT_TRUE(view->GetClusterHexView().IsWindowVisible());
    view->GoToClusterInClusterView(77);
    EXPECT_EQ(view->GetClusterHexView().m_pane.GetCaretCluster(), 77u);
}

TEST_F(CorvessaViewCommands, FindNextStartMovesAFoundJpegByWholeSteps)
{
    if (!Tools() || RunTool("command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "mtools or ImageMagick missing";
    // FAT32 with one-sector clusters: more than 65,536 clusters.
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 32 -s 1 f.img 40000 >/dev/null && "
                      "convert -size 16x16 xc:blue p.jpg && printf x > n.txt && mcopy -i f.img n.txt ::/"),
              0);
    ASSERT_TRUE(Open());
    CDiskVolume* volume = doc.m_volume;
    ASSERT_GT(volume->m_clusterCount, 70000u);
    const DWORD start = 100;
    {
        const std::string jpeg = ReadHostFile(dir.File("src/p.jpg"));
        std::fstream f(dir.File("src/f.img"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp((std::streamoff)volume->ClusterToSector(start + 65536) * volume->m_sectorSize);
        f.write(jpeg.data(), (std::streamsize)jpeg.size());
    }
    CFileTypeRegistry types;
    doc.SetFileTypeRegistry(&types);
    ASSERT_TRUE(Open());
    CFileRecord found;
    found.SetName("#0001.jpg");
    found.m_kind = RECORD_KIND_FILE;
    found.m_status = RECORD_STATUS_FOUND;
    found.m_location = start;
    found.m_size = 4096;
    CFileRecord last = found;
    last.SetName("#0002.jpeg");
    last.m_location = volume->m_clusterCount - 1;
    records.Add(found);
    records.Add(last);
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);

    Focus(RowOf("#0001.jpg"));
    Command(ID_LIST_FIND_NEXT_START);
    EXPECT_EQ(view->GetListItem(RowOf("#0001.jpg"))->m_location, start + 65536ull);
    EXPECT_TRUE(prompt.Shown().empty());
    // From there nothing further: 51364 with the name, the location stays.
    Command(ID_LIST_FIND_NEXT_START);
    EXPECT_EQ(view->GetListItem(RowOf("#0001.jpg"))->m_location, start + 65536ull);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51364u);
    EXPECT_NE(prompt.Shown()[0].text.find("#0001.jpg"), std::string::npos);
    // At the last cluster: 51364 at once.
    Focus(RowOf("#0002.jpeg"));
    Command(ID_LIST_FIND_NEXT_START);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51364u);
    // A file of a folder is a normal file: 51708.
    Focus(RowOf("n.txt"));
    Command(ID_LIST_FIND_NEXT_START);
    ASSERT_EQ(prompt.Shown().size(), 3u);
    EXPECT_EQ(prompt.Shown()[2].stringId, 51708u);
    doc.SetFileTypeRegistry(nullptr);
}

TEST_F(CorvessaViewCommands, ABmpPrintsToOnePdfPage)
{
    if (!Tools() || RunTool("command -v convert >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "mtools, ImageMagick or poppler missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                      "convert -size 200x100 xc:'#ff0000' -fill '#0000ff' -draw 'rectangle 100,0 199,99' "
                      "-type TrueColor BMP3:p.bmp && printf 'not a picture' > t.txt && mcopy -i f.img p.bmp t.txt ::/"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDNO);
    const std::string pdf = dir.File("page.pdf");
    winui::SetPrinterOutput(pdf);

    Focus(RowOf("p.bmp"));
    Command(ID_FILE_PRINT);
    winui::test::PumpAll();
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(view->GetPrintWidth(), 200);
    ASSERT_TRUE(HostFileExists(pdf));
    ASSERT_EQ(RunTool("pdfinfo '" + pdf + "' | grep -q '^Pages: *1$'"), 0);
    ASSERT_EQ(RunTool("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + dir.File("page") + "'"), 0);
    const QImage page(QString::fromStdString(dir.File("page.png")));
    ASSERT_FALSE(page.isNull());
    // Printed at its screen size from the top left: red, then blue.
    const QRgb left = page.pixel(50, 50), right = page.pixel(150, 50), outside = page.pixel(300, 300);
    EXPECT_GT(qRed(left), 200);
    EXPECT_LT(qBlue(left), 60);
    EXPECT_GT(qBlue(right), 200);
    EXPECT_LT(qRed(right), 60);
    EXPECT_GT(qGreen(outside), 200);

    // Not a picture: 51804; low memory: 51803; neither prints.
    RunTool("rm -f '" + pdf + "'");
    Focus(RowOf("t.txt"));
    Command(ID_FILE_PRINT);
    Focus(RowOf("p.bmp"));
    MEMORYSTATUSEX low{};
    low.dwLength = sizeof low;
    low.ullTotalPhys = 1000ull << 20;
    low.ullAvailPhys = 50ull << 20;
    low.ullTotalVirtual = low.ullAvailVirtual = 1ull << 30;
    SetMemoryStatusForTest(&low);
    Command(ID_FILE_PRINT);
    SetMemoryStatusForTest(nullptr);
    winui::test::PumpAll();
    winui::SetPrinterOutput("");
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51804u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51803u);
    EXPECT_FALSE(HostFileExists(pdf));
}

} // namespace

TEST_F(CorvessaViewCommands, ToolsMenuOpensTheSectorSaveOverTheVolume)
{
    if (!Tools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null"), 0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    std::string last;
    bool enabledFirst = false;
    {
        savetest::ModalDriver driver;
        driver.Post([&](HWND hwnd) {
            char text[64] = {};
            ::GetDlgItemText(hwnd, 1174, text, sizeof text);
            last = text;
            enabledFirst = ::IsWindowEnabled(::GetDlgItem(hwnd, 1125));
            winui::test::Grab(hwnd, winui::test::GrabPath("sector-save-228"));
            ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        });
        Command(ID_LIST_SECTOR_SAVE);
        winui::test::PumpAll();
    }
    EXPECT_EQ(last, "32767"); // 16,384 KiB of 512-byte sectors
    EXPECT_TRUE(enabledFirst) << "the first sector can be typed";
    // The advanced window's Tools menu (its fourth pop-up) offers it.
    HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MENU_ADVANCED));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(GetMenuState(GetSubMenu(bar, 3), ID_LIST_SECTOR_SAVE, MF_BYCOMMAND), 0xFFFFFFFFu);
    DestroyMenu(bar);
}
