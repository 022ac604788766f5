// CHtmlDocument::LoadHtml of real pages without a host: the pages named in
// CORVESSA_HTML_PAGES (colon-separated paths; bench/html-load-compare.sh
// sets it), each loaded whole per iteration. A second benchmark repeats only
// the text measuring the load did (one MeasureText per text run), for the
// share of the load spent there.
#include "html/HtmlDocument.h"

#include "platform/winui/UiLayer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> PagePaths()
{
    std::vector<std::string> out;
    const char* list = getenv("CORVESSA_HTML_PAGES");
    std::string s = list ? list : "";
    for (size_t start = 0; start < s.size();) {
        size_t colon = s.find(':', start);
        out.push_back(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return out;
}

std::string ReadPage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

struct Run {
    std::string face;
    int height, bold, italic;
    std::string text;
};

void CollectRuns(CHtmlElement* const* list, int count, std::vector<Run>& out)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (e->m_kind == HTML_ELEMENT_TEXT && e->m_text)
            out.push_back(Run{e->m_faceName, e->m_fontHeight, e->m_bold, e->m_italic, e->m_text});
        CollectRuns(e->m_children, e->m_childCount, out);
    }
}

void BM_LoadHtml(benchmark::State& state, std::string path)
{
    StartQt();
    const std::string page = ReadPage(path);
    int items = 0;
    for (auto _ : state) {
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "http://localhost/page.html");
        document.GetStatistics(&items, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = items;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)page.size());
}

void BM_MeasureText(benchmark::State& state, std::string path)
{
    StartQt();
    const std::string page = ReadPage(path);
    std::vector<Run> runs;
    {
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "http://localhost/page.html");
        CollectRuns(document.GetElements(), document.GetElementCount(), runs);
    }
    for (auto _ : state)
        for (const Run& r : runs) {
            SIZE size = CHtmlDocument::MeasureText(r.face.c_str(), r.height, r.bold, r.italic, r.text.c_str(), -1);
            benchmark::DoNotOptimize(size);
        }
    state.counters["runs"] = (double)runs.size();
}

const bool registered = [] {
    for (const std::string& path : PagePaths()) {
        std::string name = path.substr(path.rfind('/') + 1);
        benchmark::RegisterBenchmark(("LoadHtml/" + name).c_str(), BM_LoadHtml, path)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MeasureText/" + name).c_str(), BM_MeasureText, path)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
