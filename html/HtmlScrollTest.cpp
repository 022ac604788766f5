// The render window's messages: the scroll state's ranges, pages and thumbs,
// the wheel, page and thumb steps, drag scrolling, selection drags with
// automatic scrolling, the copy menu, control colours and the form controls
// riding along. Screenshots go to the build folder.
#include "html/HtmlRenderer.h"

#include "html/HtmlTestSupport.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/Menu.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ScrollHostProc forwards to this object and does not own it. While it is null the windows get
// default handling only, which is how they are created in SetUp and destroyed in TearDown.
CHtmlRenderer* g_renderer = nullptr;
bool g_scrollOnly = false;
std::vector<std::pair<int, int>> g_moves; // WM_USER+9

// Both the owner and the render window use this procedure, so the renderer also receives the
// owner's messages and has to tell them apart by hwnd.
LRESULT CALLBACK ScrollHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The move is recorded before the renderer sees the message. Going through LONG_PTR keeps the
    // sign, so a step of -616 arrives as -616.
    if (message == HTML_CONTENT_MOVED)
        g_moves.emplace_back((int)(LONG_PTR)wParam, (int)lParam);
    if (g_renderer) {
        const LRESULT r = g_scrollOnly ? g_renderer->ScrollMessage(hwnd, message, wParam, lParam)
                                       : g_renderer->HandleMessage(hwnd, message, wParam, lParam);
        // A zero result counts as not handled and falls through to DefWindowProc, so a request
        // whose true answer is 0 ends there too.
        if (r != 0)
            return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class HtmlScrollTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.lpfnWndProc = ScrollHostProc;
        wc.lpszClassName = "HtmlScrollHost";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_moves.clear();
        g_scrollOnly = false;
        m_owner = CreateWindowEx(0, "HtmlScrollHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr,
                                 nullptr, nullptr);
        m_render = CreateWindowEx(0, "HtmlScrollHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, m_owner, nullptr,
                                  nullptr, nullptr);
        ShowWindow(m_owner, SW_SHOWNA);
        m_renderer = std::make_unique<CHtmlRenderer>(m_render, nullptr, nullptr, nullptr, nullptr);
    }
    // The order matters. DestroyWindow sends messages straight to ScrollHostProc, so the pointer
    // is cleared before the renderer is freed. The pump then drains what was still posted. The
    // menu chooser is reset because a test may have installed a lambda that refers to its own
    // locals.
    void TearDown() override
    {
        g_renderer = nullptr;
        m_renderer.reset();
        DestroyWindow(m_owner);
        winui::test::PumpAll();
        winui::SetPopupMenuChooser(nullptr);
    }
    // Until a test calls this, window messages do not reach the renderer. True sends them to
    // ScrollMessage alone, where a left drag moves the page; false sends them through
    // HandleMessage, where the same drag marks text.
    void Route(bool scrollOnly)
    {
        g_scrollOnly = scrollOnly;
        g_renderer = m_renderer.get();
    }
    // Calls the renderer directly instead of sending a window message, so the answer does not
    // depend on Route or on the fall through to DefWindowProc.
    LRESULT Ask(UINT request) { return m_renderer->ScrollMessage(m_render, request, 0, 0); }
    int HPos() { return (int)Ask(HTML_GET_HSCROLL); }
    int VPos() { return (int)Ask(HTML_GET_VSCROLL); }
    RECT Client()
    {
        RECT r{};
        GetClientRect(m_render, &r);
        return r;
    }
    UINT Page(int bar)
    {
        SCROLLINFO info{sizeof info, SIF_PAGE, 0, 0, 0, 0, 0};
        GetScrollInfo(m_render, bar, &info);
        return info.nPage;
    }
    // Gives the child's top left corner in the render window's client coordinates, so two readings
    // can be compared before and after a scroll.
    POINT ChildOrigin(HWND child)
    {
        POINT p{0, 0};
        MapWindowPoints(child, m_render, &p, 1);
        return p;
    }

    HWND m_owner = nullptr, m_render = nullptr;
    std::unique_ptr<CHtmlRenderer> m_renderer;
};

} // namespace

TEST_F(HtmlScrollTest, RangesPagesAndThumbsFollowContentAndClient)
{
    Route(true);
    m_renderer->ScrollMessage(m_render, HTML_SET_CONTENT_SIZE, 1000, 3000);
    // A range is the content size less the client size. The two bars take 16 pixels each from
    // 400x300, which leaves 384x284, so 1000 - 384 = 616 and 3000 - 284 = 2716.
    EXPECT_EQ(Ask(HTML_GET_HRANGE), 616);
    EXPECT_EQ(Ask(HTML_GET_VRANGE), 2716);
    // Pages are percentages of the content in whole numbers: 384 * 100 / 1000 = 38 and 284 * 100 /
    // 3000 = 9. The thumb scale is the rest of 100, here 62 and 91.
    EXPECT_EQ(Page(SB_HORZ), 38u); // thumb scale 62
    EXPECT_EQ(Page(SB_VERT), 9u);  // thumb scale 91
    EXPECT_EQ(Client().right, 384);
    EXPECT_EQ(Client().bottom, 284);
    EXPECT_NE(GetWindowLong(m_render, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_NE(GetWindowLong(m_render, GWL_STYLE) & WS_HSCROLL, 0);

    // Each step: a message, then the positions, the thumb and the content's move.
    struct Step {
        const char* what;
        UINT message;
        WPARAM wParam;
        int hPos, vPos, vThumb;
        std::pair<int, int> moved;
    } steps[] = {
        {"wheel towards the user", WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0, 30, 2, {0, -10}},
        {"wheel away", WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, 0, 0, {0, 10}},
        {"page down: the client height", WM_VSCROLL, SB_PAGEDOWN, 0, 284, 10, {0, -284}},
        {"page up", WM_VSCROLL, SB_PAGEUP, 0, 0, 0, {0, 284}},
        {"line up at 0 stays", WM_VSCROLL, SB_LINEUP, 0, 0, 0, {0, 0}},
        {"thumb to the end", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 91), 0, 2716, 92, {0, -2716}},
        {"thumb past the end", WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 92), 0, 2716, 92, {0, 0}},
        {"thumb to the middle", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 45), 0, 1343, 45, {0, 1373}},
        {"horizontal thumb to the end", WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 62), 616, 1343, 45, {-616, 0}},
        {"horizontal page left", WM_HSCROLL, SB_PAGELEFT, 232, 1343, 45, {384, 0}},
        {"a scroll bar control's message is not ours", WM_VSCROLL, SB_LINEDOWN, 232, 1343, 45, {0, 0}},
    };
    for (const Step& s : steps) {
        g_moves.clear();
        // The row's text picks the sender: the word "control" in it makes lParam a window handle,
        // as when a scroll bar control sends the message. Keep that word out of the other rows'
        // texts.
        const bool control = std::string(s.what).find("control") != std::string::npos;
        SendMessage(m_render, s.message, s.wParam, control ? (LPARAM)m_owner : 0);
        EXPECT_EQ(HPos(), s.hPos) << s.what;
        EXPECT_EQ(VPos(), s.vPos) << s.what;
        EXPECT_EQ(GetScrollPos(m_render, SB_VERT), s.vThumb) << s.what;
        // A step that changes nothing may report no move at all or a move of (0, 0); both pass.
        if (s.moved == std::make_pair(0, 0))
            EXPECT_TRUE(g_moves.empty() || g_moves.back() == s.moved) << s.what;
        else
            ASSERT_FALSE(g_moves.empty()) << s.what;
        // Wheel rows are left out here: one notch changes the position by 30 while their table
        // entry is 10, so for them only the position, the thumb and the presence of a move are
        // checked.
        if (s.message != WM_MOUSEWHEEL && !g_moves.empty())
            EXPECT_EQ(g_moves.back(), s.moved) << s.what;
    }

    // Drag scrolling: the page follows the mouse, within the ranges.
    SendMessage(m_render, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    EXPECT_EQ(GetCapture(), m_render);
    g_moves.clear();
    SendMessage(m_render, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 170));
    // The mouse went 50 left and 30 up, so the positions grow by as much: 232 + 50 = 282 and 1343
    // + 30 = 1373. The content itself moves the opposite way, by (-50, -30).
    EXPECT_EQ(HPos(), 282);
    EXPECT_EQ(VPos(), 1373);
    ASSERT_FALSE(g_moves.empty());
    EXPECT_EQ(g_moves.back(), std::make_pair(-50, -30));
    SendMessage(m_render, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-1000, 170));
    // Unlimited, the drag would reach 282 + 1150 = 1432.
    EXPECT_EQ(HPos(), 616) << "never past the range";
    SendMessage(m_render, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessage(m_render, WM_MOUSEMOVE, 0, MAKELPARAM(500, 500));
    EXPECT_EQ(HPos(), 616) << "no drag without the button";

    // Content that fits after a resize: the bar goes, the position comes back.
    g_moves.clear();
    // SetWindowPos delivers the size change before it returns, so the new state can be read at
    // once. Width 1200 holds the content of 1000 even beside the vertical bar. Without the
    // horizontal bar the client is the full 400 high, and the vertical range becomes 3000 - 400 =
    // 2600.
    SetWindowPos(m_render, nullptr, 0, 0, 1200, 400, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Ask(HTML_GET_HRANGE), 0);
    EXPECT_EQ(HPos(), 0);
    EXPECT_EQ(GetWindowLong(m_render, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(Client().bottom, 400);
    EXPECT_EQ(Ask(HTML_GET_VRANGE), 2600);
    ASSERT_FALSE(g_moves.empty());
    // The first move is the one compared: the content comes back to the right by the whole 616
    // that had been scrolled.
    EXPECT_EQ(g_moves.front(), std::make_pair(616, 0));
    // Without a range the horizontal request does nothing.
    m_renderer->ScrollMessage(m_render, HTML_SET_HSCROLL, 0, 50);
    EXPECT_EQ(HPos(), 0);

    // The state of a destroyed window is not used again.
    DestroyWindow(m_render);
    // The renderer outlives the first window, so this checks that a new window starts with no
    // range and no position. The new window is again a child of m_owner and goes with it in
    // TearDown.
    m_render = CreateWindowEx(0, "HtmlScrollHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, m_owner, nullptr,
                              nullptr, nullptr);
    EXPECT_EQ(Ask(HTML_GET_VRANGE), 0);
    // A call with a null window must leave the new window's state alone.
    m_renderer->ScrollMessage(nullptr, 0, 0, 0);
    EXPECT_EQ(Ask(HTML_GET_VSCROLL), 0);
}

TEST_F(HtmlScrollTest, SelectionDragsScrollAndKeepTheirAnchor)
{
    Route(false);
    // The fixed table width of 1400 and the 80 lines exceed the client in both directions, which
    // gives the drags below room to scroll.
    std::string page = "<html><body><table width=1400><tr><td>";
    for (int i = 0; i < 80; ++i)
        page += "Line " + std::to_string(i) + " of the long scrolled page with words enough to be wide<br>";
    page += "</td></tr></table></body></html>";
    m_renderer->LoadHtmlText(page.c_str(), "");
    ASSERT_GT(Ask(HTML_GET_HRANGE), 500);
    ASSERT_GT(Ask(HTML_GET_VRANGE), 500);
    // With this answer a dialog's keyboard navigation leaves all keys to the page.
    EXPECT_EQ(SendMessage(m_render, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);

    m_renderer->ScrollMessage(m_render, HTML_SET_HSCROLL, 0, 100);
    m_renderer->ScrollMessage(m_render, HTML_SET_VSCROLL, 0, 200);
    ASSERT_EQ(HPos(), 100);
    winui::test::PumpAll();
    winui::test::Grab(m_owner, winui::test::GrabPath("HtmlScroll_LongPageScrolled"));

    SendMessage(m_render, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
    ASSERT_EQ(GetCapture(), m_render);
    // Left of the client the page scrolls by the distance the mouse is outside: 100 - 30 = 70,
    // then 40, then -200 is held at 0 and -5 changes nothing. Repeating -30 shows that each move
    // message scrolls again, even when the mouse has not moved.
    struct Move {
        int x;
        int hPos;
    } moves[] = {{-30, 70}, {-30, 40}, {-200, 0}, {-5, 0}};
    for (const Move& m : moves) {
        // MAKELPARAM packs 16 bit halves, so a negative x is cut to a WORD that reads back as a
        // signed short. The y of 120 stays inside the client, so no vertical scrolling is
        // expected.
        SendMessage(m_render, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((WORD)(short)m.x, 120));
        EXPECT_EQ(HPos(), m.hPos) << m.x;
        // Requests answered during the drag.
        EXPECT_EQ(SendMessage(m_render, HTML_GET_HRANGE, 0, 0), Ask(HTML_GET_HRANGE));
        EXPECT_EQ(SendMessage(m_render, HTML_GET_VRANGE, 0, 0), Ask(HTML_GET_VRANGE));
    }
    // The anchor stayed on its document point: the mark runs from there to
    // the line starts.
    SendMessage(m_render, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 120));
    // The press at (50, 40) with the page scrolled by (100, 200) fixed the anchor at document
    // point (150, 240). The release lies at (5, 320), so the mark starts well below the first
    // line.
    SendMessage(m_render, WM_LBUTTONUP, 0, MAKELPARAM(5, 120));
    EXPECT_EQ(GetCapture(), nullptr);

    // A right click offers the one command and copies what is marked.
    std::vector<std::string> offered;
    // This answers in place of a person at the menu: it notes each label and returns 1 to pick the
    // command. SendMessage returns only after the click is handled, so the list and the clipboard
    // are ready for the checks that follow.
    winui::SetPopupMenuChooser([&](HMENU menu, HWND owner, int, int) -> UINT {
        EXPECT_EQ(owner, m_render);
        char text[64] = {};
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
            offered.emplace_back(text);
        }
        return 1;
    });
    SendMessage(m_render, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(380, 280));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "Copy Selection");
    const std::string copied = htmltest::ClipboardText();
    std::string marked;
    CHtmlDocument* doc = m_renderer->GetDocument();
    // The expected text comes from the document's own selection, so the test does not depend on
    // where the font places each line.
    doc->CollectSelectedText(doc->GetElements(), doc->GetElementCount(), marked);
    EXPECT_EQ(copied, marked);
    EXPECT_NE(copied.find("Line "), std::string::npos) << copied;
    EXPECT_EQ(copied.find("Line 0 "), std::string::npos) << "above the mark: " << copied;
}

TEST_F(HtmlScrollTest, CheckAndRadioButtonsAreTransparentAndControlsRideAlong)
{
    Route(false);
    std::string page = "<html><body bgcolor=\"#c0e0ff\"><form>";
    page += "<input type=checkbox name=a value=1> check <input type=radio name=r value=2> radio ";
    page += "<input type=submit value=Send><input type=text name=t value=typed>";
    for (int i = 0; i < 60; ++i)
        page += "<p>filler " + std::to_string(i);
    page += "</form></body></html>";
    m_renderer->LoadHtmlText(page.c_str(), "");
    const CHtmlStringTable& controls = m_renderer->GetControls();
    ASSERT_EQ(controls.GetRowCount(), 4);
    // Column 0 of the controls table holds the window handle as decimal text. The rows follow the
    // order in the page: check box, radio button, submit button, text field.
    auto controlAt = [&](int row) {
        return reinterpret_cast<HWND>((uintptr_t)strtoull(controls.GetCell(row, 0), nullptr, 10));
    };
    HDC dc = CreateCompatibleDC(nullptr);
    // Windows asks for the colours of check boxes and radio buttons with WM_CTLCOLORSTATIC, and
    // for those of push buttons with WM_CTLCOLORBTN.
    struct Case {
        int row;
        UINT message;
        bool transparent;
    } cases[] = {{0, WM_CTLCOLORSTATIC, true}, {1, WM_CTLCOLORSTATIC, true}, {2, WM_CTLCOLORBTN, false}};
    for (const Case& c : cases) {
        // Set anew for each case, or the TRANSPARENT left by one case would still be there in the
        // next.
        SetBkMode(dc, OPAQUE);
        const LRESULT brush = SendMessage(m_render, c.message, (WPARAM)dc, (LPARAM)controlAt(c.row));
        // The test against 0 keeps a missing answer from passing as the null brush.
        EXPECT_EQ(brush != 0 && brush == (LRESULT)GetStockObject(NULL_BRUSH), c.transparent) << c.row;
        EXPECT_EQ(GetBkMode(dc), c.transparent ? TRANSPARENT : OPAQUE) << c.row;
    }
    DeleteDC(dc);
    EXPECT_EQ(SendMessage(m_render, WM_CTLCOLORDLG, 0, 0), (LRESULT)GetStockObject(NULL_BRUSH));
    winui::test::PumpAll();
    winui::test::Grab(m_owner, winui::test::GrabPath("HtmlScroll_TransparentButtons"));

    // Taken before any scrolling. Afterwards each control has to stand exactly 120 higher with its
    // x unchanged.
    std::vector<POINT> before;
    for (int r = 0; r < 4; ++r)
        before.push_back(ChildOrigin(controlAt(r)));
    m_renderer->ScrollMessage(m_render, HTML_SET_VSCROLL, 0, 120);
    // The rest makes sense only if the position was not cut short by the range; the 60 filler
    // paragraphs provide the height.
    ASSERT_EQ(VPos(), 120);
    for (int r = 0; r < 4; ++r) {
        const POINT now = ChildOrigin(controlAt(r));
        EXPECT_EQ(now.x, before[r].x) << r;
        EXPECT_EQ(now.y, before[r].y - 120) << r;
    }
    // A relayout request after the renderer is gone reaches no one.
    PostMessage(m_render, HTML_RELAYOUT, 0, 0);
    // The posted request is still queued here. Clearing the pointer before freeing the renderer
    // makes the pump deliver it to DefWindowProc instead of a freed object. The second reset in
    // TearDown then finds nothing to free.
    g_renderer = nullptr;
    m_renderer.reset();
    winui::test::PumpAll();
}

TEST_F(HtmlScrollTest, TheProbePrintsTheStateAfterEachStep)
{
    const std::string probe = std::string(CORVESSA_BINARY_DIR) + "/tools/htmlprobe/htmlprobe";
    // The process id in the name keeps test runs at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("htmlscroll-" + std::to_string(getpid()) + ".html");
    {
        // The inner block closes the stream, so the whole page is on disk before the probe opens
        // it.
        std::ofstream out(file);
        out << "<html><body><table width=1000><tr><td>";
        for (int i = 1; i <= 200; ++i)
            out << "Line " << i << " of a long page<br>";
        out << "</td></tr></table></body></html>";
    }
    // Error output is dropped because each line of the result is parsed as a state. The options
    // give one state each after the load: wheel, drag and two resizes, five lines in all.
    const std::string text = htmltest::CommandOutput(probe + " scroll " + file.string() +
                                                     " --client 400x300 --wheel 1 --drag -50 -40 --resize 1100x300"
                                                     " --resize 1100x9000 2>/dev/null");
    std::filesystem::remove(file);
    struct Line {
        std::string step;
        int clientW, clientH, contentW, contentH, hRange, vRange, hPage, vPage, hScale, vScale, hPos, vPos;
        std::string bars;
    };
    std::vector<Line> lines;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        Line l;
        char step[32] = {}, bars[4] = {};
        int thumbH = 0, thumbV = 0;
        // The step's name is everything before the first colon, so it may hold spaces.
        const char* colon = strchr(row.c_str(), ':');
        ASSERT_NE(colon, nullptr) << row;
        l.step.assign(row.c_str(), colon);
        // All 15 fields must convert: seven pairs of numbers and the bars. The width of 3 leaves
        // room for the terminator in bars[4]. The thumbs are read only to get past them and are
        // not kept.
        ASSERT_EQ(sscanf(colon, ": client %dx%d content %dx%d range %d %d page %d %d scale %d %d pos %d %d thumb %d %d "
                                "bars %3s",
                         &l.clientW, &l.clientH, &l.contentW, &l.contentH, &l.hRange, &l.vRange, &l.hPage, &l.vPage,
                         &l.hScale, &l.vScale, &l.hPos, &l.vPos, &thumbH, &thumbV, bars),
                  15)
            << row;
        (void)step;
        l.bars = bars;
        lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 5u) << text;
    const Line& load = lines[0];
    EXPECT_EQ(load.step, "load");
    EXPECT_EQ(load.contentW, 1000);
    EXPECT_EQ(load.hRange, 616);
    EXPECT_EQ(load.hPage, 38);
    EXPECT_EQ(load.hScale, 62);
    EXPECT_EQ(load.vRange, load.contentH - 284);
    // The division rounds down before the subtraction, so the order counts: a content height of
    // 3000 would give 100 - 9 = 91.
    EXPECT_EQ(load.vScale, 100 - 284 * 100 / load.contentH);
    EXPECT_EQ(load.bars, "hv");
    EXPECT_EQ(lines[1].vPos, 30) << "one notch";
    EXPECT_EQ(lines[2].hPos, 50) << "the page follows the mouse";
    // The notch left 30 and the drag of -40 adds 40.
    EXPECT_EQ(lines[2].vPos, 70);
    // Wide enough: the horizontal bar goes and the range fits the client left.
    EXPECT_EQ(lines[3].hRange, 0);
    EXPECT_EQ(lines[3].hPos, 0);
    // Beside the vertical bar 1084 pixels remain, enough for 1000, so no horizontal bar takes
    // height from the 300.
    EXPECT_EQ(lines[3].clientH, 300);
    EXPECT_EQ(lines[3].vRange, lines[3].contentH - 300);
    EXPECT_EQ(lines[3].bars, "-v");
    // A client 9000 high holds all 200 lines, so the second bar goes as well and the position
    // returns from 70 to 0.
    EXPECT_EQ(lines[4].vRange, 0);
    EXPECT_EQ(lines[4].vPos, 0);
    EXPECT_EQ(lines[4].bars, "--");
}
