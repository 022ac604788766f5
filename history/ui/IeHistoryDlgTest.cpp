// The history viewer over a FAT image made by mkfs.fat and mtools: three
// index files written by the generator, cache files placed with mcopy and
// one removed with mdel. The owner is a list of the three index files.
#include "history/ui/IeHistoryDlg.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "html/MyHtmlView.h"
#include "platform/afx/ui/CmdUI.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFileDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kHistoryFolder = "Documents and Settings/user/Local Settings/History/History.IE5";
const char* const kContentFolder = "Documents and Settings/user/Local Settings/Temporary Internet Files/Content.IE5";

// Turns an mtools path into the form the engine takes after a drive: "Old" becomes "\Old", and
// "E:" in front gives "E:\Old".
std::string Windows(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "\\" + path;
}

// The owner view: a report list of index file records, and the hex calls.
class COwnerHost : public CDialog, public IHistoryViewerOwner {
public:
    COwnerHost() : CDialog(IDD_WIZARD_FRAME) {}
    CFileRecord* GetHistoryListItem(int row) override
    {
        // A row outside the records gives null, as the interface promises, and a null record ends
        // Refresh's walk.
        return row >= 0 && row < (int)records.size() ? records[row] : nullptr;
    }
    void ShowRecordInFileHex(const CFileRecord* record, ULONGLONG position, ULONGLONG length) override
    {
        // Calls are only noted, so a test can compare record and position afterwards. The record
        // pointers are not copies and stay valid as long as the fixture's lists.
        hex.push_back({record, position, length});
    }
    // Clears the old selection first, so the rows given are the whole selection and an empty list
    // selects nothing.
    void Select(std::initializer_list<int> rows)
    {
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows)
            list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
    struct Hex {
        const CFileRecord* record;
        ULONGLONG position;
        ULONGLONG length;
    };
    CListCtrl list;
    std::vector<CFileRecord*> records;
    std::vector<Hex> hex;
};

// The pane cannot be made: the viewer runs without it.
class CPanelessViewer : public CIeHistoryDlg {
public:
    using CIeHistoryDlg::CIeHistoryDlg;

protected:
    // OnInitDialog makes the call, well after construction, so this override takes effect and the
    // dialog is laid out with one pane.
    CMyHtmlView* CreateBrowserPane() override { return nullptr; }
};

// Stands in for a menu item: DoUpdate sends it through the viewer's handlers, and the tests then
// read its enabled state, check and text.
class CCapturedCmdUI : public CCmdUI {
public:
    explicit CCapturedCmdUI(UINT id) : CCmdUI(id) {}
};

// The disk image is built once for the suite, while each test gets its own drive table, document
// and owner. The member order matters: members are destroyed in reverse, so the host with its bare
// record pointers goes before the lists those records came from, and the lists go before the
// document.
class HistoryViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        const std::string d = s_dir->Path();
        const std::string h = std::string("::/") + kHistoryFolder;
        const std::string c = std::string("::/") + kContentFolder;
        const std::string gen = "/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-indexdat.py' ";
        // "set -e" stops at the first failing tool, so s_made is true only if every step worked.
        // One sector a cluster gives 8000 KiB about 16,000 clusters, within the range of FAT16.
        // Page[1].htm is copied in and deleted again, which leaves its index entry without a live
        // file. The "?" marks in the mdel call match the brackets, which mtools would read as a
        // character set.
        std::string make = "set -e; cd '" + d + "'; export MTOOLS_SKIP_CHECK=1; " + gen + "history.dat v52; " + gen +
                           "content.dat viewer ABCD1234,5ZBG4UOD,5F9C7HL9,F4MAMNDH; " + gen + "old.dat v47; "
                           "mkfs.fat -C -F 16 -s 1 fat.img 8000 >/dev/null; "
                           "mmd -i fat.img '::/Documents and Settings' '::/Documents and Settings/user' "
                           "'::/Documents and Settings/user/Local Settings' "
                           "'::/Documents and Settings/user/Local Settings/History' '" + h + "' "
                           "'::/Documents and Settings/user/Local Settings/Temporary Internet Files' '" + c + "' '" +
                           c + "/ABCD1234' '" + c + "/5ZBG4UOD' ::/Old; "
                           "mcopy -i fat.img history.dat '" + h + "/index.dat'; "
                           "mcopy -i fat.img content.dat '" + c + "/index.dat'; "
                           "mcopy -i fat.img old.dat ::/Old/index.dat; "
                           "printf '<html><body><p>cached home page</p><img src=\"http://www.example.com/x.gif\">"
                           "<a href=\"http://www.example.com/\">link</a></body></html>' > 'index[1].html'; "
                           "printf '<html><body>page</body></html>' > 'Page[1].htm'; "
                           "mcopy -i fat.img 'index[1].html' '" + c + "/ABCD1234/'; "
                           "mcopy -i fat.img 'Page[1].htm' '" + c + "/5ZBG4UOD/'; "
                           "mdel -i fat.img '" + c + "/5ZBG4UOD/Page?1?.htm'";
        s_made = RunTool(make) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // Must come before the check of s_made: without the tools the image was not built, and the
        // test is to be skipped, not failed.
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mkfs.fat or mtools missing";
        ASSERT_TRUE(s_made);
        StartWindowTests();
        // Drive E is the image to be scanned and Q an ordinary folder of the host, so the exports
        // have one destination to accept and one to refuse.
        m_table = std::make_unique<ScopedDriveTable>(m_out.File("drives.txt"),
                                                     "drive E type=3 image=" + s_dir->File("fat.img") +
                                                         " fs=FAT\ndrive Q folder=\"" + m_out.Path() + "\"");
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        ASSERT_EQ(doc.OpenSource(), 1);
        // This order gives the rows their meaning in all tests: 0 is the history index, 1 the
        // content index and 2 the old one. The source must be open by now, as the folders are
        // looked up through the engine.
        for (const std::string& folder : {std::string(kHistoryFolder), std::string(kContentFolder), std::string("Old")})
            AddIndexFile("E:" + Windows(folder));
        ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
        ASSERT_TRUE(host.list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &host, 1060));
        host.list.InsertColumn(0, "name", LVCFMT_LEFT, 200, 0);
        // Row i of the list is records[i], which GetHistoryListItem relies on.
        for (size_t i = 0; i < host.records.size(); ++i)
            host.list.InsertItem((int)i, host.records[i]->GetName());
    }

    void TearDown() override { FinishWindowTest(); }

    void AddIndexFile(const std::string& folderPath)
    {
        CFileRecord folder;
        ASSERT_TRUE(doc.m_engine.FindFolderByPath(folderPath.c_str(), folder)) << folderPath;
        // The list is kept in m_lists because host.records points at its records. When the vector
        // grows only the owning pointers move, so the record addresses stay good.
        m_lists.emplace_back(doc.m_engine.ListEntryFolder(folder));
        ASSERT_TRUE(m_lists.back());
        CFileRecordList& list = *m_lists.back();
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetName() && std::string(list.GetAt(i)->GetName()) == "index.dat")
                host.records.push_back(list.GetAt(i));
        ASSERT_FALSE(host.records.empty());
    }

    void Open(CIeHistoryDlg& viewer)
    {
        // Document and owner are set by hand, as the constructor takes just the parent. No index
        // file is read until a test selects rows and calls Refresh.
        viewer.m_document = &doc;
        viewer.m_ownerView = &host;
        viewer.m_ownerList = &host.list;
        ASSERT_TRUE(viewer.Create(IDD_HISTORY_VIEWER, &host));
        // A fixed size makes room for both panes, whose heights are compared later.
        viewer.MoveWindow(0, 0, 900, 600, TRUE);
        viewer.ShowWindow(SW_SHOW);
    }

    int RowOf(CIeHistoryDlg& viewer, const char* url)
    {
        // Searches the rows shown, not all entries, so an address hidden by a filter gives -1.
        // Rows without an entry are passed over.
        for (int row = 0; row < viewer.GetList().GetRowCount(); ++row)
            if (UrlCacheEntry* e = viewer.GetList().EntryOfRow(row))
                if (std::string(e->GetDisplayUrl()) == url)
                    return row;
        return -1;
    }

    void Choose(CIeHistoryDlg& viewer, int row)
    {
        CListCtrl& list = viewer.GetList();
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Runs the messages still waiting after the selection, so the page is there when the
        // caller looks.
        winui::test::PumpAll();
    }

    static TempDir* s_dir;
    static bool s_made;
    ScriptedPrompt prompt;
    TempDir m_out;
    std::unique_ptr<ScopedDriveTable> m_table;
    CCorvessaDoc doc;
    std::vector<std::unique_ptr<CFileRecordList>> m_lists;
    COwnerHost host;
};

TempDir* HistoryViewer::s_dir = nullptr;
bool HistoryViewer::s_made = false;

// Three selected files list the entries of all three and leave the title;
// one sets the title to its folder; none empties the list.
TEST_F(HistoryViewer, RefreshReadsTheSelectedIndexFiles)
{
    CIeHistoryDlg viewer(&host);
    Open(viewer);
    CString before;
    // Kept to show later that reading three files leaves the title alone.
    viewer.GetWindowText(before);

    host.Select({0, 1, 2});
    EXPECT_TRUE(viewer.Refresh());
    // v52 and v47: ten records each less two free blocks... as the reader
    // reads them one by one.
    std::vector<UrlCacheEntry> one, two, three;
    // The expected counts come from reading each file in a viewer of its own. These viewers have
    // no window, as ParseIndexDat needs only the document and the record.
    for (int i = 0; i < 3; ++i) {
        CIeHistoryDlg single(&host);
        single.m_document = &doc;
        ASSERT_EQ(single.ParseIndexDat(host.records[i]), 1);
        (i == 0 ? one : i == 1 ? two : three) = single.GetList().AllEntries();
    }
    const size_t all = one.size() + two.size() + three.size();
    EXPECT_EQ(viewer.GetList().AllEntries().size(), all);
    EXPECT_GT(one.size(), 0u);
    EXPECT_GT(two.size(), one.size());
    EXPECT_GT(three.size(), 0u);
    // In file order, each entry naming its own index file.
    EXPECT_EQ(viewer.GetList().AllEntries().front().m_record, host.records[0]);
    EXPECT_EQ(viewer.GetList().AllEntries().back().m_record, host.records[2]);
    CString title;
    viewer.GetWindowText(title);
    // Only a count of exactly one sets a title, so three files leave the first one.
    EXPECT_EQ(std::string(title), std::string(before));

    host.Select({1});
    EXPECT_TRUE(viewer.Refresh());
    EXPECT_EQ(viewer.GetList().AllEntries().size(), two.size());
    viewer.GetWindowText(title);
    // The title text is in the ANSI code page and is converted for the comparison. The path is
    // that of the folder, without the drive or "index.dat".
    EXPECT_EQ(AnsiToUtf8(std::string(title)), "ｲﾝﾀｰﾈｯﾄ履歴 - " + Windows(kContentFolder));

    host.Select({});
    // Refresh empties the list before it finds that nothing is selected, so the entries of the
    // previous file are gone although it returns FALSE.
    EXPECT_FALSE(viewer.Refresh());
    EXPECT_EQ(viewer.GetList().GetRowCount(), 0);
    EXPECT_TRUE(viewer.GetList().AllEntries().empty());

    // Without an owner list nothing is read either.
    viewer.m_ownerList = nullptr;
    EXPECT_FALSE(viewer.Refresh());
}

// Choosing an entry shows its cached page read from the image, offline; a
// removed cache file and an entry without one show the address as text.
TEST_F(HistoryViewer, ChoosingAnEntryShowsTheCachedPageOffline)
{
    // The counter is cleared first, so the zero expected at the end speaks for this test alone.
    internet::test::ResetNetworkAttempts();
    CIeHistoryDlg viewer(&host);
    Open(viewer);
    ASSERT_TRUE(viewer.GetBrowser());
    host.Select({1});
    ASSERT_TRUE(viewer.Refresh());
    // Reading an index file shows no page; that takes a chosen row.
    EXPECT_EQ(viewer.GetShownPage(), "");

    const int home = RowOf(viewer, "http://www.example.com/index.html");
    ASSERT_GE(home, 0);
    char cell[300];
    viewer.GetList().GetCellText(home, 0, cell, sizeof cell);
    Choose(viewer, home);
    // The words come from the file copied into the image, so finding them proves that the cached
    // bytes were read.
    EXPECT_NE(viewer.GetShownPage().find("cached home page"), std::string::npos) << viewer.GetShownPage();
    winui::test::PumpAll();
    EXPECT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("history-viewer")));

    const int removed = RowOf(viewer, "http://www.example.com/Page.HTM");
    ASSERT_GE(removed, 0);
    std::string local;
    UrlCacheEntry* e = viewer.GetList().EntryOfRow(removed);
    e->GetLocalFile(local, false, &viewer);
    // The index entry still names folder and file although the file itself was deleted.
    EXPECT_EQ(local, "#5ZBG4UOD\\Page[1].htm");
    Choose(viewer, removed);
    // With no cached file to read, the page holds the address, and the next check makes sure that
    // the deleted file's body is not shown.
    EXPECT_NE(viewer.GetShownPage().find("http://www.example.com/Page.HTM"), std::string::npos);
    EXPECT_EQ(viewer.GetShownPage().find("<body>page"), std::string::npos);

    // A script address is only text.
    viewer.GetHistoryOptions().m_hideJavascript = 0;
    // Changing the option alone does not touch the rows; the filters have to run again before the
    // script address can be found.
    viewer.GetList().ApplyFilters();
    const int script = RowOf(viewer, "javascript:void(0)");
    if (script >= 0) {
        Choose(viewer, script);
        EXPECT_NE(viewer.GetShownPage().find("javascript:void(0)"), std::string::npos);
    }
    winui::test::PumpAll();
    // The cached page holds an image with an http address, so a pane that loaded it would be
    // counted here.
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
}

// 32994 hides and shows the pane and is greyed without one; the group
// commands' checks follow the mode; Ctrl then A goes back to the flat list;
// Enter leaves the viewer open; 32993 asks the owner for the record.
TEST_F(HistoryViewer, CommandsAndTheirStates)
{
    CIeHistoryDlg viewer(&host);
    Open(viewer);
    host.Select({1});
    ASSERT_TRUE(viewer.Refresh());

    CCapturedCmdUI pane(ID_HISTORY_BROWSER_PANE);
    // The handler sets the text by the pane's present state: it offers to hide while the pane is
    // shown, and to show once it is hidden.
    ASSERT_TRUE(pane.DoUpdate(&viewer));
    EXPECT_TRUE(pane.m_bEnabled);
    EXPECT_EQ(AnsiToUtf8(pane.m_text.Str()), "ﾌﾞﾗｳｻﾞ ﾍﾟｲﾝを隠す(&P)");
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_BROWSER_PANE, 0);
    EXPECT_FALSE(viewer.IsBrowserShown());
    EXPECT_FALSE(::IsWindowVisible(viewer.GetBrowser()->m_hWnd));
    RECT list{}, client{};
    viewer.GetList().GetWindowRect(&list);
    viewer.GetClientRect(&client);
    // A client area starts at 0, so its bottom is its height. With the pane hidden the list fills
    // all of it, and with the pane back it is shorter.
    EXPECT_EQ(list.bottom - list.top, client.bottom);
    ASSERT_TRUE(pane.DoUpdate(&viewer));
    EXPECT_EQ(AnsiToUtf8(pane.m_text.Str()), "ﾌﾞﾗｳｻﾞ ﾍﾟｲﾝを表示(&P)");
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_BROWSER_PANE, 0);
    EXPECT_TRUE(viewer.IsBrowserShown());
    EXPECT_TRUE(::IsWindowVisible(viewer.GetBrowser()->m_hWnd));
    viewer.GetList().GetWindowRect(&list);
    EXPECT_LT(list.bottom - list.top, client.bottom);

    struct Group {
        UINT id;
        int mode;
    };
    // The flat mode comes last, so its check is tested after a change from another mode.
    const Group groups[] = {
        {ID_HISTORY_GROUP_HOST, HISTORY_GROUP_HOST},
        {ID_HISTORY_GROUP_MODIFIED, HISTORY_GROUP_LAST_MODIFIED},
        {ID_HISTORY_GROUP_ACCESSED, HISTORY_GROUP_LAST_ACCESSED},
        {ID_HISTORY_GROUP_EXTENSION, HISTORY_GROUP_EXTENSION},
        {ID_HISTORY_GROUP_FOLDER, HISTORY_GROUP_FOLDER},
        {ID_HISTORY_GROUP_NONE, HISTORY_GROUP_NONE},
    };
    for (const Group& g : groups) {
        viewer.SendMessage(WM_COMMAND, g.id, 0);
        EXPECT_EQ(viewer.GetList().GetGroupMode(), g.mode) << g.id;
        // Looks at all six items after each command: exactly the one just chosen is checked, and
        // the one before has lost its mark.
        for (const Group& other : groups) {
            CCapturedCmdUI check(other.id);
            ASSERT_TRUE(check.DoUpdate(&viewer));
            EXPECT_EQ(check.m_nCheck, other.id == g.id ? 1 : 0) << g.id << " " << other.id;
        }
    }

    // Ctrl then A flattens a grouped list; another key in between does not.
    const HWND listWnd = viewer.GetList().m_hWnd;
    // Groups the list first, since flattening a flat list would show nothing.
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_GROUP_HOST, 0);
    winui::test::Key(listWnd, VK_CONTROL);
    winui::test::Key(listWnd, 'X');
    winui::test::Key(listWnd, 'A');
    winui::test::PumpAll();
    // X used up the remembered Ctrl, so the A after it leaves the grouping by host.
    EXPECT_EQ(viewer.GetList().GetGroupMode(), HISTORY_GROUP_HOST);
    winui::test::Key(listWnd, VK_CONTROL);
    winui::test::Key(listWnd, 'A');
    winui::test::PumpAll();
    EXPECT_EQ(viewer.GetList().GetGroupMode(), HISTORY_GROUP_NONE);

    // Enter does not end the viewer.
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    // IDOK reaches the viewer's empty OnOK, so the window neither closes nor hides.
    EXPECT_TRUE(::IsWindow(viewer.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(viewer.m_hWnd));

    // The focused entry's index record at its position.
    const int row = RowOf(viewer, "http://www.example.com/index.html");
    ASSERT_GE(row, 0);
    Choose(viewer, row);
    const UrlCacheEntry* chosen = viewer.GetList().EntryOfRow(row);
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_SHOW_RECORD, 0);
    ASSERT_EQ(host.hex.size(), 1u);
    // Row 1 was the only one selected, so the entry must name the content index file, not a copy
    // of its record.
    EXPECT_EQ(host.hex[0].record, host.records[1]);
    EXPECT_EQ(host.hex[0].position, chosen->m_recordPos);
    // An index file begins with its header, so no entry can lie at position 0.
    EXPECT_GT(host.hex[0].position, 0u);

    // Without a pane: greyed, and the command does nothing.
    CPanelessViewer paneless(&host);
    Open(paneless);
    EXPECT_EQ(paneless.GetBrowser(), nullptr);
    CCapturedCmdUI none(ID_HISTORY_BROWSER_PANE);
    ASSERT_TRUE(none.DoUpdate(&paneless));
    EXPECT_FALSE(none.m_bEnabled);
    paneless.SendMessage(WM_COMMAND, ID_HISTORY_BROWSER_PANE, 0);
    // The command returns before it touches the flag, so IsBrowserShown keeps its starting value
    // of 1 although there is no pane.
    EXPECT_TRUE(paneless.IsBrowserShown());
    host.Select({1});
    EXPECT_TRUE(paneless.Refresh());
    EXPECT_GT(paneless.GetList().GetRowCount(), 0);
    paneless.GetList().GetWindowRect(&list);
    paneless.GetClientRect(&client);
    // With one pane the list has the full height from the start.
    EXPECT_EQ(list.bottom - list.top, client.bottom);
}

// The two exports write every entry read, filtered or not; both refuse the
// scanned drive.
TEST_F(HistoryViewer, ExportsWriteEveryEntryAndRefuseTheScannedDrive)
{
    TempDir& out = m_out;
    CIeHistoryDlg viewer(&host);
    Open(viewer);
    host.Select({1});
    ASSERT_TRUE(viewer.Refresh());
    const size_t all = viewer.GetList().AllEntries().size();
    // Makes the counts below meaningful: if no entry were hidden, an export of just the visible
    // rows would pass as well.
    ASSERT_LT((size_t)viewer.GetList().GetRowCount(), all); // the default filters hide some

    winui::test::ScriptedFileDialog script;
    // The answers are used in the order given, one for each dialog: text and binary to Q, then
    // both to E. They have no extension; the default one of each export adds .ths or .bhs, so the
    // same name gives two files.
    script.Choose("Q:\\history");
    script.Choose("Q:\\history");
    script.Choose("E:\\history");
    script.Choose("E:\\history");
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_EXPORT_TEXT, 0);
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_EXPORT_BINARY, 0);
    const std::string text = ReadHostFile(out.File("history.ths"));
    const std::string binary = ReadHostFile(out.File("history.bhs"));
    // The heading has 19 characters and its line end 2, which makes 21.
    ASSERT_EQ(text.compare(0, 21, "Url Text Format 1.0\r\n"), 0);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    // One line for the heading and one for each entry, hidden ones included.
    EXPECT_EQ(lines, all + 1);
    // The index file's folder ends every line.
    EXPECT_NE(text.find("E:" + Windows(kContentFolder) + "\r\n"), std::string::npos);
    ASSERT_GE(binary.size(), 25u);
    EXPECT_EQ(binary.compare(0, 21, "Url Binary Format 1.0"), 0);
    // The number of entries follows the 21 characters of the heading, low byte first: bytes 0x2C
    // 0x01 would mean 300. Two bytes are enough for the few entries here.
    EXPECT_EQ((unsigned char)binary[21] | (unsigned char)binary[22] << 8, (int)all);
    // Checked before the refused exports run, so just the two accepted ones have asked so far.
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[0].filters[0].first, "Text Files(*.ths)");
    EXPECT_EQ(script.Requests()[1].filters[0].first, "Binary Files(*.bhs)");

    // Forgets earlier messages, so that those counted below belong to the two refusals.
    prompt.Clear();
    prompt.AnswerAll(IDOK);
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_EXPORT_TEXT, 0);
    viewer.SendMessage(WM_COMMAND, ID_HISTORY_EXPORT_BINARY, 0);
    // One message for each export: the check stops each of them before a file is created on E.
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_SAME_DRIVE_DESTINATION);
    EXPECT_EQ(prompt.Shown()[1].stringId, (UINT)IDS_SAME_DRIVE_DESTINATION);
}

} // namespace
