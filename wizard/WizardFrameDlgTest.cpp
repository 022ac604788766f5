#include "wizard/WizardFrameDlg.h"

#include "core/DiskVolume.h"
#include "platform/win32/CodePage.h"
#include "core/DriveIdTable.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Modules.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowExtras.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "wizard/WizardApp.h"
#include "wizard/WizardPageFactory.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPlatformNt = 2;

std::string Caption(HWND hwnd)
{
    char text[512] = {};
    ::GetWindowText(hwnd, text, sizeof text);
    return text;
}

std::string SourceCaption(const std::string& argument)
{
    CString text;
    text.Format(LoadStringText(IDS_WIZARD_CAPTION_SOURCE).c_str(), argument.c_str());
    return std::string(text);
}

// Dispatches pending messages as the modal loop does: the framework's
// PreTranslateMessage walk (F1, the frame's Escape rule) comes first.
void PumpTranslated()
{
    MSG msg;
    for (int n = 0; n < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (AfxPreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

BITMAP BackgroundSize()
{
    CBitmap background;
    BITMAP info{};
    if (background.LoadBitmap(IDB_WIZARD_BACKGROUND))
        background.GetBitmap(&info);
    return info;
}

class WizardFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"), "");
        m_doc = std::make_unique<CCorvessaDoc>();
        m_frame = std::make_unique<CWizardFrameDlg>(nullptr);
    }
    void TearDown() override
    {
        if (m_frame && m_frame->GetSafeHwnd())
            m_frame->DestroyWindow();
        m_frame.reset();
        FinishWindowTest();
        m_doc.reset();
        m_drives.reset();
    }

    void Open()
    {
        ASSERT_TRUE(m_frame->Create(IDD_WIZARD_FRAME, nullptr));
        m_frame->ShowWindow(SW_SHOW);
        ASSERT_EQ(m_frame->GetCurrentPageId(), IDD_PAGE_MAIN_MENU);
    }
    void Send(int command) { m_frame->SendMessage(WM_COMMAND, 0, (LPARAM)command); }
    int Page() const { return m_frame->GetCurrentPageId(); }
    int Count() const { return m_frame->GetHistoryCount(); }
    int Top() const { return m_frame->GetHistoryEntry(m_frame->GetHistoryCount() - 1); }
    std::vector<int> History() const
    {
        std::vector<int> out;
        for (int i = 0; i < Count(); ++i)
            out.push_back(m_frame->GetHistoryEntry(i));
        return out;
    }
    bool HasCloseBox() const { return (m_frame->GetStyle() & WS_SYSMENU) != 0; }
    HWND PageItem(int id) const
    {
        WizardPageEntry* entry = m_frame->GetCurrentEntry();
        return entry && entry->page ? ::GetDlgItem(entry->page->m_hWnd, id) : nullptr;
    }
    void ClickCentre(HWND hwnd)
    {
        RECT r{};
        ::GetClientRect(hwnd, &r);
        winui::test::Click(hwnd, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }

    TempDir m_config;
    std::unique_ptr<ScopedDriveTable> m_drives;
    std::unique_ptr<CCorvessaDoc> m_doc;
    std::unique_ptr<CWizardFrameDlg> m_frame;
};

TEST_F(WizardFrameTest, StartsOnTheMainMenuSizedToTheBackgroundAndCentred)
{
    size_t windowsBefore = winui::LiveWindowCount();
    Open();
    BITMAP bitmap = BackgroundSize();
    ASSERT_GE(bitmap.bmWidth, 751);
    ASSERT_GE(bitmap.bmHeight, 548);

    RECT frame{};
    m_frame->GetWindowRect(&frame);
    // The layer's windows have no borders: the client area is the page area exactly.
    EXPECT_EQ(frame.right - frame.left, bitmap.bmWidth);
    EXPECT_EQ(frame.bottom - frame.top, bitmap.bmHeight);
    RECT client{};
    m_frame->GetClientRect(&client);
    EXPECT_EQ(client.right, bitmap.bmWidth);
    EXPECT_EQ(client.bottom, bitmap.bmHeight);
    EXPECT_EQ(frame.left, (::GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (::GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);

    RECT placeholder{};
    ::GetWindowRect(::GetDlgItem(m_frame->m_hWnd, 1012), &placeholder);
    EXPECT_EQ(placeholder.right - placeholder.left, bitmap.bmWidth);
    EXPECT_EQ(placeholder.bottom - placeholder.top, bitmap.bmHeight);
    EXPECT_EQ(placeholder.left, frame.left);
    EXPECT_EQ(placeholder.top, frame.top);

    EXPECT_EQ(History(), std::vector<int>{IDD_PAGE_MAIN_MENU});
    // The page's first tab stop has the keyboard focus.
    HWND page = m_frame->GetCurrentEntry()->page->m_hWnd;
    HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(::IsChild(page, first));
    EXPECT_EQ(::GetFocus(), first);
    EXPECT_EQ(Caption(m_frame->m_hWnd), LoadStringText(IDS_WIZARD_CAPTION));
    EXPECT_TRUE(HasCloseBox());
    EXPECT_EQ(m_doc->m_volume, m_doc->m_engine.GetVolume());
    EXPECT_NE(m_doc->m_volume, nullptr);
    EXPECT_EQ(m_frame->GetPageCount(), 1u);
    EXPECT_NE(m_frame->GetIcon(), nullptr);
    // One page window and its few controls: the frame made nothing else.
    EXPECT_GT(winui::LiveWindowCount(), windowsBefore);
    EXPECT_TRUE(winui::test::Grab(m_frame->m_hWnd, winui::test::GrabPath("wizard-frame-main-menu")));
}

// GetWindowInfo offered by the module table gives the borders.
BOOL WINAPI FakeGetWindowInfo(HWND, PWINDOWINFO info)
{
    info->rcWindow = RECT{100, 100, 900, 700};
    info->rcClient = RECT{105, 130, 895, 695};
    info->cxWindowBorders = 5;
    info->cyWindowBorders = 4;
    return TRUE;
}

TEST_F(WizardFrameTest, BordersComeFromGetWindowInfoWhenOffered)
{
    RegisterModule("user32.dll", {{"GetWindowInfo", ModuleProc(&FakeGetWindowInfo)}}, true);
    Open();
    RegisterModule("user32.dll", {{"GetWindowInfo", ModuleProc(&::GetWindowInfo)}}, true);
    BITMAP bitmap = BackgroundSize();
    RECT frame{};
    m_frame->GetWindowRect(&frame);
    EXPECT_EQ(frame.right - frame.left, bitmap.bmWidth + 2 * 5);
    EXPECT_EQ(frame.bottom - frame.top, bitmap.bmHeight + 30 + 4);
}

// Without GetWindowInfo the frame allows for Windows' usual borders.
TEST_F(WizardFrameTest, BordersFallBackWithoutGetWindowInfo)
{
    UnregisterModule("user32.dll");
    Open();
    RegisterModule("user32.dll", {{"GetWindowInfo", ModuleProc(&::GetWindowInfo)}}, true);
    BITMAP bitmap = BackgroundSize();
    RECT frame{};
    m_frame->GetWindowRect(&frame);
    EXPECT_EQ(frame.right - frame.left, bitmap.bmWidth + 2 * 3);
    EXPECT_EQ(frame.bottom - frame.top, bitmap.bmHeight + 22 + 3);
}

// The layer's GetWindowInfo: client and window rectangles equal, no borders.
TEST(LayerGetWindowInfo, NoNonClientArea)
{
    StartWindowTests();
    HWND hwnd = ::CreateWindowEx(0, "STATIC", "x", WS_POPUP, 40, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    HMODULE user32 = ::GetModuleHandle("user32.dll");
    ASSERT_NE(user32, nullptr);
    auto get = reinterpret_cast<GetWindowInfoProc>(::GetProcAddress(user32, "GetWindowInfo"));
    ASSERT_NE(get, nullptr);
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(get(hwnd, &info));
    EXPECT_EQ(info.rcWindow.left, 40);
    EXPECT_EQ(info.rcWindow.top, 50);
    EXPECT_EQ(info.rcWindow.right, 340);
    EXPECT_EQ(info.rcWindow.bottom, 250);
    EXPECT_EQ(std::memcmp(&info.rcWindow, &info.rcClient, sizeof(RECT)), 0);
    EXPECT_EQ(info.cxWindowBorders, 0u);
    EXPECT_EQ(info.cyWindowBorders, 0u);
    EXPECT_EQ(info.dwStyle & WS_POPUP, (DWORD)WS_POPUP);
    ::DestroyWindow(hwnd);
    EXPECT_FALSE(get(hwnd, &info));
    FinishWindowTest();
}

struct RefusalCase {
    const char* name;
    DWORD platform;
    DWORD major;
    DWORD minor;
    UINT message;
};

TEST_F(WizardFrameTest, EngineRefusalEndsTheFrameAfterItsMessage)
{
    const RefusalCase cases[] = {
        {"NT 3.51", kPlatformNt, 3, 51, 51213},
        {"Win32s", 0, 3, 10, 51301},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.reset();
        m_doc = std::make_unique<CCorvessaDoc>();
        m_frame = std::make_unique<CWizardFrameDlg>(nullptr);
        winui::test::TestVersion version(c.platform, c.major, c.minor, 1057);
        ScriptedPrompt prompt;
        prompt.Answer(IDOK);
        size_t windowsBefore = winui::LiveWindowCount();
        EXPECT_EQ(m_frame->DoModal(), IDCANCEL);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
        EXPECT_EQ(m_frame->GetCurrentPageId(), 0);
        EXPECT_EQ(m_frame->GetSafeHwnd(), nullptr);
        FinishWindowTest();
        EXPECT_EQ(winui::LiveWindowCount(), windowsBefore);
    }
}

struct NavigationCase {
    int page;
    int command;
    DWORD mode; // the wizard mode before the command (the menu pages store the command)
    bool fat;
    int next;
    bool push;
};

// Every row of the navigation table, with both branches of each choice.
const NavigationCase kNavigationCases[] = {
    {141, 1002, 0, false, 178, true},
    {141, 1003, 0, false, 215, true},
    {141, 1004, 0, false, 216, true},
    {141, 1006, 0, false, 717, true},
    {141, 1017, 0, false, 256, true},
    {178, 1013, 0, false, 229, true},
    {178, 1014, 0, false, 229, true},
    {178, 1016, 0, false, 251, true},
    {178, 1017, 0, false, 256, true},
    {178, 1004, 0, false, 216, true},
    {215, 1019, 0, false, 244, true},
    {215, 1020, 0, false, 244, true},
    {215, 1021, 0, false, 244, true},
    {215, 1022, 0, false, 244, true},
    {215, 1064, 0, false, 244, true},
    {216, 1023, 0, false, 243, true},
    {216, 1024, 0, false, 243, true},
    {216, 1025, 0, false, 243, true},
    {216, 2014, 0, false, 243, true},
    {229, 1028, 1013, true, 238, false},
    {229, 1028, 1013, false, 230, false},
    {229, 1028, 1014, true, 230, false},
    {230, 1028, 1020, false, 248, true},
    {230, 1028, 1064, false, 248, true},
    {230, 1028, 1016, false, 255, true},
    {230, 1028, 1017, false, 255, true},
    {230, 1028, 1013, false, 231, true},
    {230, 1028, 1014, false, 231, true},
    {238, 1028, 1019, true, 248, true},
    {238, 1028, 1016, true, 255, true},
    {238, 1028, 1013, true, 231, true},
    {243, 1057, 2014, false, 737, false},
    {243, 1057, 1023, false, 249, false},
    {244, 1028, 1021, true, 238, false},
    {244, 1028, 1021, false, 230, false},
    {244, 1055, 1021, false, 243, true},
    {248, 1057, 1022, false, 249, false},
    {249, 1028, 1022, false, 250, true},
    {251, 1028, 1016, false, 230, false},
    {256, 1057, 1017, false, 721, false},
    {257, 1057, 1017, false, 255, true},
    {721, 1028, 1017, false, 257, true},
    {737, 1028, 2014, false, 738, true},
    {738, 1057, 2014, false, 738, true},
};

TEST_F(WizardFrameTest, NavigationTableRows)
{
    Open();
    for (const NavigationCase& c : kNavigationCases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " command " + std::to_string(c.command) + " mode " +
                     std::to_string(c.mode) + (c.fat ? " FAT" : ""));
        Send(WIZARD_CMD_DONE);
        if (c.page != IDD_PAGE_MAIN_MENU) {
            ASSERT_EQ(m_frame->ShowWizardPage(c.page, TRUE), 1);
        }
        m_doc->m_mode = c.mode;
        m_doc->m_volume->m_fsCode = c.fat ? FS_FAT : 0;
        std::vector<int> before = History();
        WizardPageEntry* entryBefore = m_frame->GetCurrentEntry();

        Send(c.command);

        EXPECT_EQ(Page(), c.next);
        EXPECT_NE(m_frame->GetCurrentEntry(), entryBefore) << "a new page object";
        EXPECT_TRUE(::IsWindowVisible(m_frame->GetCurrentEntry()->page->m_hWnd));
        EXPECT_EQ(m_frame->GetPageCount(), 1u);
        std::vector<int> expected = before;
        if (c.push && before.back() != c.next)
            expected.push_back(c.next);
        EXPECT_EQ(History(), expected);
        EXPECT_EQ(HasCloseBox(), c.push);
        bool menu = c.page == 141 || c.page == 178 || c.page == 215 || c.page == 216;
        EXPECT_EQ(m_doc->m_mode, menu ? (DWORD)c.command : c.mode);
    }
}

TEST_F(WizardFrameTest, CommandsOutsideTheTableChangeNothing)
{
    Open();
    Send(1002);
    Send(1013);
    ASSERT_EQ(Page(), IDD_PAGE_DRIVE_SELECT);
    WizardPageEntry* entry = m_frame->GetCurrentEntry();
    std::vector<int> history = History();
    for (int command : {1057, 1002, 1055, 4242}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(m_frame->SendMessage(WM_COMMAND, 0, command));
        EXPECT_EQ(Page(), IDD_PAGE_DRIVE_SELECT);
        EXPECT_EQ(m_frame->GetCurrentEntry(), entry);
        EXPECT_EQ(History(), history);
        EXPECT_EQ(m_doc->m_mode, 1013u) << "only the menu pages store the mode";
    }
    // The main menu stores every command that reaches its navigation.
    Send(WIZARD_CMD_DONE);
    Send(1028);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_EQ(m_doc->m_mode, 1028u);
}

TEST_F(WizardFrameTest, UnknownPageKeepsThePreviousPageUntilBackOrDone)
{
    Open();
    Send(1002);
    WizardPageEntry* entry = m_frame->GetCurrentEntry();
    EXPECT_EQ(m_frame->ShowWizardPage(4242, TRUE), 0);
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(m_frame->GetCurrentEntry(), entry);
    EXPECT_TRUE(::IsWindowVisible(entry->page->m_hWnd));
    Send(1013); // no entry for page 0
    EXPECT_EQ(m_frame->GetCurrentEntry(), entry);
    Send(WIZARD_CMD_BACK);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_EQ(m_frame->GetPageCount(), 1u);
}

TEST_F(WizardFrameTest, BackWalksTheHistoryAndStopsAtTheMainMenu)
{
    Open();
    // Every page shown, new or again, gives the keyboard focus to its first tab stop.
    auto focusOnFirstTabStop = [&] {
        HWND page = m_frame->GetCurrentEntry()->page->m_hWnd;
        EXPECT_EQ(::GetFocus(), ::GetNextDlgTabItem(page, nullptr, FALSE)) << Page();
    };
    Send(1002);
    focusOnFirstTabStop();
    Send(1013);
    focusOnFirstTabStop();
    ASSERT_EQ(History(), (std::vector<int>{141, 178, 229}));
    Send(WIZARD_CMD_BACK);
    EXPECT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
    focusOnFirstTabStop();
    EXPECT_EQ(History(), (std::vector<int>{141, 178}));
    Send(WIZARD_CMD_BACK);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    focusOnFirstTabStop();
    EXPECT_EQ(History(), std::vector<int>{141});
    WizardPageEntry* entry = m_frame->GetCurrentEntry();
    Send(WIZARD_CMD_BACK);
    EXPECT_EQ(m_frame->GetCurrentEntry(), entry) << "Back on the main menu does nothing";
    EXPECT_EQ(History(), std::vector<int>{141});
}

TEST_F(WizardFrameTest, BackNeverShowsAScanPage)
{
    Open();
    Send(1017);
    Send(1057);
    ASSERT_EQ(Page(), IDD_PAGE_PARTITION_SCAN);
    EXPECT_FALSE(HasCloseBox());
    // The close box of a scan page is gone: asking Qt to close changes nothing.
    winui::test::CloseBox(m_frame->m_hWnd);
    winui::test::PumpAll();
    ASSERT_TRUE(::IsWindow(m_frame->m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(m_frame->m_hWnd));
    EXPECT_TRUE(winui::test::Grab(m_frame->m_hWnd, winui::test::GrabPath("wizard-frame-partition-scan")));
    Send(1028);
    ASSERT_EQ(Page(), IDD_PAGE_PARTITIONS);
    EXPECT_TRUE(HasCloseBox());
    EXPECT_EQ(History(), (std::vector<int>{141, 256, 257}));
    Send(WIZARD_CMD_BACK);
    EXPECT_EQ(Page(), IDD_PAGE_LOST_DRIVES);
}

TEST_F(WizardFrameTest, HistoryNeverExceedsTenEntries)
{
    Open();
    // Repeated 1057 on the database repair page keeps one entry for it.
    m_frame->ShowWizardPage(IDD_PAGE_DB_SCAN, FALSE);
    Send(1028);
    for (int i = 0; i < 25; ++i)
        Send(1057);
    EXPECT_EQ(Page(), IDD_PAGE_DB_REPAIR);
    EXPECT_EQ(History(), (std::vector<int>{141, 738}));
    EXPECT_TRUE(::IsWindowVisible(m_frame->GetCurrentEntry()->page->m_hWnd));
    EXPECT_EQ(m_frame->GetPageCount(), 1u);

    // A full history drops its oldest entry after the main menu.
    const int pages[] = {178, 229, 231, 243, 244, 248, 250, 255, 257, 717, 216};
    Send(WIZARD_CMD_DONE);
    for (int page : pages)
        ASSERT_EQ(m_frame->ShowWizardPage(page, TRUE), 1);
    EXPECT_EQ(History(), (std::vector<int>{141, 231, 243, 244, 248, 250, 255, 257, 717, 216}));
    // Back from a full history walks down to the main menu page by page.
    std::vector<int> shown;
    for (int i = 0; i < 12; ++i) {
        Send(WIZARD_CMD_BACK);
        shown.push_back(Page());
        EXPECT_LE(Count(), CWizardFrameDlg::kHistorySize);
    }
    EXPECT_EQ(shown, (std::vector<int>{717, 257, 255, 250, 248, 244, 243, 231, 141, 141, 141, 141}));
}

TEST_F(WizardFrameTest, DoneClosesTheVolumeAndResetsTheHistory)
{
    TempDir images;
    std::string image = images.File("fat.img");
    if (RunTool("command -v mkfs.fat >/dev/null && mkfs.fat -C -F 12 -n SPINE " + image + " 1440 >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ScopedDriveTable drives(images.File("drives.txt"), "drive E type=3 image=" + image + " folder=" + images.Path());
    Open();
    Send(1002);
    Send(1013);
    m_doc->m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    ASSERT_EQ(m_doc->OpenSource(), 1);
    ASSERT_EQ(m_doc->m_volume->m_fsCode, FS_FAT);
    ASSERT_NE(m_doc->m_volume->m_handle, INVALID_HANDLE_VALUE);

    Send(1028); // mode 1013 on a FAT volume: the FAT walk page
    ASSERT_EQ(Page(), IDD_PAGE_FAT_SCAN);
    EXPECT_EQ(Caption(m_frame->m_hWnd), SourceCaption("E:\\"));
    Send(1028);
    ASSERT_EQ(Page(), IDD_PAGE_FILE_RESULT);
    m_doc->m_engine.m_listDeleted = 0;

    Send(WIZARD_CMD_DONE);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_EQ(History(), std::vector<int>{141});
    EXPECT_EQ(m_doc->m_volume->m_handle, INVALID_HANDLE_VALUE);
    // Done on the main menu itself makes a new main menu page and shows it.
    WizardPageEntry* menu = m_frame->GetCurrentEntry();
    Send(WIZARD_CMD_DONE);
    EXPECT_NE(m_frame->GetCurrentEntry(), menu);
    EXPECT_TRUE(::IsWindowVisible(m_frame->GetCurrentEntry()->page->m_hWnd));
    EXPECT_EQ(m_frame->GetPageCount(), 1u);
    EXPECT_EQ(m_doc->m_engine.m_listDeleted, 1) << "the main menu lists deleted entries again";
    EXPECT_TRUE(HasCloseBox());
}

TEST_F(WizardFrameTest, CaptionsPerPage)
{
    Open();
    const std::string plain = LoadStringText(IDS_WIZARD_CAPTION);
    m_doc->m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
    m_doc->m_currentRecord.SetName("inbox.dbx");

    struct Case {
        int page;
        std::string caption;
    } cases[] = {
        {178, plain},
        {230, SourceCaption("E:\\")},
        {229, SourceCaption("E:\\")}, // unchanged
        {215, plain},
        {238, SourceCaption("E:\\")},
        {244, plain},
        {248, SourceCaption("E:\\")},
        {717, plain},
        {255, SourceCaption("E:\\")},
        {231, SourceCaption("E:\\")}, // unchanged
        {249, SourceCaption("inbox.dbx")},
        {737, SourceCaption("inbox.dbx")},
        {738, SourceCaption("inbox.dbx")},
        {257, SourceCaption("inbox.dbx")}, // unchanged
        {141, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(m_frame->ShowWizardPage(c.page, TRUE), 1);
        EXPECT_EQ(Caption(m_frame->m_hWnd), c.caption);
    }

    // A physical drive is named by its identity: model, then firmware.
    DriveIdEntry* disk = GetDriveIdTable()->GetEntry(1);
    std::strcpy(disk->m_model, "SPINE DISK");
    std::strcpy(disk->m_firmware, "1.2");
    disk->m_filled = 1;
    m_doc->m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE1");
    EXPECT_EQ(m_frame->GetSourceText(), CString("SPINE DISK 1.2"));
    m_frame->ShowWizardPage(230, FALSE);
    EXPECT_EQ(Caption(m_frame->m_hWnd), SourceCaption("SPINE DISK 1.2"));
    // One that told nothing of itself is the drive tree's "hard disk n".
    GetDriveIdTable()->GetEntry(2)->m_filled = 0;
    m_doc->m_engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE2");
    EXPECT_EQ(AnsiToUtf8(m_frame->GetSourceText().GetString()), "ﾊｰﾄﾞﾃﾞｨｽｸ 3");
}

TEST_F(WizardFrameTest, CloseBoxOnlyOnPushedPages)
{
    Open();
    for (int page : {230, 238, 721, 249, 737}) {
        SCOPED_TRACE(page);
        m_frame->ShowWizardPage(page, FALSE);
        EXPECT_FALSE(HasCloseBox());
        m_frame->ShowWizardPage(178, TRUE);
        EXPECT_TRUE(HasCloseBox());
    }
    // With the close box shown, Qt's close request ends the frame.
    winui::test::CloseBox(m_frame->m_hWnd);
    winui::test::PumpAll();
    EXPECT_EQ(m_frame->m_nModalResult, IDCANCEL);
}

TEST_F(WizardFrameTest, EscapeIsSwallowed)
{
    Open();
    winui::test::Key(m_frame->m_hWnd, VK_ESCAPE);
    PumpTranslated();
    EXPECT_EQ(m_frame->m_nModalResult, -1);
    EXPECT_TRUE(::IsWindowVisible(m_frame->m_hWnd));
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    // A cancel command still ends the frame.
    m_frame->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(m_frame->m_nModalResult, IDCANCEL);
}

// Escape in a window the frame owns (here the folder browser) is that
// window's: the browser closes as cancelled, the wizard stays.
TEST_F(WizardFrameTest, EscapeClosesTheFolderBrowserItOwns)
{
    Open();
    bool closedByEscape = false;
    winui::test::ScriptedFolderBrowser browser;
    browser.Do([&](HWND dialog) {
        winui::test::Key(::GetDlgItem(dialog, IDC_BROWSE_TREE), VK_ESCAPE);
        // As the modal loop does: the framework's walk, then the dialog manager.
        MSG msg;
        for (int n = 0; n < 1000 && ::IsWindowVisible(dialog) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (AfxPreTranslateMessage(&msg) || ::IsDialogMessage(dialog, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        closedByEscape = !::IsWindowVisible(dialog);
    });
    BROWSEINFO info{};
    info.hwndOwner = m_frame->m_hWnd;
    info.lpszTitle = "dest";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(m_frame->m_nModalResult, -1);
    EXPECT_TRUE(::IsWindowVisible(m_frame->m_hWnd));
}

TEST_F(WizardFrameTest, CopyDataIsAcceptedAndIgnored)
{
    Open();
    char data[] = "x";
    COPYDATASTRUCT copy{1, sizeof data, data};
    EXPECT_EQ(m_frame->SendMessage(WM_COPYDATA, 0, (LPARAM)&copy), TRUE);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
}

TEST_F(WizardFrameTest, MinimisedFrameDrawsItsIcon)
{
    Open();
    m_frame->ShowWindow(SW_MINIMIZE);
    winui::test::PumpAll();
    if (!::IsIconic(m_frame->m_hWnd))
        GTEST_SKIP() << "the platform does not minimise windows";
    // The page would cover the frame's own painting in the grab.
    m_frame->GetCurrentEntry()->page->ShowWindow(SW_HIDE);
    std::string path = winui::test::GrabPath("wizard-frame-minimised");
    ASSERT_TRUE(winui::test::Grab(m_frame->m_hWnd, path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    RECT client{};
    m_frame->GetClientRect(&client);
    SIZE icon = winui::IconSize(m_frame->GetIcon());
    int x = (client.right - icon.cx + 1) / 2, y = (client.bottom - icon.cy + 1) / 2;
    // Somewhere in the icon's square the icon is drawn over the erased background.
    bool drawn = false;
    QRgb background = image.pixel(2, 2);
    for (int dy = 0; dy < icon.cy && !drawn; ++dy)
        for (int dx = 0; dx < icon.cx && !drawn; ++dx)
            drawn = image.pixel(x + dx, y + dy) != background;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(image.pixel(x - 2, y - 2), background);
    EXPECT_EQ((HICON)m_frame->SendMessage(WM_QUERYDRAGICON), m_frame->GetIcon());
}

TEST_F(WizardFrameTest, PageDestroyedInsideItsOwnButtonsCommand)
{
    Open();
    Send(1002);
    ASSERT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
    // Back through the page's own skin button: the page and the button go
    // while the button's click is still being handled.
    HWND back = PageItem(1018);
    ASSERT_NE(back, nullptr);
    ClickCentre(back);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_FALSE(::IsWindow(back));
    ASSERT_EQ(m_frame->ShowWizardPage(IDD_PAGE_FILE_RESULT, TRUE), 1);
    HWND done = PageItem(1037);
    ASSERT_NE(done, nullptr);
    ClickCentre(done);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_EQ(History(), std::vector<int>{141});
    EXPECT_EQ(m_frame->GetPageCount(), 1u);
    winui::FreeDestroyedWindows();
}

class WizardHelpTest : public WizardFrameTest {
protected:
    void SetUp() override
    {
        WizardFrameTest::SetUp();
        m_drives.reset();
        m_drives = std::make_unique<ScopedDriveTable>(m_config.File("drives.txt"),
                                                      "drive P folder=\"" + m_program.Path() + "\"");
        SetModuleFileNameForTest("P:\\corvessa");
        SetLauncherRecorderForTest(&m_launched);
    }
    void TearDown() override
    {
        SetLauncherRecorderForTest(nullptr);
        SetModuleFileNameForTest(nullptr);
        WizardFrameTest::TearDown();
    }
    TempDir m_program;
    std::vector<LaunchRecord> m_launched;
    CWizardApp m_app;
};

TEST_F(WizardHelpTest, HelpOpensTheHelpFileOnlyWhenItExists)
{
    Open();
    // Without the file nothing starts, and a message says so.
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    Send(WIZARD_CMD_HELP);
    HWND page = m_frame->GetCurrentEntry()->page->m_hWnd;
    winui::test::Key(page, VK_F1);
    PumpTranslated();
    EXPECT_TRUE(m_launched.empty());
    ASSERT_EQ(prompt.Shown().size(), 2u);
    for (const auto& shown : prompt.Shown()) {
        EXPECT_EQ(shown.stringId, 52010u);
        EXPECT_NE(AnsiToUtf8(shown.text).find("Velmorant.chm"), std::string::npos);
    }
    prompt.Clear();

    ASSERT_TRUE(WriteHostFile(m_program.File("Velmorant.chm"), "help"));
    Send(WIZARD_CMD_HELP);
    ASSERT_EQ(m_launched.size(), 1u);
    EXPECT_EQ(m_launched[0].file, "P:\\Velmorant.chm");
    EXPECT_EQ(m_launched[0].parameters, "");
    winui::test::Key(page, VK_F1);
    PumpTranslated();
    ASSERT_EQ(m_launched.size(), 2u);
    EXPECT_EQ(m_launched[1].file, "P:\\Velmorant.chm");
    // The help button of a page asks the same.
    ClickCentre(PageItem(1008));
    ASSERT_EQ(m_launched.size(), 3u);
    EXPECT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST(WizardModes, MailClientAndOfficeKinds)
{
    for (DWORD mode : {1019u, 1020u, 1021u, 1022u, 1064u})
        EXPECT_TRUE(IsMailClientMode(mode)) << mode;
    for (DWORD mode : {0u, 1013u, 1018u, 1023u, 1063u, 1065u, 2014u})
        EXPECT_FALSE(IsMailClientMode(mode)) << mode;
    for (DWORD mode : {1023u, 1024u, 1025u})
        EXPECT_TRUE(IsOfficeKindMode(mode)) << mode;
    for (DWORD mode : {0u, 1022u, 1026u, 2014u, 1064u})
        EXPECT_FALSE(IsOfficeKindMode(mode)) << mode;
}

// Every page template is at least as large as the background: pages are never resized.
TEST_F(WizardFrameTest, EveryPageTemplateCoversTheBackground)
{
    // The page templates of the resources are exactly the factory's pages.
    std::ifstream header(std::string(CORVESSA_SOURCE_DIR) + "/resources/resource.h");
    std::map<std::string, UINT> ids;
    std::string line;
    std::regex define(R"(#define\s+(IDD_PAGE_\w+)\s+(\d+))");
    while (std::getline(header, line)) {
        std::smatch m;
        if (std::regex_search(line, m, define))
            ids[m[1]] = (UINT)std::stoul(m[2]);
    }
    std::ifstream dialogs(std::string(CORVESSA_SOURCE_DIR) + "/resources/dialogs.rc");
    std::set<UINT> templates;
    std::regex dialog(R"(^(IDD_PAGE_\w+)\s+DIALOGEX)");
    while (std::getline(dialogs, line)) {
        std::smatch m;
        if (std::regex_search(line, m, dialog)) {
            ASSERT_TRUE(ids.count(m[1])) << m[1];
            templates.insert(ids[m[1]]);
        }
    }
    std::span<const UINT> factory = WizardPageIds();
    EXPECT_EQ(templates, std::set<UINT>(factory.begin(), factory.end()));
    EXPECT_EQ(factory.size(), 22u) << "21 classes, one of them on two templates";

    Open();
    BITMAP bitmap = BackgroundSize();
    for (UINT id : factory) {
        SCOPED_TRACE(id);
        ASSERT_EQ(m_frame->ShowWizardPage((int)id, TRUE), 1);
        RECT r{};
        m_frame->GetCurrentEntry()->page->GetWindowRect(&r);
        EXPECT_GE(r.right - r.left, bitmap.bmWidth);
        EXPECT_GE(r.bottom - r.top, bitmap.bmHeight);
        EXPECT_EQ(m_frame->GetCurrentEntry()->page->GetTemplateId(), id);
    }
    EXPECT_EQ(NewWizardPage(4242), nullptr);
}


} // namespace
