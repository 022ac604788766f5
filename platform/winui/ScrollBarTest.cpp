#include "platform/winui/ScrollBar.h"

#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <vector>

namespace {

struct Scroll {
    UINT message;
    int code;
    int thumb;
    LPARAM lParam;
    int track; // SIF_TRACKPOS while the message is handled
};
std::vector<Scroll> g_scrolls;
std::vector<std::pair<int, int>> g_sizes;

LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, message == WM_HSCROLL ? SB_HORZ : SB_VERT, &info);
        g_scrolls.push_back({message, LOWORD(wParam), HIWORD(wParam), lParam, info.nTrackPos});
    }
    if (message == WM_SIZE)
        g_sizes.emplace_back(LOWORD(lParam), HIWORD(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void SendToBar(QWidget* bar, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QPointF local(at);
    QMouseEvent e(type, local, local, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &e);
}

QRect ThumbRect(QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

class ScrollBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.lpfnWndProc = BarProc;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "BarWindow";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        g_scrolls.clear();
        g_sizes.clear();
        m_window = CreateWindowEx(0, "BarWindow", "bars", WS_OVERLAPPED | WS_VSCROLL | WS_HSCROLL, 0, 0, 216, 316,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ShowWindow(m_window, SW_SHOWNA);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        DestroyWindow(m_window);
        winui::test::PumpAll();
    }
    HWND m_window = nullptr;
};

TEST_F(ScrollBarTest, BarsLieOutsideTheClientAreaAndHidingOneResizesIt)
{
    for (int metric : {SM_CXVSCROLL, SM_CYHSCROLL, SM_CXHTHUMB, SM_CYVTHUMB, SM_CXHSCROLL})
        EXPECT_EQ(GetSystemMetrics(metric), 16) << metric;
    RECT client{};
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 300);
    ASSERT_FALSE(g_sizes.empty());
    EXPECT_EQ(g_sizes.back(), std::make_pair(200, 300));
    RECT window{};
    GetWindowRect(m_window, &window);
    EXPECT_EQ(window.right - window.left, 216);

    g_sizes.clear();
    ASSERT_TRUE(ShowScrollBar(m_window, SB_HORZ, FALSE));
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.bottom, 316);
    ASSERT_EQ(g_sizes.size(), 1u);
    EXPECT_EQ(g_sizes[0], std::make_pair(200, 316));
    EXPECT_EQ(GetWindowLong(m_window, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(winui::ScrollBarWidget(m_window, SB_HORZ), nullptr);

    // Showing a bar that is shown already changes nothing.
    g_sizes.clear();
    ShowScrollBar(m_window, SB_VERT, TRUE);
    EXPECT_TRUE(g_sizes.empty());
    ShowScrollBar(m_window, SB_BOTH, FALSE);
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 216);
    EXPECT_EQ(g_sizes.back(), std::make_pair(216, 316));

    // A resize reports the client size, bars taken off.
    ShowScrollBar(m_window, SB_VERT, TRUE);
    g_sizes.clear();
    SetWindowPos(m_window, nullptr, 0, 0, 116, 216, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_FALSE(g_sizes.empty());
    EXPECT_EQ(g_sizes.back(), std::make_pair(100, 216));
    QWidget* bar = winui::ScrollBarWidget(m_window, SB_VERT);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(100, 0, 16, 216));
}

TEST_F(ScrollBarTest, PositionsStayWithinTheRangeLessThePage)
{
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(m_window, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 100);
    EXPECT_EQ(info.nPage, 0u);

    struct Case {
        UINT page;
        int asked;
        int kept;
    } cases[] = {{0, 100, 100}, {0, 101, 100}, {0, -5, 0}, {38, 100, 63}, {38, 63, 63}, {9, 50, 50}, {9, 99, 92}};
    for (const Case& c : cases) {
        SCROLLINFO page{sizeof page, SIF_PAGE, 0, 0, c.page, 0, 0};
        SetScrollInfo(m_window, SB_VERT, &page, FALSE);
        SetScrollPos(m_window, SB_VERT, c.asked, TRUE);
        EXPECT_EQ(GetScrollPos(m_window, SB_VERT), c.kept) << c.page << " " << c.asked;
    }
    SCROLLINFO range{sizeof range, SIF_RANGE | SIF_POS, 10, 20, 0, 5, 0};
    EXPECT_EQ(SetScrollInfo(m_window, SB_HORZ, &range, TRUE), 10);
    int low = 0, high = 0;
    GetScrollRange(m_window, SB_HORZ, &low, &high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 20);
    EXPECT_EQ(GetScrollPos(m_window, SB_CTL), 0);
    EXPECT_EQ(GetScrollPos(nullptr, SB_VERT), 0);
}

TEST_F(ScrollBarTest, ClicksAndDragsOnABarSendScrollCodes)
{
    SCROLLINFO page{sizeof page, SIF_PAGE | SIF_POS, 0, 0, 10, 0, 0};
    SetScrollInfo(m_window, SB_VERT, &page, TRUE);
    auto* bar = static_cast<QScrollBar*>(winui::ScrollBarWidget(m_window, SB_VERT));
    ASSERT_NE(bar, nullptr);
    const QPoint bottomArrow(8, bar->height() - 4);
    SendToBar(bar, QEvent::MouseButtonPress, bottomArrow, Qt::LeftButton);
    SendToBar(bar, QEvent::MouseButtonRelease, bottomArrow, Qt::NoButton);
    ASSERT_GE(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[0].message, (UINT)WM_VSCROLL);
    EXPECT_EQ(g_scrolls[0].code, SB_LINEDOWN);
    EXPECT_EQ(g_scrolls[0].lParam, 0);
    EXPECT_EQ(g_scrolls.back().code, SB_ENDSCROLL);
    // The window did not move the position: the thumb stays.
    EXPECT_EQ(GetScrollPos(m_window, SB_VERT), 0);
    EXPECT_EQ(bar->value(), 0);

    g_scrolls.clear();
    const QRect thumb = ThumbRect(bar);
    const QPoint below(8, thumb.bottom() + 30);
    SendToBar(bar, QEvent::MouseButtonPress, below, Qt::LeftButton);
    SendToBar(bar, QEvent::MouseButtonRelease, below, Qt::NoButton);
    ASSERT_FALSE(g_scrolls.empty());
    EXPECT_EQ(g_scrolls[0].code, SB_PAGEDOWN);

    g_scrolls.clear();
    const QPoint grip = thumb.center();
    SendToBar(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendToBar(bar, QEvent::MouseMove, QPoint(grip.x(), bar->height() + 100), Qt::LeftButton);
    SendToBar(bar, QEvent::MouseButtonRelease, QPoint(grip.x(), bar->height() + 100), Qt::NoButton);
    std::vector<int> codes;
    for (const Scroll& s : g_scrolls)
        codes.push_back(s.code);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[codes.size() - 3], SB_THUMBTRACK);
    EXPECT_EQ(g_scrolls[codes.size() - 3].thumb, 91); // the end: max - page + 1
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(g_scrolls[codes.size() - 2].thumb, 91);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, TrackPositionHoldsTheWholeThumbPositionWhileDraggedAndReleased)
{
    // A range beyond 16 bits: the high word of the message cuts the position.
    SCROLLINFO range{sizeof range, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000000, 10, 0, 0};
    SetScrollInfo(m_window, SB_VERT, &range, TRUE);
    ASSERT_TRUE(winui::test::DragScrollThumb(m_window, SB_VERT, 2.0));
    std::vector<int> codes;
    for (const Scroll& s : g_scrolls)
        codes.push_back(s.code);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[codes.size() - 3], SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    for (size_t i = codes.size() - 3; i + 1 < codes.size(); ++i) {
        EXPECT_EQ(g_scrolls[i].track, 999991) << codes[i];
        EXPECT_EQ(g_scrolls[i].thumb, 999991 & 0xFFFF) << codes[i];
    }
    // After the release the tracking position is the position again.
    EXPECT_EQ(g_scrolls.back().track, 0);
    SCROLLINFO after{sizeof after, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(m_window, SB_VERT, &after);
    EXPECT_EQ(after.nTrackPos, after.nPos);
    // Every code the bar sends is one of SB_LINEUP (0) to SB_ENDSCROLL (8).
    for (const Scroll& s : g_scrolls)
        EXPECT_TRUE(s.code >= SB_LINEUP && s.code <= SB_ENDSCROLL) << s.code;
}

TEST_F(ScrollBarTest, ScrollWindowMovesTheChildrenWithTheContent)
{
    HWND child = CreateWindowEx(0, "button", "b", WS_CHILD | WS_VISIBLE, 10, 40, 50, 20, m_window, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(ScrollWindow(m_window, -4, -30, nullptr, nullptr));
    POINT origin{0, 0};
    MapWindowPoints(child, m_window, &origin, 1);
    EXPECT_EQ(origin.x, 6);
    EXPECT_EQ(origin.y, 10);
    // A rectangle scrolls pixels only.
    const RECT part{0, 0, 10, 10};
    ScrollWindow(m_window, 0, 5, &part, nullptr);
    origin = POINT{0, 0};
    MapWindowPoints(child, m_window, &origin, 1);
    EXPECT_EQ(origin.y, 10);
    EXPECT_FALSE(ScrollWindow(nullptr, 1, 1, nullptr, nullptr));
}

} // namespace

TEST_F(ScrollBarTest, TheLayersControlsKeepTheirOwnBars)
{
    for (const char* cls : {"listbox", "edit", "combobox"}) {
        HWND control = CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 120, 90,
                                      m_window, nullptr, nullptr, nullptr);
        ASSERT_NE(control, nullptr) << cls;
        RECT client{};
        GetClientRect(control, &client);
        EXPECT_EQ(client.right, 120) << cls;
        EXPECT_EQ(winui::ScrollBarWidget(control, SB_VERT), nullptr) << cls;
        DestroyWindow(control);
    }
}
