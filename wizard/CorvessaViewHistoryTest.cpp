// The list view's Internet history viewer and Messenger log window over a
// FAT image made by mkfs.fat and mtools: index files from the generator, a
// cached page and a removed one, a hand-written Messenger log.
#include "wizard/CorvessaView.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"
// After the volume headers: it brings in the toolkit's keywords.
#include "platform/winui/test/ScriptedFileDialog.h"

#include <cstring>
#include <string>

namespace {

using viewtest::CorvessaViewFixture;

const char kLog[] = "<?xml version=\"1.0\"?>\r\n"
                    "<?xml-stylesheet type='text/xsl' href='MessageLog.xsl'?>\r\n"
                    "<Log FirstSessionID=\"1\" LastSessionID=\"1\">"
                    "<Message Date=\"2004/01/05\" Time=\"9:03:07\" DateTime=\"2004-01-05T00:03:07.000Z\" "
                    "SessionID=\"1\"><From><User FriendlyName=\"Taro\"/></From><To><User FriendlyName=\"Hanako\"/>"
                    "</To><Text Style=\"color:#000000; \">\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
                    " &amp; hi</Text></Message>\r\n"
                    "</Log>\r\n";

class CorvessaViewHistory : public CorvessaViewFixture {
protected:
    void SetUp() override
    {
        CorvessaViewFixture::SetUp();
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mtools missing";
        const std::string src = dir.File("src");
        const std::string gen = "/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-indexdat.py' ";
        ASSERT_TRUE(WriteHostFile(dir.File("log.xml"), kLog));
        ASSERT_TRUE(WriteHostFile(dir.File("plain.xml"), "<?xml version=\"1.0\"?><doc/>"));
        ASSERT_EQ(RunTool("set -e; cd '" + src + "'; export MTOOLS_SKIP_CHECK=1; " + gen +
                          "index.dat viewer ABCD1234,5ZBG4UOD,5F9C7HL9,F4MAMNDH; " + gen + "hist.dat v52; " + gen +
                          "old.dat v47; mkfs.fat -C -F 16 -s 1 f.img 8000 >/dev/null; "
                          "mmd -i f.img ::/Cache ::/Cache/ABCD1234 ::/Cache/5ZBG4UOD; "
                          "mcopy -i f.img index.dat hist.dat old.dat ::/Cache/; "
                          "printf '<html><body><p>cached home page</p></body></html>' > 'index[1].html'; "
                          "printf '<html><body>page</body></html>' > 'Page[1].htm'; "
                          "mcopy -i f.img 'index[1].html' ::/Cache/ABCD1234/; "
                          "mcopy -i f.img 'Page[1].htm' ::/Cache/5ZBG4UOD/; "
                          "mdel -i f.img '::/Cache/5ZBG4UOD/Page?1?.htm'; "
                          "mcopy -i f.img '" + dir.File("log.xml") + "' '" + dir.File("plain.xml") + "' ::/"),
                  0);
        ASSERT_TRUE(Open());
    }
    bool OpenFolder(const char* name)
    {
        for (int i = 0; i < records.GetCount(); ++i)
            if (records.GetAt(i)->IsDirectory() && strcmp(records.GetAt(i)->GetName(), name) == 0) {
                folder.RemoveAll();
                doc.FillFolderList(records.GetAt(i)->m_location, folder);
                doc.SetCurrentList(&folder, 0);
                return true;
            }
        return false;
    }
    int RowOf(const char* name)
    {
        for (int row = 0; row < view->GetListCtrl().GetItemCount(); ++row)
            if (strcmp(view->GetListItem(row)->GetName(), name) == 0)
                return row;
        return -1;
    }
    void Select(std::initializer_list<const char*> names)
    {
        CListCtrl& list = view->GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const char* name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name;
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CFileRecordList folder;
};

// From the Tools menu: three index files are read together, one sets the
// title; an entry shows its page from the image and its record in the
// view's file hex window; a new list empties the viewer.
TEST_F(CorvessaViewHistory, TheViewerReadsTheSelectedIndexFiles)
{
    internet::test::ResetNetworkAttempts();
    ASSERT_TRUE(OpenFolder("Cache"));
    ASSERT_TRUE(MakeFrame());
    CIeHistoryDlg& viewer = view->GetHistoryViewer();

    Select({"index.dat", "hist.dat", "old.dat"});
    Command(ID_LIST_HISTORY_VIEWER);
    ASSERT_TRUE(viewer.m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(viewer.m_hWnd));
    size_t each = 0;
    for (const char* name : {"index.dat", "hist.dat", "old.dat"}) {
        CIeHistoryDlg single;
        single.m_document = &doc;
        ASSERT_EQ(single.ParseIndexDat(view->GetListItem(RowOf(name))), 1) << name;
        each += single.GetList().AllEntries().size();
    }
    EXPECT_EQ(viewer.GetList().AllEntries().size(), each);
    CString title;
    viewer.GetWindowText(title);
    EXPECT_EQ(AnsiToUtf8(std::string(title)), "ｲﾝﾀｰﾈｯﾄ履歴");

    Select({"index.dat"});
    Command(ID_LIST_HISTORY_VIEWER);
    viewer.GetWindowText(title);
    EXPECT_EQ(AnsiToUtf8(std::string(title)), "ｲﾝﾀｰﾈｯﾄ履歴 - \\Cache");
    int home = -1;
    for (int row = 0; row < viewer.GetList().GetRowCount(); ++row)
        if (UrlCacheEntry* e = viewer.GetList().EntryOfRow(row))
            if (std::string(e->GetDisplayUrl()) == "http://www.example.com/index.html")
                home = row;
    ASSERT_GE(home, 0);
    viewer.GetList().SetItemState(home, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    winui::test::PumpAll();
    EXPECT_NE(viewer.GetShownPage().find("cached home page"), std::string::npos);
    EXPECT_TRUE(winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("history-advanced-window")));
    EXPECT_TRUE(winui::test::Grab(viewer.m_hWnd, winui::test::GrabPath("history-advanced-viewer")));

    viewer.SendMessage(WM_COMMAND, ID_HISTORY_SHOW_RECORD, 0);
    EXPECT_EQ(view->GetFileHexView().m_record, view->GetListItem(RowOf("index.dat")));
    EXPECT_TRUE(::IsWindowVisible(view->GetFileHexView().m_hWnd));

    // A pane that cuts the file's size short has the viewer read it again;
    // restoring the size brings the entries back.
    CFileRecord* index = const_cast<CFileRecord*>(view->GetListItem(RowOf("index.dat")));
    const size_t entries = viewer.GetList().AllEntries().size();
    ASSERT_GT(entries, 0u);
    const auto size = index->m_size;
    index->m_size = 0x200;
    view->OnShownRecordChanged(index);
    EXPECT_LT(viewer.GetList().AllEntries().size(), entries);
    index->m_size = size;
    view->OnShownRecordChanged(index);
    EXPECT_EQ(viewer.GetList().AllEntries().size(), entries);

    // Enter keeps it open; another list empties it.
    viewer.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindowVisible(viewer.m_hWnd));
    records.RemoveAll();
    doc.FillFolderList(doc.m_volume->m_rootLocation, records);
    doc.SetCurrentList(&records, 0);
    view->Refill();
    EXPECT_TRUE(viewer.GetList().AllEntries().empty());
    EXPECT_EQ(viewer.GetShownPage(), "");
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);
}

// A focused log shows its lines; Save as writes them to another drive and
// refuses the scanned image; a file that is no log is refused with a message.
TEST_F(CorvessaViewHistory, MessengerLogAsText)
{
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    Select({"log.xml"});
    Command(ID_LIST_MESSENGER_LOG);
    CMessengerLogDlg& window = view->GetMessengerLogWindow();
    ASSERT_TRUE(window.m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(window.m_hWnd));
    const std::string line = "2004/01/05\t9:03:07\tTaro\tHanako\t|\tこんにちは & hi";
    EXPECT_EQ(AnsiToUtf8(window.GetText()), line);
    CString shown;
    window.GetDlgItemText(IDC_MESSENGER_LOG_TEXT, shown);
    EXPECT_EQ(std::string(shown), window.GetText());
    EXPECT_TRUE(winui::test::Grab(window.m_hWnd, winui::test::GrabPath("messenger-log")));

    winui::test::ScriptedFileDialog script;
    script.Choose("T:\\chat");
    script.Choose("S:\\f.img");
    window.SaveAs();
    EXPECT_EQ(ReadHostFile(dir.File("dest/chat.txt")), window.GetText());
    // The image exists: the overwrite question first, then the refusal.
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    window.SaveAs();
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, (UINT)IDS_SAME_DRIVE_DESTINATION);
    EXPECT_EQ(ReadHostFile(dir.File("src/f.img")).size(), 8000u * 1024);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[0].fileName, "log");

    prompt.Clear();
    prompt.Answer(IDOK);
    Select({"plain.xml"});
    Command(ID_LIST_MESSENGER_LOG);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_MESSENGER_LOG_REFUSED);
}

} // namespace
