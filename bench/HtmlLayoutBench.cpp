// CHtmlDocument::Layout at 800 pixels of the page in CORVESSA_HTML_PAGE
// (bench/html-layout-compare.sh makes the 1 MB page), and parse + layout +
// painting of its first screen; a page of five nested tables with the cell
// layouts per cell as a counter; a table of width 99999999; painting one
// screen of a table whose border is 99999999.
#include "html/HtmlDocument.h"

#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

void StartQt()
{
    static bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        winui::StartUi(argc, argv);
        return true;
    }();
    (void)started;
}

std::string Page()
{
    const char* path = getenv("CORVESSA_HTML_PAGE");
    std::ifstream in(path ? path : "", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountBoxes(CHtmlElement* const* list, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += (list[i]->m_kind == HTML_ELEMENT_BOX) + CountBoxes(list[i]->m_children, list[i]->m_childCount);
    return n;
}

void BM_Layout800(benchmark::State& state)
{
    StartQt();
    const std::string page = Page();
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
    RECT rect{};
    for (auto _ : state) {
        rect = RECT{0, 0, 800, 600};
        document.Layout(&rect);
        benchmark::DoNotOptimize(rect);
    }
    state.counters["height"] = rect.bottom;
    state.counters["bytes"] = (double)page.size();
}
BENCHMARK(BM_Layout800)->Unit(benchmark::kMillisecond);

void BM_ParseLayoutFirstScreen(benchmark::State& state)
{
    StartQt();
    const std::string page = Page();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 600);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (auto _ : state) {
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
        RECT rect{0, 0, 800, 600};
        document.Layout(&rect);
        RECT client{0, 0, 800, 600};
        document.Paint(dc, &client, 0, 0);
        GdiFlush();
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
BENCHMARK(BM_ParseLayoutFirstScreen)->Unit(benchmark::kMillisecond);

void BM_FiveNestedTables(benchmark::State& state)
{
    StartQt();
    std::string page = "deepest words in the middle";
    for (int level = 0; level < 5; ++level)
        page = "<table border=1><tr><td>left " + std::to_string(level) + "</td><td>" + page +
               "</td></tr><tr><td colspan=2>below</td></tr></table>";
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
    const int cells = CountBoxes(document.GetElements(), document.GetElementCount());
    long long layouts = 0;
    for (auto _ : state) {
        document.m_cellLayouts = 0;
        RECT rect{0, 0, 800, 600};
        document.Layout(&rect);
        layouts = document.m_cellLayouts;
    }
    state.counters["cells"] = cells;
    state.counters["layouts_per_cell"] = (double)layouts / cells;
}
BENCHMARK(BM_FiveNestedTables)->Unit(benchmark::kMicrosecond);

void BM_HugeWidthTable(benchmark::State& state)
{
    StartQt();
    const std::string page = "<table width=99999999 height=99999999 border=1><tr><td>a</td><td width=99999999>b</td>"
                             "</tr><tr><td colspan=2>c</td></tr></table>";
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
    RECT rect{};
    for (auto _ : state) {
        rect = RECT{0, 0, 800, 600};
        document.Layout(&rect);
    }
    state.counters["width"] = rect.right;
}
BENCHMARK(BM_HugeWidthTable)->Unit(benchmark::kMicrosecond);

void BM_HugeBorderScreen(benchmark::State& state)
{
    StartQt();
    const std::string page = "<table border=\"99999999\"><tr><td>x</td></tr></table>";
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 600);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
    RECT rect{0, 0, 800, 600};
    document.Layout(&rect);
    for (auto _ : state) {
        document.m_frameLinesPainted = 0;
        RECT client{0, 0, 800, 600};
        document.Paint(dc, &client, 0, 0);
        GdiFlush();
    }
    state.counters["frame_lines"] = (double)document.m_frameLinesPainted;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
BENCHMARK(BM_HugeBorderScreen)->Unit(benchmark::kMillisecond);

} // namespace
