/*
 * Tests the page host, the page's area limits and frame colours, and a few page helpers. The host
 * tests run on a real window made anew for each test, with pages and a host that write what
 * happens to them into one shared list of strings. Comparing that list with an expected one checks
 * the order of calls as well as their number. The remaining tests need no host and use a bare
 * page, an off-screen bitmap or the program's resources.
 */
#include "ui/WizardPageHost.h"

#include "core/CancelPump.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Written by both the pages and the host, so their events interleave in true call order. SetUp
// empties it for each fixture test.
std::vector<std::string> g_events;

// Logs each hook as template id and event, for example "141 created". It overrides OnOK and
// OnCancel too, so key handling leaves a trace.
class CRecordingPage : public CWizardPage {
public:
    explicit CRecordingPage(UINT id) : CWizardPage(id, nullptr) {}
    void OnCancel() override { Record("cancel"); }
    void OnOK() override { Record("ok"); }
    void OnPageActivated() override { Record("activated"); }
    void OnPageDeactivating() override { Record("deactivating"); }
    void OnPageCreated() override { Record("created"); }
    void OnPageClosing() override { Record("closing"); }

private:
    void Record(const char* what) { g_events.push_back(std::to_string(GetTemplateId()) + " " + what); }
};

class CTestHost : public CWizardPageHost {
public:
    CTestHost() : CWizardPageHost(1012, IDD_WIZARD_FRAME, nullptr) {}
    // 9999 plays the id the host cannot make, which drives AddPage into its null path.
    CWizardPage* CreatePage(UINT id) override { return id == 9999 ? nullptr : new CRecordingPage(id); }
    void OnPageShown(UINT id, BOOL shown) override
    {
        g_events.push_back("shown " + std::to_string(id) + " " + std::to_string(shown));
    }
    // The page protocol: a page sends its command and is gone when the send returns.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A wParam of 0 marks a page's own command, with the number in lParam. Ordinary commands
        // such as IDOK have a nonzero id; they are recorded apart and passed on.
        if (wParam != 0) {
            m_hostCommands.push_back((int)LOWORD(wParam));
            return CWizardPageHost::OnCommand(wParam, lParam);
        }
        m_commands.push_back((int)lParam);
        // Destroys the sending page while its SendMessage is still running, as the protocol
        // demands.
        RemovePage(GetShownEntry());
        return TRUE;
    }
    std::vector<int> m_commands;
    std::vector<int> m_hostCommands;
};

class WizardPageHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        g_events.clear();
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // A test may have destroyed the host window itself, as HooksRunInOrder does.
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    CTestHost m_host;
};

TEST_F(WizardPageHost, PagesShowOneAtATimeInListOrder)
{
    WizardPageEntry* first = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    WizardPageEntry* second = m_host.AddPage(IDD_PAGE_RECOVER_MENU);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->created);
    // Adding creates the window but does not show it.
    EXPECT_FALSE(first->page->IsWindowVisible());
    EXPECT_EQ(m_host.AddPage(9999), nullptr);
    // The refused page must leave no half-made entry behind, so the count stays at the two good
    // ones.
    EXPECT_EQ(m_host.GetPageCount(), 2u);

    m_host.ShowFirstPage();
    EXPECT_EQ(m_host.GetShownEntry(), first);
    m_host.ShowNextPage();
    EXPECT_EQ(m_host.GetShownEntry(), second);
    EXPECT_TRUE(second->page->IsWindowVisible());
    EXPECT_FALSE(first->page->IsWindowVisible());
    // The second page is the last, so this step wraps round to the first.
    m_host.ShowNextPage();
    EXPECT_EQ(m_host.GetShownEntry(), first);

    // An id never added hides the visible page and shows none.
    m_host.ShowPage(555);
    EXPECT_EQ(m_host.GetShownEntry(), nullptr);
    EXPECT_EQ(m_host.FindEntry(IDD_PAGE_RECOVER_MENU), second);
}

TEST_F(WizardPageHost, HooksRunInOrder)
{
    WizardPageEntry* first = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    m_host.AddPage(IDD_PAGE_RECOVER_MENU);
    m_host.ShowPage(IDD_PAGE_MAIN_MENU);
    m_host.ShowPage(IDD_PAGE_MAIN_MENU); // hides and shows again
    // Removing the visible page logs deactivating and closing but no "shown 141 0", because
    // removal does not go through HideEntry.
    m_host.RemovePage(first);
    EXPECT_EQ(m_host.GetShownEntry(), nullptr);
    // Page 178 was never shown, yet destroying the host still gives it both deactivating and
    // closing.
    m_host.DestroyWindow();
    const std::vector<std::string> expected = {
        "141 created",      "178 created",      "141 activated",    "shown 141 1",
        "141 deactivating", "shown 141 0",      "141 activated",    "shown 141 1",
        "141 deactivating", "141 closing",      "178 deactivating", "178 closing",
    };
    EXPECT_EQ(g_events, expected);
}

TEST_F(WizardPageHost, PageIsPlacedOverThePlaceholder)
{
    ::MoveWindow(::GetDlgItem(m_host.m_hWnd, 1012), 17, 23, 100, 100, FALSE);
    // The placeholder had to move first, because AddPage reads its position once and does not
    // follow it later.
    WizardPageEntry* entry = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    RECT page{}, host{};
    entry->page->GetWindowRect(&page);
    POINT origin{0, 0};
    ::ClientToScreen(m_host.m_hWnd, &origin);
    // Screen position less the host's client origin gives client coordinates, to compare with the
    // 17 and 23 set above.
    EXPECT_EQ(page.left - origin.x, 17);
    EXPECT_EQ(page.top - origin.y, 23);
    (void)host;
}

TEST_F(WizardPageHost, PageDestroyedInsideItsOwnSend)
{
    WizardPageEntry* entry = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    m_host.ShowPage(IDD_PAGE_MAIN_MENU);
    HWND button = ::GetDlgItem(entry->page->m_hWnd, 1009);
    ASSERT_NE(button, nullptr);
    // The click is handled by the page's button, which sends the command as its last act.
    HWND pageWindow = entry->page->m_hWnd;
    struct CSendingButton : CWnd {
        HWND host = nullptr;
        BOOL OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) override { return FALSE; }
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // The button acts on the release itself and does not hand it to the base class, whose
            // window is gone once the send returns.
            if (message == WM_LBUTTONUP) {
                ::SendMessage(host, WM_COMMAND, 0, 1009);
                return 0; // nothing of this object is touched after the send
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    CSendingButton sender;
    sender.host = m_host.m_hWnd;
    // Subclassing routes the real button's messages through the local class, so the click below
    // reaches the handler above.
    ASSERT_TRUE(sender.SubclassWindow(button));
    winui::test::Click(button, 3, 3);
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1009});
    // The handle was saved before the click, since the entry and its page are deleted by now.
    EXPECT_FALSE(::IsWindow(pageWindow));
    EXPECT_EQ(m_host.GetPageCount(), 0u);
}

TEST_F(WizardPageHost, EnableAndRedrawOnlyOnChange)
{
    WizardPageEntry* entry = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    m_host.ShowPage(IDD_PAGE_MAIN_MENU);
    CWnd* button = entry->page->GetDlgItem(1009);
    ASSERT_NE(button, nullptr);
    SetWindowEnabledAndRedraw(button, FALSE);
    EXPECT_FALSE(button->IsWindowEnabled());
    // Disabling a disabled button must leave it disabled. Only the enabled state is checked here,
    // not the redraw.
    SetWindowEnabledAndRedraw(button, FALSE);
    EXPECT_FALSE(button->IsWindowEnabled());
    SetWindowEnabledAndRedraw(button, TRUE);
    EXPECT_TRUE(button->IsWindowEnabled());
}

TEST_F(WizardPageHost, EnterAndEscapeStayInThePage)
{
    WizardPageEntry* entry = m_host.AddPage(IDD_PAGE_MAIN_MENU);
    m_host.ShowPage(IDD_PAGE_MAIN_MENU);
    HWND button = ::GetDlgItem(entry->page->m_hWnd, 1009);
    ASSERT_NE(button, nullptr);
    ::SetFocus(button);
    // Drops the created, activated and shown events, so what remains comes from the two keys.
    g_events.clear();
    // Pumped as a running scan pumps: pre-translation, then the dialog manager.
    winui::test::Key(button, VK_ESCAPE);
    PumpMessages(entry->page);
    winui::test::Key(button, VK_RETURN);
    PumpMessages(entry->page);
    EXPECT_EQ(g_events, (std::vector<std::string>{"141 cancel", "141 ok"}));
    EXPECT_TRUE(m_host.m_hostCommands.empty()); // no IDCANCEL or IDOK reached the host
}

TEST(WizardPageAreas, LimitsAreKept)
{
    // The areas are plain stored data, so the page needs no window here.
    CWizardPage page(IDD_PAGE_MAIN_MENU, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page.AddFrameRect(10 * i, 10, 5, 5), 1);
    // The loop used up all five frame places. White areas have their own count, so they still
    // start empty below.
    EXPECT_EQ(page.AddFrameRect(0, 0, 1, 1), 0);
    EXPECT_EQ(page.AddWhiteRect(0, 0, 1, 1), 1);
    EXPECT_EQ(page.AddWhiteRect(0, 0, 1, 1), 1);
    EXPECT_EQ(page.AddWhiteRect(0, 0, 1, 1), 0);
}

TEST(WizardPageAreas, FrameColoursAroundTheArea)
{
    winui::test::EnsureApplication();
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made from the screen DC to get colour: a bitmap made from a fresh memory DC would be
    // monochrome.
    bitmap.CreateCompatibleBitmap(&screen, 200, 200);
    CBitmap* old = dc.SelectObject(&bitmap);
    RECT all{0, 0, 200, 200};
    // A colour the frame does not use, so an untouched pixel can be told from a painted one.
    dc.FillSolidRect(&all, RGB(1, 2, 3));
    // Area (50, 50) 100 x 100: inclusive corners 50..149.
    DrawPageAreaFrame(&dc, RECT{50, 50, 149, 149});
    // The dark border lies on 40 and 157, with light lines at 41 inside and 158 outside. On the
    // left the 5-pixel band covers 42..46 and the 3-pixel band 47..49, which is why x is 43 and 48
    // in those probes.
    struct Probe {
        int x, y;
        COLORREF colour;
    } probes[] = {
        {40, 40, RGB(0x2E, 0x5A, 0x84)},  // outer frame corner
        {157, 157, RGB(0x2E, 0x5A, 0x84)},
        {41, 80, RGB(0xC2, 0xDA, 0xF2)},  // light line inside on the left
        {80, 158, RGB(0xC2, 0xDA, 0xF2)}, // light line outside below
        {43, 80, RGB(0xF5, 0xF5, 0xF5)},  // 5-pixel band
        {48, 80, RGB(0xB5, 0xB5, 0xB5)},  // 3-pixel band
        {100, 100, RGB(1, 2, 3)},         // the area itself untouched
        {30, 30, RGB(1, 2, 3)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(dc.GetPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The bitmap is destroyed before the DC, so it must be deselected first. The screen DC is
    // detached and released, because it came from GetDC and must not be deleted.
    dc.SelectObject(old);
    ::ReleaseDC(nullptr, screen.Detach());
}

TEST(PageUtilities, PageTextAndEnabling)
{
    // Comes before the first load, since the text is looked up among these resources.
    RegisterProgramResources();
    winui::test::EnsureApplication();
    CString text = LoadPageText(IDR_RTF_FILE_RECOVERY);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(text).rfind("{\\rtf1", 0), 0u);
    EXPECT_TRUE(LoadPageText(65000).IsEmpty());

    // No assertion follows: the test is that a null window is accepted without a crash.
    SetWindowEnabledAndRedraw(nullptr, TRUE);
}

} // namespace
