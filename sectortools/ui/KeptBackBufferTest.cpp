// The kept back buffer on a window's retained surface: a paint is told the
// buffer is kept only while nothing but its own paints changed the surface,
// and what it leaves there is what the window shows.
#include "sectortools/ui/KeptBackBuffer.h"

#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const COLORREF kBlank = RGB(255, 255, 255);
const COLORREF kMark = RGB(200, 0, 0);

// Paints through the buffer: a blank client when the buffer is not kept, then
// one more column of marks, so a kept paint shows every column since.
class CKeptPaintWnd : public CWnd {
public:
    CKeptBackBuffer buffer;
    std::vector<bool> kept;
    int marks = 0;
    bool eraseDraws = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ERASEBKGND) {
            if (eraseDraws) {
                RECT r{0, 0, 4, 4};
                ::FillRect((HDC)wParam, &r, (HBRUSH)::GetStockObject(BLACK_BRUSH));
            }
            return TRUE;
        }
        if (message != WM_PAINT)
            return CWnd::WindowProc(message, wParam, lParam);
        PAINTSTRUCT ps;
        CDC dc;
        dc.Attach(::BeginPaint(m_hWnd, &ps));
        CRect client;
        GetClientRect(&client);
        buffer.PaintThrough(dc, client, [&](CDC& memory, bool k) {
            kept.push_back(k);
            if (!k) {
                memory.FillSolidRect(client, kBlank);
                marks = 0;
            }
            memory.FillSolidRect(marks++, 0, 1, client.Height(), kMark);
        });
        dc.Detach();
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
};

// The columns of marks the window shows (0 where it shows anything else
// than marks then blanks).
int ShownMarks(CWnd& window)
{
    CClientDC dc(&window);
    CRect client;
    window.GetClientRect(&client);
    int n = 0;
    while (n < client.Width() && dc.GetPixel(n, client.Height() - 1) == kMark)
        ++n;
    for (int x = n; x < client.Width(); ++x)
        if (dc.GetPixel(x, client.Height() - 1) != kBlank)
            return 0;
    return n;
}

class KeptBackBuffer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        if (window.m_hWnd)
            window.DestroyWindow();
        FinishWindowTest();
    }
    CKeptPaintWnd window;
};

TEST_F(KeptBackBuffer, KeptUntilSomethingElseChangesTheSurface)
{
    LPCSTR cls = AfxRegisterWndClass(0, nullptr, (HBRUSH)(COLOR_WINDOW + 1));
    ASSERT_TRUE(window.CreateEx(0, cls, "kept", WS_OVERLAPPED, CRect(0, 0, 120, 60), nullptr, 0));
    ::ShowWindow(window.m_hWnd, SW_SHOWNA);
    winui::test::PumpAll();
    auto repaint = [&] {
        window.Invalidate();
        ::UpdateWindow(window.m_hWnd);
    };
    repaint();
    const struct {
        const char* name;
        std::function<void()> between;
        bool kept;
    } steps[] = {
        {"an erase that does not draw", [] {}, true},
        {"pixels read through a window DC",
         [&] {
             CClientDC dc(&window);
             dc.GetPixel(1, 1);
         },
         true},
        {"a window DC drawing",
         [&] {
             CClientDC dc(&window);
             dc.FillSolidRect(0, 0, 8, 8, RGB(0, 0, 255));
         },
         false},
        {"a window DC's text",
         [&] {
             CClientDC dc(&window);
             dc.TextOut(0, 0, "1234");
         },
         false},
        {"a resize", [&] { window.SetWindowPos(nullptr, 0, 0, 140, 70, SWP_NOZORDER | SWP_NOMOVE); }, false},
        {"a scroll", [&] { ::ScrollWindow(window.m_hWnd, 3, 0, nullptr, nullptr); }, false},
        {"an erase that draws", [&] { window.eraseDraws = true; }, false},
        {"nothing again", [&] { window.eraseDraws = false; }, true},
    };
    for (const auto& step : steps) {
        // The first paint after the step is told (a resize or a scroll may
        // bring its own paint before the one asked for here).
        const size_t paints = window.kept.size();
        step.between();
        winui::test::PumpAll();
        repaint();
        ASSERT_GT(window.kept.size(), paints) << step.name;
        EXPECT_EQ(window.kept[paints], step.kept) << step.name;
        // A kept paint added its column to the ones shown before.
        EXPECT_EQ(ShownMarks(window), window.marks) << step.name;
    }
}

} // namespace
