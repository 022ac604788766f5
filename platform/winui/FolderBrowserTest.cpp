/*
 * Runs real SHBrowseForFolder dialogs against a temporary folder tree mounted as drive P, and
 * checks the results, the callback traffic and the state of OK. The fixture publishes its m_seen
 * vector through g_seen, because the dialog calls back through a plain function pointer. Each test
 * queues steps on a ScriptedFolderBrowser before it opens a dialog; the steps then drive that
 * dialog with messages while SHBrowseForFolder is still running. Another callback hides the
 * dialog's buttons, subclasses the window and routes its own button to IDOK. The last test needs
 * neither dialog nor drive table.
 */
#include "platform/winui/FolderBrowser.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

using winui::test::ScriptedFolderBrowser;

// One callback call as it looked at that moment: path stays empty except for BFFM_SELCHANGED, and
// okEnabled is sampled during the call.
struct Seen {
    UINT message;
    std::string path;
    bool okEnabled;
};

std::vector<Seen>* g_seen = nullptr;
// When set, RecordingCallback selects this path as soon as the dialog reports BFFM_INITIALIZED.
const char* g_initialPath = nullptr;

int CALLBACK RecordingCallback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data)
{
    EXPECT_EQ(data, 77);
    // The "?" shows up in a comparison if the path lookup leaves the buffer untouched, since an
    // item without a path must give "".
    char path[MAX_PATH] = "?";
    if (message == BFFM_SELCHANGED)
        SHGetPathFromIDList((LPCITEMIDLIST)lParam, path);
    // SendMessage re-enters this callback with BFFM_SELCHANGED before it returns, so the nested
    // selection is recorded ahead of BFFM_INITIALIZED.
    if (message == BFFM_INITIALIZED && g_initialPath)
        SendMessage(hwnd, BFFM_SETSELECTION, TRUE, (LPARAM)g_initialPath);
    if (g_seen)
        g_seen->push_back({message, message == BFFM_SELCHANGED ? path : "", IsWindowEnabled(GetDlgItem(hwnd, IDOK)) != 0});
    return 0;
}

class FolderBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winui::test::EnsureApplication();
        // The position is remembered across dialogs of the process, so a dialog moved by another
        // test would otherwise affect this one.
        ResetFolderBrowserPositionForTest();
        // mkdir creates one level at a time: parents must stand before their children in this
        // list.
        for (const char* d : {"Data", "Data/Sub", "other", "Data/Sub/Deep"})
            ASSERT_EQ(mkdir(m_dir.File(d).c_str(), 0755), 0);
        ASSERT_TRUE(WriteHostFile(m_dir.File("Data/file.txt"), "x"));
        m_drives = std::make_unique<ScopedDriveTable>(
            m_config.File("drives.txt"), "drive P folder=\"" + m_dir.Path() + "\" label=\"WORK\"");
        m_info = {};
        m_info.pszDisplayName = m_name;
        m_info.lpszTitle = "Choose the destination";
        m_info.ulFlags = BIF_RETURNONLYFSDIRS;
        m_info.lpfn = RecordingCallback;
        m_info.lParam = 77;
        g_seen = &m_seen;
    }
    void TearDown() override
    {
        // Both globals outlive the fixture, and g_seen points into it, so they are cleared before
        // it is destroyed.
        g_seen = nullptr;
        g_initialPath = nullptr;
    }

    TempDir m_dir;
    TempDir m_config;
    // Declared after the two directories, so the drive table is torn down before the folders it
    // refers to.
    std::unique_ptr<ScopedDriveTable> m_drives;
    BROWSEINFO m_info;
    char m_name[MAX_PATH];
    std::vector<Seen> m_seen;
};

TEST_F(FolderBrowserTest, ScriptedChoiceAfterTheCallbacksSelection)
{
    ScriptedFolderBrowser script;
    // The case differs from the folders on disk on purpose; the result must come back as
    // P:\Data\Sub.
    script.Choose("P:\\data\\SUB", "folderbrowser_choice");
    g_initialPath = "P:\\Data";
    LPITEMIDLIST pidl = SHBrowseForFolder(&m_info);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(pidl, path));
    EXPECT_STREQ(path, "P:\\Data\\Sub");
    EXPECT_STREQ(m_name, "Sub");
    ILFree(pidl);

    ASSERT_GE(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].message, (UINT)BFFM_SELCHANGED); // from the callback's own BFFM_SETSELECTION
    EXPECT_EQ(m_seen[0].path, "P:\\Data");
    EXPECT_EQ(m_seen[1].message, (UINT)BFFM_INITIALIZED);
    EXPECT_EQ(m_seen.back().path, "P:\\Data\\Sub");
    EXPECT_TRUE(m_seen.back().okEnabled);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].title, "Choose the destination");
}

TEST_F(FolderBrowserTest, OkIsDisabledWithoutAFileSystemPath)
{
    ScriptedFolderBrowser script;
    script.Do([](HWND dialog) {
        // The computer is selected first: no path, OK disabled, IDOK refused.
        EXPECT_EQ(FolderBrowserSelection(dialog), "");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        // Selecting a folder that does not exist must leave the selection as it was.
        SendMessage(dialog, BFFM_SETSELECTION, TRUE, (LPARAM) "P:\\nothere");
        EXPECT_EQ(FolderBrowserSelection(dialog), "");
        SendMessage(dialog, BFFM_SETSELECTION, TRUE, (LPARAM) "P:\\");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        // BFFM_ENABLEOK with lParam 0 must win even though the drive root has a path.
        SendMessage(dialog, BFFM_ENABLEOK, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        SendMessage(dialog, BFFM_SETSTATUSTEXT, 0, (LPARAM) "P:\\");
        char status[16] = "";
        GetDlgItemText(dialog, IDC_BROWSE_STATUS, status, sizeof status);
        EXPECT_STREQ(status, "P:\\");
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    m_info.ulFlags |= BIF_STATUSTEXT;
    EXPECT_EQ(SHBrowseForFolder(&m_info), nullptr);
    // With g_initialPath null no selection is nested inside the first call, so BFFM_INITIALIZED is
    // recorded first here.
    EXPECT_EQ(m_seen[0].message, (UINT)BFFM_INITIALIZED);
    EXPECT_EQ(m_seen[1].path, "");
    EXPECT_FALSE(m_seen[1].okEnabled);

    // A browser the test did not expect fails it and is cancelled.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(SHBrowseForFolder(&m_info), nullptr), "unexpected folder browser");
}

// The program hides the browser's buttons and puts its own in their place.
WNDPROC g_oldProc = nullptr;
// Screen coordinates of the dialog's OK button, taken before it is hidden.
RECT g_okRect;
// Where the second dialog opened; -1 can't be mistaken for the expected 40, 50.
POINT g_firstPosition{-1, -1};
int g_runs = 0;

// Turns a click on button 1894 into IDOK for the dialog's own procedure, which closes with the
// selection; other messages pass through unchanged.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == 1894)
        return CallWindowProc(g_oldProc, hwnd, WM_COMMAND, IDOK, 0);
    return CallWindowProc(g_oldProc, hwnd, message, wParam, lParam);
}

int CALLBACK ReplacingCallback(HWND hwnd, UINT message, LPARAM, LPARAM)
{
    if (message != BFFM_INITIALIZED)
        return 0;
    ++g_runs;
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // The first run moves the dialog to 40, 50; the second leaves it alone and records where it
    // opened.
    if (g_runs == 2)
        g_firstPosition = POINT{rc.left, rc.top};
    else
        SetWindowPos(hwnd, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    g_oldProc = (WNDPROC)SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    HWND ok = GetDlgItem(hwnd, IDOK);
    GetWindowRect(ok, &g_okRect);
    // A child is placed in its parent's client coordinates, while GetWindowRect gives screen
    // coordinates.
    POINT tl{g_okRect.left, g_okRect.top};
    ScreenToClient(hwnd, &tl);
    ShowWindow(ok, SW_HIDE);
    ShowWindow(GetDlgItem(hwnd, IDCANCEL), SW_HIDE);
    CreateWindowEx(0, "Button", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, tl.x, tl.y,
                   g_okRect.right - g_okRect.left, g_okRect.bottom - g_okRect.top, hwnd, (HMENU)(UINT_PTR)1894,
                   nullptr, nullptr);
    SendMessage(hwnd, BFFM_SETSELECTION, TRUE, (LPARAM) "P:\\other");
    return 0;
}

TEST_F(FolderBrowserTest, SubclassedWithItsOwnButtonAndKeptPosition)
{
    ScriptedFolderBrowser script;
    auto clickGo = [](HWND dialog) {
        HWND go = GetDlgItem(dialog, 1894);
        ASSERT_NE(go, nullptr);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK)));
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("folderbrowser_own_buttons")));
        winui::test::Click(go, 5, 5);
        winui::test::PumpAll();
    };
    // One queued step serves one dialog, and the loop below opens two.
    script.Do(clickGo);
    script.Do(clickGo);
    m_info.lpfn = ReplacingCallback;
    for (int run = 0; run < 2; ++run) {
        LPITEMIDLIST pidl = SHBrowseForFolder(&m_info);
        ASSERT_NE(pidl, nullptr) << run;
        char path[MAX_PATH];
        EXPECT_TRUE(SHGetPathFromIDList(pidl, path));
        EXPECT_STREQ(path, "P:\\other");
        CoTaskMemFree(pidl);
    }
    EXPECT_EQ(g_firstPosition.x, 40);
    EXPECT_EQ(g_firstPosition.y, 50);
}

TEST_F(FolderBrowserTest, OffscreenWithoutAScriptIsCancelledNotWaitedFor)
{
    EXPECT_EQ(SHBrowseForFolder(&m_info), nullptr);
    // The callback has run although no script was installed, so the dialog was set up before it
    // was cancelled.
    EXPECT_FALSE(m_seen.empty());
}

TEST(FolderBrowserItems, PathsAndAllocator)
{
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
    EXPECT_STREQ(path, "");
    LPMALLOC malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), 0);
    void* p = malloc->Alloc(16);
    EXPECT_NE(p, nullptr);
    malloc->Free(p);
}

} // namespace
