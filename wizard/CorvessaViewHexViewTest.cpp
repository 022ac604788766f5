// The file hex view of the list view over files that mcopy wrote to a
// mkfs.fat image: the edit switch and the save button across records, the
// text boxes, folders, the write-back checked with cmp -l against an
// untouched copy, the title of a Shift-JIS folder path, and pending edits
// when another row is focused.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

using viewtest::CorvessaViewFixture;

// cmp -l: byte offset (from 0) to the new byte.
std::map<ULONGLONG, int> Differences(const std::string& a, const std::string& b)
{
    std::map<ULONGLONG, int> out;
    FILE* p = popen(("cmp -l '" + a + "' '" + b + "'").c_str(), "r");
    if (!p)
        return out;
    unsigned long long offset;
    int from, to;
    char line[128];
    while (fgets(line, sizeof line, p))
        if (sscanf(line, "%llu %o %o", &offset, &from, &to) == 3)
            out[offset - 1] = to;
    pclose(p);
    return out;
}

class CorvessaViewHexView : public CorvessaViewFixture {
protected:
    // one.txt, two.txt, a folder, and a Shift-JIS folder whose name holds
    // the byte 0xE5 as a trail and as a lead byte, with a file in it.
    // one.txt holds digits and line ends only, so no typed letter is
    // already the byte it replaces.
    bool MakeImage()
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v cmp >/dev/null") != 0)
            return false;
        return RunTool("cd '" + dir.File("src") +
                       "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                       "seq 100000 | head -c 3000 > one.txt && printf 'second file' > two.txt && "
                       "export LC_ALL=C.UTF-8 && mcopy -i f.img one.txt two.txt ::/ && mmd -i f.img ::/dir && "
                       "mmd -i f.img ::/" + kFolder + " && mcopy -i f.img two.txt ::/" + kFolder +
                       "/in.txt && cp f.img orig.img") == 0;
    }
    const std::string kFolder = "主蕭"; // 8E E5 E5 4A in code page 932
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    CHexViewDlg& Hex() { return view->GetFileHexView(); }
    void FocusRow(const char* name)
    {
        Select({RowOf(name)});
        NMHDR click{view->m_hWnd, AFX_IDW_PANE_FIRST, NM_CLICK};
        frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&click);
        winui::test::PumpAll();
    }
    void Click(UINT id)
    {
        Hex().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Hex().GetDlgItem((int)id)->m_hWnd);
        winui::test::PumpAll();
    }
    void SetEditSwitch(bool on)
    {
        Hex().m_editSwitch.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
        Click(CHexViewDlg::kEditSwitch);
    }
    bool Enabled(UINT id) { return ::IsWindowEnabled(Hex().GetDlgItem((int)id)->m_hWnd) != FALSE; }
    std::string Title()
    {
        char text[1024] = {};
        ::GetWindowText(Hex().m_hWnd, text, sizeof text);
        return text;
    }
    // Types a character into the text column at a byte through the key edit.
    void TypeAt(ULONGLONG offset, char c)
    {
        Hex().m_pane.m_caretColumn = 0;
        Hex().m_pane.GoToByte(offset);
        PaintLogged(Hex().m_pane);
        Hex().m_keys.SendMessage(WM_CHAR, (WPARAM)(unsigned char)c, 1);
        PaintLogged(Hex().m_pane);
    }
    // The image offset of a byte of a file that fits in its first cluster run.
    ULONGLONG ImageOffset(const char* name, ULONGLONG byte)
    {
        const CFileRecord* record = view->GetListItem(RowOf(name));
        return doc.m_volume->ClusterToSector((DWORD)record->m_location) * 512 + byte;
    }
    std::string Orig() { return dir.File("src/orig.img"); }
    std::string Image() { return dir.File("src/f.img"); }
    ScriptedPrompt prompt;
};

TEST_F(CorvessaViewHexView, EditSwitchSaveButtonAndBoxesAcrossRecords)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    FocusRow("one.txt");
    Command(ID_LIST_FILE_HEX);
    ASSERT_TRUE(Hex().IsCreated());
    EXPECT_TRUE(Hex().IsWindowVisible());
    EXPECT_EQ(Hex().m_pane.m_record, view->GetListItem(RowOf("one.txt")));
    char name[256] = {};
    ::GetDlgItemText(Hex().m_hWnd, CHexViewDlg::kName, name, sizeof name);
    EXPECT_STREQ(name, "one.txt");
    ::GetDlgItemText(Hex().m_hWnd, CHexViewDlg::kLocation, name, sizeof name);
    EXPECT_EQ(std::string(name), std::to_string(view->GetListItem(RowOf("one.txt"))->m_location));
    EXPECT_EQ(Hex().m_pane.GetDataSize(), 3000u);
    // Editing is off at first; the switch turns it and the save button on.
    EXPECT_EQ(Hex().m_pane.m_editable, 0);
    EXPECT_FALSE(Enabled(CHexViewDlg::kSaveWhole));
    EXPECT_TRUE(Enabled(CHexViewDlg::kEditSwitch));
    SetEditSwitch(true);
    EXPECT_EQ(Hex().m_pane.m_editable, 1);
    EXPECT_TRUE(Enabled(CHexViewDlg::kSaveWhole));
    // The same file again keeps it; another file switches it off.
    FocusRow("one.txt");
    EXPECT_EQ(Hex().m_pane.m_editable, 1);
    EXPECT_EQ(Hex().m_editSwitch.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(Enabled(CHexViewDlg::kSaveWhole));
    FocusRow("two.txt");
    EXPECT_EQ(Hex().m_pane.m_record, view->GetListItem(RowOf("two.txt")));
    EXPECT_EQ(Hex().m_pane.m_editable, 0);
    EXPECT_EQ(Hex().m_editSwitch.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(CHexViewDlg::kSaveWhole));

    // The third text mode enables the code-page box, the first two disable it.
    EXPECT_FALSE(Enabled(CHexViewDlg::kCodePage));
    ASSERT_EQ(Hex().m_viewMode.GetCount(), 3);
    ASSERT_EQ(Hex().m_codePage.GetCount(), 14);
    for (int mode : {2, 0, 1, 2}) {
        Hex().m_viewMode.SetCurSel(mode);
        Hex().SendMessage(WM_COMMAND, MAKEWPARAM(CHexViewDlg::kViewMode, CBN_SELCHANGE),
                          (LPARAM)Hex().m_viewMode.m_hWnd);
        EXPECT_EQ(Enabled(CHexViewDlg::kCodePage), mode == 2) << mode;
        EXPECT_EQ(Hex().m_pane.m_textMode, 51315 + mode);
    }
    Hex().m_codePage.SetCurSel(3);
    Hex().SendMessage(WM_COMMAND, MAKEWPARAM(CHexViewDlg::kCodePage, CBN_SELCHANGE), (LPARAM)Hex().m_codePage.m_hWnd);
    EXPECT_EQ(Hex().m_pane.m_codePage, 949);

    // A folder: no record, nothing to edit, the title alone.
    FocusRow("dir");
    EXPECT_EQ(Hex().m_pane.m_record, nullptr);
    EXPECT_FALSE(Enabled(CHexViewDlg::kEditSwitch));
    EXPECT_FALSE(Enabled(CHexViewDlg::kViewMode));
    EXPECT_FALSE(Enabled(CHexViewDlg::kSearch));
    EXPECT_EQ(Title(), LoadStringText(51598));
    EXPECT_TRUE(LineTexts(PaintLogged(Hex().m_pane)).empty());
    // A folder record handed over directly cannot be switched to editing either.
    Hex().m_record = view->GetListItem(RowOf("dir"));
    Hex().SetSource();
    EXPECT_FALSE(Enabled(CHexViewDlg::kEditSwitch));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CorvessaViewHexView, WriteBackAfterYesShowsTheTypedBytesInCmp)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    FocusRow("one.txt");
    Command(ID_LIST_FILE_HEX);
    SetEditSwitch(true);
    TypeAt(10, 'Q');
    TypeAt(700, 'R'); // the file's second sector
    ASSERT_EQ(Hex().m_pane.HasUnwrittenEdits(), 1);
    winui::test::Grab(Hex().m_hWnd, winui::test::GrabPath("CorvessaView_FileHexView"));

    // No: nothing reaches the image.
    prompt.Answer(IDNO);
    Click(CHexViewDlg::kWriteBack);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51725u);
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    EXPECT_EQ(Hex().m_pane.HasUnwrittenEdits(), 1);
    // Yes: exactly the typed bytes, in the file's sectors.
    prompt.Clear();
    prompt.Answer(IDYES);
    Click(CHexViewDlg::kWriteBack);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51725u);
    const std::map<ULONGLONG, int> want = {{ImageOffset("one.txt", 10), 'Q'}, {ImageOffset("one.txt", 700), 'R'}};
    EXPECT_EQ(Differences(Orig(), Image()), want);
    EXPECT_EQ(Hex().m_pane.HasUnwrittenEdits(), 0);
}

TEST_F(CorvessaViewHexView, PendingEditsAreOfferedBeforeAnotherRowIsShown)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    FocusRow("one.txt");
    Command(ID_LIST_FILE_HEX);
    SetEditSwitch(true);
    TypeAt(20, 'X');
    // Another row: the question first; No drops the edit, nothing is written.
    prompt.Answer(IDNO);
    FocusRow("two.txt");
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51599u);
    EXPECT_NE(prompt.Shown()[0].text.find("S:\\f.img"), std::string::npos) << prompt.Shown()[0].text;
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    EXPECT_EQ(Hex().m_pane.m_record, view->GetListItem(RowOf("two.txt")));
    EXPECT_EQ(Hex().m_pane.HasUnwrittenEdits(), 0);

    // Yes writes the edit before the pane moves on.
    FocusRow("one.txt");
    SetEditSwitch(true);
    TypeAt(21, 'Y');
    prompt.Clear();
    prompt.Answer(IDYES);
    FocusRow("two.txt");
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51599u);
    EXPECT_EQ(Differences(Orig(), Image()), (std::map<ULONGLONG, int>{{ImageOffset("one.txt", 21), 'Y'}}));
    // Without edits nothing is asked.
    prompt.Clear();
    FocusRow("one.txt");
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CorvessaViewHexView, ShiftJisFolderKeepsItsCharactersInTheTitle)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    const std::string folder = Utf8ToAnsi(kFolder);
    ASSERT_EQ(folder, "\x8E\xE5\xE5\x4A");
    // The folder's own list.
    CFileRecordList inside;
    for (int i = 0; i < records.GetCount(); ++i)
        if (records.GetAt(i)->IsDirectory() && folder == records.GetAt(i)->GetName())
            doc.FillFolderList(records.GetAt(i)->m_location, inside);
    ASSERT_GT(inside.GetCount(), 0);
    doc.SetCurrentList(&inside, 0);
    ASSERT_TRUE(MakeFrame());
    FocusRow("in.txt");
    Command(ID_LIST_FILE_HEX);
    EXPECT_EQ(Title(), LoadStringText(51598) + " - \\" + folder);
    ASSERT_NE(Hex().m_pane.m_record, nullptr);
    EXPECT_EQ(Hex().m_pane.GetDataSize(), 11u);
    doc.SetCurrentList(&records, 0);
    document.UpdateAllViews(nullptr);
    winui::test::PumpAll();
    // The list it came from is gone: the view holds no record of it.
    EXPECT_EQ(Hex().m_pane.m_record, nullptr);
    EXPECT_EQ(Title(), LoadStringText(51598));
}

TEST_F(CorvessaViewHexView, OneSearchToolAndClusterLists)
{
    if (!MakeImage())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    FocusRow("one.txt");
    Command(ID_LIST_FILE_HEX);
    Click(CHexViewDlg::kSearch);
    CSectorSearchDlg* search = Hex().m_search;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->m_record, Hex().m_record);
    EXPECT_EQ(search->m_hostKind, 2);
    Click(CHexViewDlg::kSearch);
    EXPECT_EQ(Hex().m_search, search);
    EXPECT_TRUE(search->IsWindowVisible());
    // The view closes it; the closing notice of a new one does too.
    Hex().CloseSearch();
    EXPECT_EQ(Hex().m_search, nullptr);
    Click(CHexViewDlg::kSearch);
    ASSERT_NE(Hex().m_search, nullptr);
    Hex().m_search->SendMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    EXPECT_EQ(Hex().m_search, nullptr);
    // The window's own Cancel closes an open search and hides the window.
    Click(CHexViewDlg::kSearch);
    ASSERT_NE(Hex().m_search, nullptr);
    Hex().SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Hex().IsWindowVisible());
    Hex().SendMessage(WM_COMMAND, IDCANCEL, 0);
    winui::test::PumpAll();
    EXPECT_EQ(Hex().m_search, nullptr);
    EXPECT_FALSE(Hex().IsWindowVisible());
    Command(ID_LIST_FILE_HEX);
    EXPECT_TRUE(Hex().IsWindowVisible());

    // A cluster list (copied) replaces the chain; the n-th cluster is reached.
    const DWORD first = (DWORD)Hex().m_record->m_location;
    std::vector<DWORD> clusters = {first + 2, first + 1, first};
    Hex().SetClusterList((int)clusters.size(), clusters.data());
    clusters.assign(3, 0);
    EXPECT_EQ(Hex().m_pane.GetDisplaySize(), 3u * 512u);
    Hex().GoToClusterIndex(2);
    EXPECT_EQ(Hex().m_pane.GetCaretByte(), 1024u);
    CEntryReader reader;
    ASSERT_TRUE(Hex().OpenReader(reader));
    EXPECT_EQ(Hex().MapToDiskSector(reader, 2), doc.m_volume->ClusterToSector(first));
    Hex().CloseReader(reader);
    Hex().SetClusterList(0, nullptr);
    EXPECT_EQ(Hex().m_pane.GetDisplaySize(), 3072u);
}

} // namespace
