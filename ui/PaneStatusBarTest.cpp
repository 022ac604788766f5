#include "ui/PaneStatusBar.h"

#include "platform/afx/ui/Dc.h"
#include "platform/win32/Resources.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200), kGrey = RGB(90, 90, 90), kWhite = RGB(255, 255, 255);

class CBarOwner : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
            mouse.push_back({message, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<UINT, LPARAM>> mouse;
};

// A green 8 x 8 bitmap resource named PANEBMP, drawn by ImageMagick.
std::string g_paneBitmap;
ResourceEntry g_paneEntry;

class PaneStatusBar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        TempDir dir;
        ASSERT_EQ(RunTool("convert -size 8x8 xc:'#00c800' -type TrueColor bmp3:'" + dir.File("p.bmp") + "'"), 0);
        g_paneBitmap = ReadHostFile(dir.File("p.bmp")).substr(14);
        g_paneEntry = ResourceEntry{RT_BITMAP, "PANEBMP", 0, (const BYTE*)g_paneBitmap.data(), (DWORD)g_paneBitmap.size()};
        RegisterResourceTable(&g_paneEntry, 1);
        WNDCLASS wc{};
        wc.lpfnWndProc = ::DefWindowProc;
        wc.lpszClassName = "PaneBarOwner";
        RegisterClass(&wc);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, "PaneBarOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     CRect(0, 0, 480, 120), nullptr, 0));
        const UINT ids[] = {ID_SEPARATOR, 51225, 51226, 51227};
        ASSERT_TRUE(m_bar.Create(&m_owner, ids, 4, SBPS_STRETCH | SBPS_NOBORDERS));
        EXPECT_EQ(m_bar.GetDlgCtrlID(), AFX_IDW_STATUS_BAR);
        for (int i = 1; i < 4; ++i)
            m_bar.SetPaneWidthAt(i, 90);
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        m_bar.DestroyWindow();
        m_owner.DestroyWindow();
        FinishWindowTest();
    }
    void Paint()
    {
        ::RedrawWindow(m_bar.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        winui::test::PumpAll();
    }
    QImage Grab(const std::string& name)
    {
        const std::string path = winui::test::GrabPath("PaneStatusBar_" + name);
        EXPECT_TRUE(winui::test::Grab(m_bar.m_hWnd, path));
        return QImage(QString::fromStdString(path));
    }
    RECT Pane(int index) const
    {
        RECT r{};
        m_bar.GetItemRect(index, &r);
        return r;
    }
    static COLORREF Pixel(const QImage& image, int x, int y)
    {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    CBarOwner m_owner;
    CPaneStatusBar m_bar;
};

TEST_F(PaneStatusBar, PaneKindsInBothLooks)
{
    CStatusPaneInfo* text = m_bar.GetPaneInfoAt(0);
    text->SetBkColors(kRed, kGrey);
    text->SetTextColors(kWhite, RGB(0, 0, 0));
    text->SetTexts("Ready", "Off");
    CStatusPaneInfo* number = m_bar.GetPaneInfoAt(1);
    number->SetNumbers(42, -7);
    number->SetBkColors(kBlue, kGrey);
    EXPECT_EQ(std::string(number->m_paneText[1].GetString()), "42");
    EXPECT_EQ(std::string(number->m_paneText[0].GetString()), "-7");
    number->SetFlags(PANE_NUMBER | DT_RIGHT | DT_SINGLELINE | DT_VCENTER, &m_bar);
    CStatusPaneInfo* picture = m_bar.GetPaneInfoAt(2);
    picture->SetTexts("PANEBMP", "");
    picture->SetBkColors(kWhite, kGrey);
    picture->SetFlags(PANE_BITMAP | 1 | 4, &m_bar); // centred both ways
    CStatusPaneInfo* progress = m_bar.GetPaneInfoAt(3);
    progress->SetFlags(PANE_PROGRESS | PANE_SMOOTH_PROGRESS, &m_bar);
    ASSERT_NE(progress->m_progress, nullptr);
    const HWND control = progress->m_progress->m_hWnd;
    EXPECT_TRUE(::GetWindowLong(control, GWL_STYLE) & PBS_SMOOTH);
    progress->SetFlags(PANE_PROGRESS, &m_bar); // made once only
    EXPECT_EQ(progress->m_progress->m_hWnd, control);
    m_bar.SetProgressInfo("Stop?", "Copying");
    progress->m_progress->SetRange(0, 100);
    progress->m_progress->SetPos(40);

    Paint();
    QImage enabled = Grab("Enabled");
    RECT r = Pane(0);
    EXPECT_EQ(Pixel(enabled, r.right - 3, r.bottom - 3), kRed);
    r = Pane(1);
    EXPECT_EQ(Pixel(enabled, r.left + 3, r.top + 3), kBlue);
    r = Pane(2);
    EXPECT_EQ(Pixel(enabled, (r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(0, 200, 0));
    EXPECT_EQ(Pixel(enabled, r.left + 3, (r.top + r.bottom) / 2), kWhite);
    // The progress control lies over its whole pane and has the progress text.
    RECT placed{};
    ::GetWindowRect(control, &placed);
    ::ScreenToClient(m_bar.m_hWnd, (POINT*)&placed.left);
    ::ScreenToClient(m_bar.m_hWnd, (POINT*)&placed.right);
    r = Pane(3);
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.right, r.right);
    EXPECT_EQ(progress->m_progress->m_cancelQuestion, CString("Stop?"));
    EXPECT_EQ(progress->m_progress->m_startTime, m_bar.m_progressStart);

    // The disabled look: other colours, the bitmap pane without a name draws nothing.
    for (int i = 0; i < 3; ++i)
        m_bar.SetPaneStyleAt(i, m_bar.GetPaneStyleAt(i) | SBPS_DISABLED);
    EXPECT_EQ(m_bar.SetPaneStyleAt(3, SBPS_POPOUT), 0u);
    EXPECT_EQ(m_bar.GetPaneStyleAt(3), (UINT)SBPS_POPOUT);
    Paint();
    QImage disabled = Grab("Disabled");
    r = Pane(0);
    EXPECT_EQ(Pixel(disabled, r.right - 3, r.bottom - 3), kGrey);
    r = Pane(2);
    EXPECT_EQ(Pixel(disabled, (r.left + r.right) / 2, (r.top + r.bottom) / 2), kGrey);
}

TEST_F(PaneStatusBar, ScrollingTextRestartsAtTheRightEdgeAndTimerRunsOnlyWhileAnimated)
{
    CStatusPaneInfo* pane = m_bar.GetPaneInfoAt(1);
    pane->SetTexts("abc", "abc");
    pane->SetFlags(PANE_TEXT | DT_CENTER | PANE_SCROLL_X, &m_bar);
    CClientDC dc(&m_bar);
    CFont font;
    font.CreateFontIndirect(&pane->m_font);
    CFont* old = dc.SelectObject(&font);
    const int extent = dc.GetTextExtent("abc").cx;
    dc.SelectObject(old);
    ASSERT_GT(extent, 0);
    for (int i = 1; i <= extent; ++i) {
        Paint();
        ASSERT_EQ(pane->m_scrollX, i);
    }
    const RECT r = Pane(1);
    const int width = r.right - r.left - 2;
    EXPECT_EQ(m_bar.m_timerId, (UINT_PTR)PANE_STATUS_TIMER);
    Paint();
    EXPECT_EQ(pane->m_scrollX, -width); // re-enters from the right edge
    Paint();
    EXPECT_EQ(pane->m_scrollX, -width + 1);
    // Grabbing pumps messages: the running timer may scroll on after this.
    Grab("Scrolled");

    // Tiled text restarts at 1.
    pane->SetFlags(PANE_TEXT | PANE_TILE | PANE_SCROLL_X, &m_bar);
    pane->m_scrollX = 100000;
    Paint();
    EXPECT_EQ(pane->m_scrollX, 1);
    Grab("Tiled");

    pane->SetFlags(PANE_TEXT, &m_bar);
    Paint();
    EXPECT_EQ(m_bar.m_timerId, 0u);
}

TEST_F(PaneStatusBar, StashRestoreAndIndicatorsReset)
{
    CStatusPaneInfo* pane = m_bar.GetPaneInfoAt(2);
    pane->SetBkColors(kRed, kBlue);
    pane->SetTexts("one", "two");
    m_bar.StashPane(2);
    pane->SetBkColors(kWhite, kWhite);
    m_bar.StashPane(2); // kept: the first copy stays
    pane->SetTexts("three", "four");
    m_bar.RestorePane(2);
    EXPECT_FALSE(m_bar.IsPaneStashed(2));
    EXPECT_EQ(pane->m_bkColor[1], kRed);
    EXPECT_EQ(pane->m_bkColor[0], kBlue);
    EXPECT_EQ(pane->m_paneText[1], CString("one"));
    // Never stashed: nothing changes.
    m_bar.RestorePane(1);
    m_bar.RestorePane(2);
    EXPECT_EQ(pane->m_paneText[1], CString("one"));

    // A stashed progress pane comes back without a control of its own.
    CStatusPaneInfo* progress = m_bar.GetPaneInfoAt(3);
    progress->SetFlags(PANE_PROGRESS, &m_bar);
    const HWND control = progress->m_progress->m_hWnd;
    m_bar.StashPane(3);
    m_bar.RestorePane(3);
    EXPECT_EQ(progress->m_progress, nullptr);
    EXPECT_FALSE(::IsWindow(control));
    Paint();

    // New indicators: default looks, progress controls gone.
    progress->SetFlags(PANE_PROGRESS, &m_bar);
    const HWND again = progress->m_progress->m_hWnd;
    const UINT ids[] = {ID_SEPARATOR, 51225, 51226, 51227};
    m_bar.SetIndicators(ids, 4);
    EXPECT_FALSE(::IsWindow(again));
    for (int i = 0; i < 4; ++i) {
        CStatusPaneInfo* info = m_bar.GetPaneInfoAt(i);
        EXPECT_EQ(info->m_paneFlags, (DWORD)PANE_TEXT);
        EXPECT_EQ(info->m_progress, nullptr);
        EXPECT_EQ(info->m_bkColor[1], ::GetSysColor(COLOR_BTNFACE));
        EXPECT_TRUE(info->m_paneText[1].IsEmpty());
    }
    EXPECT_EQ(m_bar.GetPaneIdAt(2), 51226u);
}

TEST_F(PaneStatusBar, GripMouseAndHitTest)
{
    Paint();
    EXPECT_TRUE(m_bar.m_gripDrawn);
    m_owner.ShowWindow(SW_MAXIMIZE);
    winui::test::PumpAll();
    ASSERT_TRUE(::IsZoomed(m_owner.m_hWnd));
    Paint();
    EXPECT_FALSE(m_bar.m_gripDrawn);
    m_owner.ShowWindow(SW_RESTORE);
    winui::test::PumpAll();
    Paint();
    EXPECT_TRUE(m_bar.m_gripDrawn);

    const RECT r = Pane(2);
    const int x = r.left + 5, y = r.top + 3;
    winui::test::MouseDown(m_bar.m_hWnd, x, y);
    winui::test::MouseUp(m_bar.m_hWnd, x, y);
    winui::test::PumpAll();
    bool down = false, up = false;
    for (const auto& [message, point] : m_owner.mouse) {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
            EXPECT_EQ(GET_X_LPARAM(point), x);
            EXPECT_EQ(GET_Y_LPARAM(point), y);
            (message == WM_LBUTTONDOWN ? down : up) = true;
        }
    }
    EXPECT_TRUE(down && up);
    EXPECT_EQ(m_bar.HitTest(POINT{x, y}), 2);
    EXPECT_EQ(m_bar.HitTest(POINT{-5, -5}), -1);
}

} // namespace
