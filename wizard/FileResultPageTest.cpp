#include "wizard/FileResultPage.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/ResultListState.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kList = 1034;

// The frame side of the page protocol: a page's command is recorded and the
// page destroyed before the send returns.
class CFrameHost : public CDialog {
public:
    CFrameHost() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam != 0)
            return CDialog::OnCommand(wParam, lParam);
        m_commands.push_back((int)lParam);
        if (m_page && m_page->GetSafeHwnd())
            m_page->DestroyWindow();
        return TRUE;
    }
    void OnOK() override {}
    void OnCancel() override {}
    std::vector<int> m_commands;
    CWnd* m_page = nullptr;
};

// Counts the rows the list asks for.
class CCountingPage : public CFileResultPage {
public:
    using CFileResultPage::CFileResultPage;
    // The row asked for and the list's top row at that moment.
    std::vector<std::pair<int, int>> m_asked;

protected:
    afx_msg void OnCountedDispInfo(NMHDR* h, LRESULT* r)
    {
        m_asked.emplace_back(((NMLVDISPINFO*)h)->item.iItem, GetList().GetTopIndex());
        OnGetDispInfo(h, r);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingPage, CFileResultPage)
    ON_NOTIFY(LVN_GETDISPINFO, kList, OnCountedDispInfo)
END_MESSAGE_MAP()

FILETIME Time(int y, int m, int d)
{
    SYSTEMTIME t{};
    t.wYear = (WORD)y;
    t.wMonth = (WORD)m;
    t.wDay = (WORD)d;
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return f;
}

CFileRecord Record(const char* name, ULONGLONG size, FILETIME modified, ULONGLONG parent, bool folder = false)
{
    CFileRecord r;
    r.SetName(name);
    r.m_size = size;
    r.m_modified = modified;
    r.m_parentRecordNumber = parent;
    r.m_parentLocation = parent;
    if (folder)
        r.m_attributes = RECORD_ATTR_FOLDER;
    return r;
}

std::function<void()>* g_modalAction = nullptr;

void CALLBACK RunModalAction(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (g_modalAction)
        (*g_modalAction)();
}

// Runs action once the next modal loop dispatches.
void WhenModal(std::function<void()>& action)
{
    g_modalAction = &action;
    SetTimer(nullptr, 0, 0, RunModalAction);
}

class FileResultPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        LastDestinationFolder() = "";
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_volume = m_doc.CreateDiskVolume();
        ASSERT_NE(m_volume, nullptr);
        m_volume->m_fsCode = FS_NTFS;
        m_doc.m_volume = m_volume;
        // A folder listing: two folders with "." and "..", files with equal sizes.
        CFileRecord rows[] = {
            Record("zeta.txt", 300, Time(2021, 1, 5), 40),
            Record("Alpha.doc", 100, Time(2023, 7, 1), 30),
            Record("docs", 0, Time(2020, 2, 2), 10, true),
            Record("..", 0, Time(2019, 1, 1), 5, true),
            Record("beta.TXT", 100, Time(2022, 3, 3), 20),
            Record(".", 0, Time(2018, 1, 1), 5, true),
            Record("report.pdf", 5000, Time(2020, 12, 24), 10),
            Record("Music", 0, Time(2024, 6, 6), 50, true),
            Record("repo.zip", 70, Time(2019, 9, 9), 60),
        };
        for (const CFileRecord& r : rows)
            m_records.Add(r);
        m_doc.SetCurrentList(&m_records, 0);
    }
    void TearDown() override
    {
        if (m_page.GetSafeHwnd())
            m_page.DestroyWindow();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
        FinishWindowTest();
        m_doc.SetCurrentList(nullptr, 0);
        m_doc.m_volume = nullptr;
        m_doc.DeleteDiskVolume(m_volume);
    }
    void Open()
    {
        ASSERT_TRUE(m_frame.Create((UINT)IDD_WIZARD_FRAME, nullptr));
        m_frame.m_page = &m_page;
        m_frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_page.Create(CFileResultPage::IDD, &m_frame));
        m_page.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    CCheckListCtrl& List() { return m_page.GetList(); }
    std::vector<std::string> ShownNames()
    {
        std::vector<std::string> names;
        CFileRecordList* list = m_page.GetShownList();
        for (int i = 0; list && i < list->GetCount(); ++i)
            names.emplace_back(list->GetAt(i)->GetName());
        return names;
    }
    void ClickColumn(int position)
    {
        RECT r{};
        List().m_header.GetItemRect(position, &r);
        winui::test::Click(List().m_header.m_hWnd, (r.left + r.right) / 2, 8);
        winui::test::PumpAll();
    }
    void ClickButton(int id)
    {
        HWND button = ::GetDlgItem(m_page.m_hWnd, id);
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(m_page.m_hWnd, id)) != FALSE; }

    CCorvessaDoc m_doc;
    CDiskVolume* m_volume = nullptr;
    CFileRecordList m_records;
    CFrameHost m_frame;
    CCountingPage m_page;
};

TEST_F(FileResultPage, SortsByEveryColumnBothWaysWithFoldersFirst)
{
    Open();
    EXPECT_EQ(List().GetItemCount(), 9);
    EXPECT_FALSE(Enabled(1065));
    EXPECT_FALSE(Enabled(1035));
    // Name ascending at start: ".", "..", the folders, then the files.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{".", "..", "docs", "Music", "Alpha.doc", "beta.TXT",
                                                      "repo.zip", "report.pdf", "zeta.txt"}));
    EXPECT_STREQ(List().GetItemText(3, 0), "Music");
    EXPECT_STREQ(List().GetItemText(4, 1), "100 bytes");
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-page"));

    struct Step {
        int position;
        int direction;
        std::vector<std::string> names;
    } steps[] = {
        // Name again: descending; "." and ".." stay on top of the folders.
        {0, 2, {".", "..", "Music", "docs", "zeta.txt", "report.pdf", "repo.zip", "beta.TXT", "Alpha.doc"}},
        // Another column keeps the direction; equal sizes by name, descending too.
        {1, 2, {".", "..", "Music", "docs", "report.pdf", "zeta.txt", "beta.TXT", "Alpha.doc", "repo.zip"}},
        {1, 1, {".", "..", "docs", "Music", "repo.zip", "Alpha.doc", "beta.TXT", "zeta.txt", "report.pdf"}},
        // Type: the extensions without case.
        {2, 1, {".", "..", "docs", "Music", "Alpha.doc", "report.pdf", "beta.TXT", "zeta.txt", "repo.zip"}},
        {2, 2, {".", "..", "Music", "docs", "repo.zip", "zeta.txt", "beta.TXT", "report.pdf", "Alpha.doc"}},
        // Modified.
        {3, 2, {".", "..", "Music", "docs", "Alpha.doc", "beta.TXT", "zeta.txt", "report.pdf", "repo.zip"}},
        {3, 1, {".", "..", "docs", "Music", "repo.zip", "report.pdf", "zeta.txt", "beta.TXT", "Alpha.doc"}},
        // Folder on NTFS: the parent record number.
        {4, 1, {".", "..", "docs", "Music", "report.pdf", "beta.TXT", "Alpha.doc", "zeta.txt", "repo.zip"}},
        {4, 2, {".", "..", "Music", "docs", "repo.zip", "zeta.txt", "Alpha.doc", "beta.TXT", "report.pdf"}},
    };
    for (const Step& s : steps) {
        ClickColumn(s.position);
        EXPECT_EQ(ResultSortColumn(), s.position);
        EXPECT_EQ(ResultSortDirection(), s.direction) << s.position;
        EXPECT_EQ(ShownNames(), s.names) << "column " << s.position << " direction " << s.direction;
    }
}

TEST_F(FileResultPage, TypeAheadCheckBoxesPreviewAndDone)
{
    Open();
    // Typing finds the longest shared prefix, upper-case, from the start index around.
    ::SetFocus(List().m_hWnd);
    winui::test::Type(List().m_hWnd, "REPO.");
    winui::test::PumpAll();
    int focused = List().GetNextItem(-1, LVNI_FOCUSED);
    ASSERT_GE(focused, 0);
    EXPECT_STREQ(m_page.GetShownList()->GetAt(focused)->GetName(), "repo.zip");
    EXPECT_TRUE(Enabled(1065));
    EXPECT_TRUE(Enabled(1035));
    // Searching starts after the given row and wraps; an equal prefix later on does not win.
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    find.psz = "rep";
    EXPECT_EQ(List().FindItem(&find, 6), 7); // report.pdf, found first from row 7
    EXPECT_EQ(List().FindItem(&find, 7), 6); // from row 8 round to repo.zip

    // The header box selects every row; the buttons follow the selection.
    RECT first{};
    List().m_header.GetItemRect(0, &first);
    winui::test::Click(List().m_header.m_hWnd, 10, 10);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetSelectedCount(), 9u);
    EXPECT_EQ(List().GetHeaderCheck(0), 2);
    winui::test::Click(List().m_header.m_hWnd, 10, 10);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetSelectedCount(), 0u);
    EXPECT_FALSE(Enabled(1065));

    // A row's box selects it for recovery and the preview shows its name and size.
    RECT row{};
    List().GetItemRect(7, &row, LVIR_BOUNDS);
    winui::test::Click(List().m_hWnd, 8, (row.top + row.bottom) / 2);
    winui::test::PumpAll();
    EXPECT_EQ(List().GetSelectedCount(), 1u);
    ClickButton(1065);
    ASSERT_TRUE(m_page.IsPreviewerCreated());
    EXPECT_TRUE(::IsWindowVisible(m_page.GetPreviewer().m_hWnd));
    // Neither record holds a kind the Previewer shows.
    CString unsupported;
    unsupported.LoadString(51610);
    ASSERT_NE(m_page.GetPreviewer().m_record, nullptr);
    EXPECT_STREQ(m_page.GetPreviewer().m_record->GetName(), "report.pdf");
    EXPECT_STREQ(m_page.GetPreviewer().GetInfoText(), unsupported);
    winui::test::Grab(m_page.GetPreviewer().m_hWnd, winui::test::GrabPath("file-result-previewer"));
    List().SetItemState(7, 0, LVIS_SELECTED);
    List().SetItemState(8, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_NE(m_page.GetPreviewer().m_record, nullptr);
    EXPECT_STREQ(m_page.GetPreviewer().m_record->GetName(), "zeta.txt");
    EXPECT_STREQ(m_page.GetPreviewer().GetInfoText(), unsupported);

    // Recover asks for a destination with the page's title and keeps the answer.
    {
        TempDir dest;
        ScopedDriveTable drives(dest.File("drives.conf"), "drive T folder=" + dest.Path());
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("T:\\");
        ClickButton(1035);
        ASSERT_EQ(browser.Requests().size(), 1u);
        EXPECT_EQ(browser.Requests()[0].title, LoadStringText(51237));
        EXPECT_STREQ(LastDestinationFolder(), "T:\\");
    }

    ClickButton(1037);
    EXPECT_EQ(m_frame.m_commands, (std::vector<int>{1037}));
    EXPECT_EQ(m_page.m_hWnd, nullptr);
}

TEST_F(FileResultPage, FilterFromTheDialogNarrowsTheList)
{
    Open();
    ScriptedPrompt prompt;
    std::function<void()> chooseText = [] {
        HWND dialog = ::GetActiveWindow();
        ASSERT_NE(dialog, nullptr);
        ::SendMessage(::GetDlgItem(dialog, 1043), BM_CLICK, 0, 0);
        ::SetWindowText(::GetDlgItem(dialog, 1051), "*.txt;*.ZIP");
        winui::test::Grab(dialog, winui::test::GrabPath("file-result-filter"));
        ::SendMessage(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    };
    WhenModal(chooseText);
    ClickButton(1036);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"beta.TXT", "repo.zip", "zeta.txt"}));
    EXPECT_NE(m_page.GetShownList(), &m_records);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(m_records.GetCount(), 9);

    // Nothing passes: an empty list and both item buttons off.
    std::function<void()> future = [] {
        HWND dialog = ::GetActiveWindow();
        ASSERT_NE(dialog, nullptr);
        ::SendMessage(::GetDlgItem(dialog, 1897), BM_CLICK, 0, 0);
        SYSTEMTIME t{};
        t.wYear = 2030;
        t.wMonth = 1;
        t.wDay = 1;
        ::SendMessage(::GetDlgItem(dialog, 1139), DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&t);
        ::SendMessage(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    };
    WhenModal(future);
    ClickButton(1036);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_FALSE(Enabled(1065));
    EXPECT_FALSE(Enabled(1035));

    // A period that covers some; then all types and dates show the list itself again.
    std::function<void()> period = [] {
        HWND dialog = ::GetActiveWindow();
        ::SendMessage(::GetDlgItem(dialog, 1042), BM_CLICK, 0, 0);
        ::SendMessage(::GetDlgItem(dialog, 1900), BM_CLICK, 0, 0);
        SYSTEMTIME a{}, b{};
        a.wYear = 2020, a.wMonth = 12, a.wDay = 24;
        b.wYear = 2022, b.wMonth = 3, b.wDay = 3;
        ::SendMessage(::GetDlgItem(dialog, 1190), DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&a);
        ::SendMessage(::GetDlgItem(dialog, 1191), DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&b);
        ::SendMessage(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    };
    WhenModal(period);
    ClickButton(1036);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"beta.TXT", "report.pdf", "zeta.txt"}));
    std::function<void()> all = [] {
        HWND dialog = ::GetActiveWindow();
        ::SendMessage(::GetDlgItem(dialog, 1896), BM_CLICK, 0, 0);
        ::SendMessage(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    };
    WhenModal(all);
    ClickButton(1036);
    EXPECT_EQ(m_page.GetShownList(), &m_records);
    EXPECT_EQ(List().GetItemCount(), 9);
    EXPECT_TRUE(prompt.Shown().empty());
    g_modalAction = nullptr;
}

TEST_F(FileResultPage, AMillionRecordsSortAndScrollAskingOnlyForVisibleRows)
{
    const int count = 1000000;
    m_records.RemoveAll();
    CFileRecord r;
    char name[32];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "file%07d.dat", (int)((long long)i * 7919 % count));
        r.SetName(name);
        r.m_size = (ULONGLONG)i * 104729 % 1000;
        ASSERT_TRUE(m_records.Add(r));
    }
    Open();
    ASSERT_EQ(List().GetItemCount(), count);
    EXPECT_STREQ(m_page.GetShownList()->GetAt(0)->GetName(), "file0000000.dat");
    EXPECT_STREQ(m_page.GetShownList()->GetAt(count - 1)->GetName(), "file0999999.dat");
    int page = List().GetCountPerPage();
    ASSERT_GT(page, 5);
    // Every row asked for since the last check lay in the window shown then.
    auto expectVisibleOnly = [&](const char* when) {
        ASSERT_FALSE(m_page.m_asked.empty()) << when;
        for (auto [item, top] : m_page.m_asked)
            EXPECT_TRUE(item >= top && item <= top + page) << when << ": row " << item << ", top " << top;
        EXPECT_LE(m_page.m_asked.size(), (size_t)(page + 3) * 5 * 4) << when;
        m_page.m_asked.clear();
    };
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-million"));
    expectVisibleOnly("first paint");

    // Size: one click sorts the million rows, a second reverses them.
    ClickColumn(1);
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-million-by-size"));
    expectVisibleOnly("sorted by size");
    EXPECT_EQ(m_page.GetShownList()->GetAt(0)->m_size, 0u);
    ClickColumn(1);
    EXPECT_EQ(m_page.GetShownList()->GetAt(0)->m_size, 999u);
    m_page.m_asked.clear();

    // Scrolling to the end and one page up asks for those rows alone.
    ::SetFocus(List().m_hWnd);
    winui::test::Key(List().m_hWnd, VK_END);
    winui::test::PumpAll();
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-million-end"));
    EXPECT_GE(List().GetTopIndex(), count - page - 1);
    expectVisibleOnly("at the end");
    winui::test::Key(List().m_hWnd, VK_HOME);
    winui::test::PumpAll();
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-million-home"));
    EXPECT_EQ(List().GetTopIndex(), 0);
    expectVisibleOnly("back at the top");
    List().EnsureVisible(count / 2, FALSE);
    winui::test::Grab(m_page.m_hWnd, winui::test::GrabPath("file-result-million-middle"));
    EXPECT_GT(List().GetTopIndex(), count / 2 - page - 1);
    expectVisibleOnly("in the middle");
}

} // namespace
