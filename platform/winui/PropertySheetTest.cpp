/*
 * Tests property sheets by driving them from inside their own modal loop. PropertySheet doesn't
 * return until the sheet closes, so page 0 starts a timer when it is created and PageProc runs
 * g_script from it; the script works the sheet and has to end it. Meanwhile PageProc records the
 * notifications in g_events, and checks made inside the loop go to g_failures. After the return
 * the test looks at both, and TearDown compares the number of live windows with the one before the
 * test.
 */
#include "platform/winui/PropertySheet.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kEdit = 100;

// A page with one edit field. The popup and caption styles are ones that CreatePropertySheetPage
// has to take off; title becomes the tab's text, as the tests don't set PSP_USETITLE.
std::vector<BYTE> PageTemplate(const std::string& title, short cy)
{
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 0, 160, cy, title);
    b.Item("Edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 100, 12);
    return b.Bytes();
}

using Event = std::pair<LPARAM, UINT>; // page lParam, PSN_ code
std::vector<Event> g_events;
LPARAM g_refuseKill = -1;  // the page that refuses to be left
// The page that answers PSN_APPLY with PSNRET_INVALID; -1 matches no page.
LPARAM g_invalidApply = -1;
std::vector<std::string> g_failures;
// Runs on page 0's timer. It must lead to the sheet closing, or PropertySheet never returns.
void (*g_script)(HWND sheet) = nullptr;
// Gives the handles to a script, which as a plain function pointer can't capture them.
HPROPSHEETPAGE* g_pages = nullptr;

void Check(bool ok, const char* what)
{
    if (!ok)
        g_failures.emplace_back(what);
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGE*>(lParam);
        SetWindowLongPtr(page, DWLP_USER, psp->lParam);
        // One timer per sheet: page 0 is the start page in these tests, and page 1 is created
        // while the script runs.
        if (psp->lParam == 0)
            SetTimer(page, 1, 0, nullptr);
        return TRUE;
    }
    LPARAM id = GetWindowLongPtr(page, DWLP_USER);
    if (message == WM_TIMER) {
        // Stopped before the script runs, since a script may pump messages and would otherwise be
        // entered again.
        KillTimer(page, 1);
        if (g_script)
            g_script(GetParent(page));
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
        // Recorded before the answer is chosen, so refused notifications show up too.
        g_events.emplace_back(id, n->hdr.code);
        Check(n->hdr.hwndFrom == GetParent(page), "notification from the sheet");
        LRESULT r = 0;
        if (n->hdr.code == PSN_KILLACTIVE && id == g_refuseKill)
            r = TRUE;
        if (n->hdr.code == PSN_APPLY && id == g_invalidApply)
            r = PSNRET_INVALID;
        SetWindowLongPtr(page, DWLP_MSGRESULT, r);
        return TRUE;
    }
    return FALSE;
}

class PropertySheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        g_events.clear();
        g_failures.clear();
        g_refuseKill = -1;
        g_invalidApply = -1;
        m_baseline = winui::LiveWindowCount();
        m_pages[0] = PageTemplate("General", 80);
        m_pages[1] = PageTemplate("Details", 100);
        for (int i = 0; i < 2; ++i) {
            m_psp[i] = PROPSHEETPAGE{};
            m_psp[i].dwSize = sizeof(PROPSHEETPAGE);
            m_psp[i].dwFlags = PSP_DLGINDIRECT;
            // Points into m_pages, so those bytes have to stay in place until the page has been
            // created from them.
            m_psp[i].pResource = m_pages[i].data();
            m_psp[i].resourceSize = m_pages[i].size();
            m_psp[i].pfnDlgProc = PageProc;
            m_psp[i].lParam = i;
        }
    }
    void TearDown() override
    {
        g_script = nullptr;
        // Queued messages are handled before the windows are counted.
        winui::test::PumpAll();
        EXPECT_EQ(winui::LiveWindowCount(), m_baseline);
    }
    INT_PTR Run(DWORD flags)
    {
        PROPSHEETHEADER h{};
        h.dwSize = sizeof(h);
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = "Sheet";
        h.nPages = 2;
        h.ppsp = m_psp;
        return PropertySheet(&h);
    }
    size_t m_baseline = 0;
    std::vector<BYTE> m_pages[2];
    PROPSHEETPAGE m_psp[2]{};
};

void ClickButton(HWND sheet, int id)
{
    HWND b = GetDlgItem(sheet, id);
    RECT r{};
    GetClientRect(b, &r);
    winui::test::Click(b, r.right / 2, r.bottom / 2);
}

// Switches by tab click and by message, with one refusal between, then presses OK while page 0 is
// current and both pages have windows.
void SwitchAndOk(HWND sheet)
{
    HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    Check(tab && SendMessage(tab, TCM_GETITEMCOUNT, 0, 0) == 2, "two tabs");
    HWND page0 = (HWND)SendMessage(sheet, PSM_INDEXTOHWND, 0, 0);
    Check(IsWindowVisible(page0), "first page shown");
    // A click on the second tab goes through TCN_SELCHANGING / TCN_SELCHANGE.
    RECT item{};
    SendMessage(tab, TCM_GETITEMRECT, 1, (LPARAM)&item);
    winui::test::Click(tab, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    winui::test::PumpAll(); // mouse input arrives through the queue
    Check(SendMessage(tab, TCM_GETCURSEL, 0, 0) == 1, "tab click selects");
    HWND page1 = (HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    Check(page1 && page1 != page0 && IsWindowVisible(page1) && !IsWindowVisible(page0), "second page shown");
    // A page that refuses to be left keeps the selection.
    g_refuseKill = 1;
    Check(!SendMessage(sheet, PSM_SETCURSEL, 0, 0), "refused switch fails");
    Check((HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) == page1, "still second page");
    g_refuseKill = -1;
    Check(SendMessage(sheet, PSM_SETCURSEL, 0, 0) != 0, "PSM_SETCURSEL");
    Check(SendMessage(tab, TCM_GETCURSEL, 0, 0) == 0, "tab follows PSM_SETCURSEL");
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    Check(apply && !IsWindowEnabled(apply), "Apply starts disabled");
    SendMessage(sheet, PSM_CHANGED, (WPARAM)page0, 0);
    Check(IsWindowEnabled(apply), "PSM_CHANGED enables Apply");
    ClickButton(sheet, IDOK);
}

TEST_F(PropertySheetTest, PagesSwitchAndOkAppliesEveryPage)
{
    g_script = SwitchAndOk;
    EXPECT_EQ(Run(0), 1);
    EXPECT_TRUE(g_failures.empty()) << (g_failures.empty() ? "" : g_failures.front());
    // In order: the opening; the tab click (0 left, 1 entered); the refused PSM_SETCURSEL (1 asked
    // only); the allowed one (1 left, 0 entered); then OK, which asks page 0 before applying 0 and
    // 1.
    const std::vector<Event> expected{
        {0, PSN_SETACTIVE},  {0, PSN_KILLACTIVE}, {1, PSN_SETACTIVE}, {1, PSN_KILLACTIVE}, {1, PSN_KILLACTIVE},
        {0, PSN_SETACTIVE},  {0, PSN_KILLACTIVE}, {0, PSN_APPLY},     {1, PSN_APPLY},
    };
    EXPECT_EQ(g_events, expected);
}

void InvalidApplyThenCancel(HWND sheet)
{
    Check(GetDlgItem(sheet, ID_APPLY_NOW) == nullptr, "no Apply with PSH_NOAPPLYNOW");
    // Going to page 1 and back gives it a window, without which Apply would skip it, and leaves
    // page 0 current.
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
    SendMessage(sheet, PSM_SETCURSEL, 0, 0);
    // The second page rejects its data: OK keeps the sheet open on that page.
    g_invalidApply = 1;
    ClickButton(sheet, IDOK);
    winui::test::PumpAll();
    Check(IsWindowVisible(sheet), "sheet stays open");
    Check((HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) == (HWND)SendMessage(sheet, PSM_INDEXTOHWND, 1, 0),
          "invalid page made current");
    g_events.clear();
    // Sent to the edit field inside the page, so the key has to get from the child dialog to the
    // sheet's Cancel.
    winui::test::Key(GetDlgItem((HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), kEdit), VK_ESCAPE);
}

TEST_F(PropertySheetTest, InvalidApplyKeepsSheetAndEscapeCancels)
{
    g_script = InvalidApplyThenCancel;
    // The result is 0 although page 0 accepted PSN_APPLY: applied is set only when no page
    // refuses.
    EXPECT_EQ(Run(PSH_NOAPPLYNOW), 0);
    EXPECT_TRUE(g_failures.empty()) << (g_failures.empty() ? "" : g_failures.front());
    EXPECT_EQ(g_events, (std::vector<Event>{{0, PSN_RESET}, {1, PSN_RESET}}));
}

TEST_F(PropertySheetTest, PageHandlesAndStartPage)
{
    // The sheet destroys these when PropertySheet returns, so the test must not do it again.
    HPROPSHEETPAGE pages[2] = {CreatePropertySheetPage(&m_psp[0]), CreatePropertySheetPage(&m_psp[1])};
    ASSERT_TRUE(pages[0] && pages[1]);
    // Pages given as handles; selecting by handle finds the page.
    g_script = [](HWND sheet) {
        Check(SendMessage(sheet, PSM_INDEXTOHWND, 1, 0) == 0, "pages made when first shown");
        Check(SendMessage(sheet, PSM_SETCURSEL, 0, (LPARAM)0x1234) == 0, "unknown handle refused");
        Check(SendMessage(sheet, PSM_SETCURSEL, 0, (LPARAM)g_pages[1]) != 0, "select by handle");
        HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
        Check(SendMessage(tab, TCM_GETCURSEL, 0, 0) == 1, "second tab");
        ClickButton(sheet, IDCANCEL);
    };
    PROPSHEETHEADER h{};
    h.dwSize = sizeof(h);
    h.pszCaption = "Handles";
    h.nPages = 2;
    h.phpage = pages;
    g_pages = pages;
    EXPECT_EQ(PropertySheet(&h), 0);
    EXPECT_TRUE(g_failures.empty()) << (g_failures.empty() ? "" : g_failures.front());
    // Cancel sends PSN_RESET alone, with no PSN_KILLACTIVE to the current page.
    EXPECT_EQ(g_events, (std::vector<Event>{{0, PSN_SETACTIVE}, {0, PSN_KILLACTIVE}, {1, PSN_SETACTIVE},
                                            {0, PSN_RESET}, {1, PSN_RESET}}));
    // A failing sheet still frees every handle (checked by the leak checker).
    HPROPSHEETPAGE bad[2] = {nullptr, CreatePropertySheetPage(&m_psp[1])};
    h.phpage = bad;
    // Entry 0 stops the collecting at once, so only the loop over the remaining handles can free
    // entry 1.
    EXPECT_EQ(PropertySheet(&h), -1);
}

// Each call fails before a dialog is opened, so no script is needed to close one.
TEST_F(PropertySheetTest, BadHeaderFails)
{
    PROPSHEETHEADER h{};
    h.dwFlags = PSH_PROPSHEETPAGE;
    EXPECT_EQ(PropertySheet(&h), -1); // no pages
    h.nPages = 1;
    EXPECT_EQ(PropertySheet(&h), -1); // no page array
    // With PSP_DLGINDIRECT this length is what the parser gets, so the template ends after 10
    // bytes.
    m_psp[0].resourceSize = 10;
    h.ppsp = m_psp;
    EXPECT_EQ(PropertySheet(&h), -1); // truncated template
    EXPECT_EQ(PropertySheet(nullptr), -1);
}

} // namespace
