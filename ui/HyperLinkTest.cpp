/*
 * Drives real link windows with simulated mouse input and checks what they answer, paint and
 * launch. The fixture puts one CHyperLink and two CHyperLink2 children in a visible dialog and
 * sends launches to a recorder that the tests read back. Colours are read by asking the parent as
 * a paint would, so a check covers the stored colour and the route from parent to link together.
 * The class-wide values outlive the windows, so the fixture saves them before a test and puts them
 * back afterwards.
 */
#include "ui/HyperLink.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Launcher.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These repeat the defaults of HyperLinkClassValues as literals, so a changed default shows up as
// a failing test.
constexpr COLORREF kLink = RGB(0, 0, 255);
constexpr COLORREF kVisited = RGB(128, 0, 128);
constexpr COLORREF kHover = RGB(255, 0, 0);
constexpr COLORREF kActive = RGB(0xB4, 0x14, 0x00);

// A press comes after the mouse moved over the window.
void Down(HWND hwnd, int x, int y)
{
    winui::test::MouseMove(hwnd, x, y);
    winui::test::MouseDown(hwnd, x, y);
    winui::test::PumpAll();
}
void Up(HWND hwnd, int x, int y)
{
    winui::test::MouseUp(hwnd, x, y);
    winui::test::PumpAll();
}
void Move(HWND hwnd, int x, int y)
{
    winui::test::MouseMove(hwnd, x, y);
    winui::test::PumpAll();
}
void Leave(HWND hwnd)
{
    winui::test::MouseLeave(hwnd);
    winui::test::PumpAll();
}

struct ColourAnswer {
    COLORREF text;
    HBRUSH brush;
};

// What the link answers when it is about to paint: its parent is asked.
ColourAnswer QueryColour(CWnd& link)
{
    // A memory DC is enough: the query sets the text colour on it and returns a brush, and nothing
    // is drawn.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBRUSH brush =
        (HBRUSH)::SendMessage(::GetParent(link.m_hWnd), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)link.m_hWnd);
    // The text colour lives in the DC, so it has to be read before the DC is deleted.
    ColourAnswer answer{::GetTextColor(dc), brush};
    ::DeleteDC(dc);
    return answer;
}

class HyperLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        // The values are function statics shared by the whole process; without this copy the
        // colours set in one test would leak into the next.
        m_savedValues = CHyperLink::Values();
        m_savedValues2 = CHyperLink2::Values();
        // A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_parent.Create(IDD_WIZARD_FRAME, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        const DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY;
        // The links are 200 wide and 20 high, so the point 5,5 used by the tests is inside and x =
        // 500 is outside.
        ASSERT_TRUE(m_link.Create("https://corvessa.example/faq/", style, RECT{10, 10, 210, 30}, &m_parent, 901));
        ASSERT_TRUE(m_link2.Create("https://corvessa.example/", style, RECT{10, 40, 210, 60}, &m_parent, 902));
        ASSERT_TRUE(m_other2.Create("https://corvessa.example/updates/", style, RECT{10, 70, 210, 90}, &m_parent, 903));
        m_link.SetURL("https://corvessa.example/faq/");
        m_link2.SetURL("https://corvessa.example/");
        m_other2.SetURL("https://corvessa.example/updates/");
        SetLauncherRecorderForTest(&m_launches);
    }
    void TearDown() override
    {
        // The recorder points at a member of this fixture, so it is detached before the fixture
        // goes away.
        SetLauncherRecorderForTest(nullptr);
        // Destroying the dialog takes the child windows with it; the link objects are members and
        // live on until the fixture is destroyed.
        m_parent.DestroyWindow();
        FinishWindowTest();
        CHyperLink::Values() = m_savedValues;
        CHyperLink2::Values() = m_savedValues2;
    }

    CDialog m_parent;
    CHyperLink m_link;
    CHyperLink2 m_link2;
    CHyperLink2 m_other2;
    std::vector<LaunchRecord> m_launches;
    HyperLinkClassValues m_savedValues;
    HyperLinkClassValues m_savedValues2;
};

TEST_F(HyperLinks, LinkPaintsUnderlinedInItsColourOverTheParent)
{
    ColourAnswer answer = QueryColour(m_link);
    EXPECT_EQ(answer.text, kLink);
    // The hollow brush leaves the background unfilled, which lets the parent show through behind
    // the text.
    EXPECT_EQ(answer.brush, (HBRUSH)::GetStockObject(NULL_BRUSH));
    LOGFONT font{};
    ASSERT_TRUE(::GetObject((HFONT)m_link.SendMessage(WM_GETFONT), sizeof font, &font));
    EXPECT_EQ(font.lfUnderline, 1);

    // A picture static is not a link's text: the parent's default answer.
    m_link.ModifyStyle(SS_TYPEMASK, SS_BITMAP);
    EXPECT_NE(QueryColour(m_link).brush, (HBRUSH)::GetStockObject(NULL_BRUSH));
}

TEST_F(HyperLinks, VisitOpensTheTargetAndTurnsVisited)
{
    HWND link = m_link.m_hWnd;
    Down(link, 5, 5);
    EXPECT_EQ(QueryColour(m_link).text, kActive);
    Up(link, 5, 5);
    // ASSERT rather than EXPECT, because the next lines read element 0.
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].file, "https://corvessa.example/faq/");
    EXPECT_EQ(m_launches[0].verb, "open");
    EXPECT_EQ(m_launches[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(m_launches[0].argv, (std::vector<std::string>{"xdg-open", "https://corvessa.example/faq/"}));
    EXPECT_EQ(QueryColour(m_link).text, kVisited);
    EXPECT_EQ(m_link.m_visited, 1);
    // Leaving puts back the resting colour, which after a visit is the visited colour and no
    // longer the link colour.
    Leave(link);
    EXPECT_EQ(QueryColour(m_link).text, kVisited);
    winui::test::Grab(m_parent.m_hWnd, winui::test::GrabPath("hyperlink_visited"));
}

TEST_F(HyperLinks, FailedOrMissedOpenKeepsTheActiveColour)
{
    // The shell refuses this target: a beep, nothing else changes.
    m_link.SetURL("ftp://corvessa.example/");
    Down(m_link.m_hWnd, 5, 5);
    Up(m_link.m_hWnd, 5, 5);
    EXPECT_TRUE(m_launches.empty());
    // The pressed colour stays after a refused open until the mouse leaves; the visit is recorded
    // only when the open succeeds.
    EXPECT_EQ(QueryColour(m_link).text, kActive);
    EXPECT_EQ(m_link.m_visited, 0);
    Leave(m_link.m_hWnd);
    EXPECT_EQ(QueryColour(m_link).text, kLink);

    // Released outside after a press: nothing opens.
    Down(m_link2.m_hWnd, 5, 5);
    Up(m_link2.m_hWnd, 500, 5);
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(QueryColour(m_link2).text, kActive);
}

TEST_F(HyperLinks, SecondKindHoversAndRecordsNoVisit)
{
    HWND link = m_link2.m_hWnd;
    Move(link, 5, 5);
    EXPECT_EQ(QueryColour(m_link2).text, kHover);
    winui::test::Grab(m_parent.m_hWnd, winui::test::GrabPath("hyperlink2_hover"));
    Down(link, 5, 5);
    EXPECT_EQ(QueryColour(m_link2).text, kActive);
    Up(link, 5, 5);
    ASSERT_EQ(m_launches.size(), 1u);
    EXPECT_EQ(m_launches[0].file, "https://corvessa.example/");
    EXPECT_EQ(m_link2.m_visited, 0);
    Move(link, 500, 5); // outside: back to the resting colour
    EXPECT_EQ(QueryColour(m_link2).text, kLink);
    Move(link, 5, 5);
    EXPECT_EQ(QueryColour(m_link2).text, kHover);
    Leave(link);
    EXPECT_EQ(QueryColour(m_link2).text, kLink);

    // No tracking: moves change nothing.
    m_link2.m_trackMouse = 0;
    Move(link, 5, 5);
    EXPECT_EQ(QueryColour(m_link2).text, kLink);
}

TEST_F(HyperLinks, ColoursAreSharedByTheLinksOfOneClass)
{
    const COLORREF green = RGB(0, 128, 0), grey = RGB(90, 90, 90), orange = RGB(255, 128, 0);
    m_link2.SetColors(green, grey, orange);
    // SetColors gives the new link colour to the link it is called on at once, with no mouse
    // movement needed.
    EXPECT_EQ(QueryColour(m_link2).text, green);
    // The other link of the class keeps its colour until its next change.
    EXPECT_EQ(QueryColour(m_other2).text, kLink);
    Move(m_other2.m_hWnd, 5, 5);
    EXPECT_EQ(QueryColour(m_other2).text, orange);
    Leave(m_other2.m_hWnd);
    EXPECT_EQ(QueryColour(m_other2).text, green);
    // The other class is untouched.
    EXPECT_EQ(CHyperLink::Values().link, kLink);
    // Leaving makes the link read its class values again, so blue here shows that the green went
    // to CHyperLink2 alone.
    Down(m_link.m_hWnd, 5, 5);
    Leave(m_link.m_hWnd);
    EXPECT_EQ(QueryColour(m_link).text, kLink);
}

TEST_F(HyperLinks, TipShowsTheTarget)
{
    m_link.SetToolTip(1);
    // The calls below need a live tip window, so the test stops here without one.
    ASSERT_TRUE(m_link.m_tip.GetSafeHwnd());
    EXPECT_EQ(m_link.m_tip.GetToolCount(), 1);
    EXPECT_EQ(m_link.m_tip.GetDelayTime(TTDT_INITIAL), 250);
    m_link.SetToolTip(0);
    EXPECT_EQ(m_link.m_tipOn, 0);

    // Asked for before the window exists: made with it.
    CHyperLink later;
    later.SetURL("https://corvessa.example/");
    later.SetToolTip(1);
    ASSERT_TRUE(later.Create("x", WS_CHILD | SS_LEFT, RECT{0, 100, 50, 120}, &m_parent, 904));
    EXPECT_TRUE(later.m_tip.GetSafeHwnd());
    // This link is a local, so its window is destroyed before the object goes out of scope and not
    // left for the dialog in TearDown.
    later.DestroyWindow();
}

TEST_F(HyperLinks, HandCursorIsLoadedOncePerClass)
{
    // An earlier mouse move may already have loaded the cursor; clearing both fields forces the
    // first-use path. TearDown restores them.
    CHyperLink2::Values().cursor = nullptr;
    CHyperLink2::Values().cursorTried = 0;
    // WM_SETCURSOR carries the hit-test code in the low word and the mouse message in the high
    // word.
    const LPARAM over = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    EXPECT_TRUE(m_link2.SendMessage(WM_SETCURSOR, (WPARAM)m_link2.m_hWnd, over));
    HCURSOR hand = CHyperLink2::Values().cursor;
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(CHyperLink2::Values().cursorTried, 1);
    // SetCursor returns the cursor that was set before, which tells what the handler chose.
    EXPECT_EQ(::SetCursor(nullptr), hand);
    // The second link finds the attempt already recorded and must end up with the same handle.
    EXPECT_TRUE(m_other2.SendMessage(WM_SETCURSOR, (WPARAM)m_other2.m_hWnd, over));
    EXPECT_EQ(CHyperLink2::Values().cursor, hand);
    winui::IconInfo info;
    ASSERT_TRUE(winui::GetIconDetails((HICON)hand, info));
    EXPECT_TRUE(info.cursor);

    // A class whose one attempt found nothing answers "not handled" from then on.
    CHyperLink::Values().cursor = nullptr;
    CHyperLink::Values().cursorTried = 1;
    EXPECT_FALSE(m_link.SendMessage(WM_SETCURSOR, (WPARAM)m_link.m_hWnd, over));
    EXPECT_EQ(CHyperLink::Values().cursor, nullptr);
}

TEST_F(HyperLinks, LinksTakeTheMouse)
{
    // HTCLIENT keeps the mouse messages at the link; a static that answers HTTRANSPARENT lets them
    // fall through to the window below.
    EXPECT_EQ(m_link.SendMessage(WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(m_link2.SendMessage(WM_NCHITTEST, 0, 0), HTCLIENT);
}

} // namespace
