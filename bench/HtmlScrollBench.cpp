// The page in CORVESSA_HTML_PAGE (bench/html-scroll-compare.sh gives it
// genindex-all.html) in an 800 x 600 render window: one wheel notch (the
// scroll and the back-buffer paint it asks for) and one resize relayout
// (between 800 and 760 pixels wide; it paints once too), with the paint
// alone beside them.
#include "html/HtmlRenderer.h"

#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

CHtmlRenderer* g_renderer = nullptr;

LRESULT CALLBACK RenderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_renderer) {
        const LRESULT r = g_renderer->HandleMessage(hwnd, message, wParam, lParam);
        if (r != 0)
            return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

std::string Page()
{
    const char* path = getenv("CORVESSA_HTML_PAGE");
    std::ifstream in(path ? path : "", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One render window showing the page, made once for both measurements.
struct Host {
    HWND owner = nullptr;
    HWND render = nullptr;
    std::unique_ptr<CHtmlRenderer> renderer;
    std::string page;

    Host()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        winui::test::EnsureApplication();
        WNDCLASS wc{};
        wc.lpfnWndProc = RenderProc;
        wc.lpszClassName = "HtmlScrollBench";
        RegisterClass(&wc);
        owner = CreateWindowEx(0, "HtmlScrollBench", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 840, 640,
                               nullptr, nullptr, nullptr, nullptr);
        render = CreateWindowEx(0, "HtmlScrollBench", "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, owner, nullptr,
                                nullptr, nullptr);
        renderer = std::make_unique<CHtmlRenderer>(render, nullptr, nullptr, nullptr, nullptr);
        g_renderer = renderer.get();
        page = Page();
        renderer->LoadHtmlText(page.c_str(), "");
        winui::test::PumpAll();
    }
};

Host& TheHost()
{
    static Host* host = new Host;
    return *host;
}

void BM_WheelNotchAndPaint(benchmark::State& state)
{
    Host& h = TheHost();
    short delta = -120; // towards the user: down the page
    int lastPos = -1;
    for (auto _ : state) {
        SendMessage(h.render, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)delta), 0);
        UpdateWindow(h.render);
        const CHtmlScrollState* s = h.renderer->GetScrollState(h.render);
        const int pos = s ? s->m_vPos : 0;
        if (pos == lastPos)
            delta = (short)-delta; // at an end: turn round
        lastPos = pos;
    }
    const CHtmlScrollState* s = h.renderer->GetScrollState(h.render);
    state.counters["contentHeight"] = s ? s->m_contentHeight : 0;
    state.counters["bytes"] = (double)h.page.size();
}
BENCHMARK(BM_WheelNotchAndPaint)->Unit(benchmark::kMillisecond);

// The back-buffer paint alone, as a part of the notch.
void BM_PaintOnly(benchmark::State& state)
{
    Host& h = TheHost();
    for (auto _ : state) {
        InvalidateRect(h.render, nullptr, FALSE);
        UpdateWindow(h.render);
    }
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

void BM_ResizeRelayout(benchmark::State& state)
{
    Host& h = TheHost();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        SetWindowPos(h.render, nullptr, 0, 0, narrow ? 760 : 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    }
    const CHtmlScrollState* s = h.renderer->GetScrollState(h.render);
    state.counters["contentHeight"] = s ? s->m_contentHeight : 0;
}
BENCHMARK(BM_ResizeRelayout)->Unit(benchmark::kMillisecond);

} // namespace
