// The history list's steps over the entries of a generated index file
// (INDEXDAT_FILE; bench/indexdat-compare.sh makes one of 100,000 records):
// the filters, a sort by host and the grouping by host.
#include "history/HistoryListCtrl.h"
#include "history/IndexDatReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class BenchViewer : public IHistoryListOwner {
public:
    HistoryViewOptions& GetHistoryOptions() override { return options; }
    CCorvessaDoc* GetHistoryDocument() override { return nullptr; }
    bool IsBrowserPaneVisible() override { return false; }
    void ShowCachedFile(const CFileRecord&) override {}
    void ShowUrlText(const char*) override {}
    void SetTitleFromRecord(const CFileRecord*) override {}
    void ShowRecordInFileHex(const CFileRecord*, ULONGLONG) override {}
    int FindCachedFile(const UrlCacheEntry&, CFileRecord*) override { return CACHED_FILE_MISSING; }
    HistoryViewOptions options;
};

const std::vector<UrlCacheEntry>& Entries()
{
    static std::vector<UrlCacheEntry> entries = [] {
        std::vector<UrlCacheEntry> out;
        const char* path = getenv("INDEXDAT_FILE");
        FILE* f = path ? fopen(path, "rb") : nullptr;
        if (!f)
            return out;
        std::vector<BYTE> data;
        fseek(f, 0, SEEK_END);
        data.resize((size_t)ftell(f));
        fseek(f, 0, SEEK_SET);
        if (fread(data.data(), 1, data.size(), f) == data.size()) {
            CIndexDatMemory bytes(data.data(), data.size());
            ReadIndexDatEntries(bytes, nullptr, data.size(), out);
        }
        // The generated hosts share one domain: give them 997 domains.
        for (size_t i = 0; i < out.size(); ++i) {
            const size_t at = out[i].m_url.find(".e.com/");
            if (at != std::string::npos)
                out[i].m_url.replace(at, 7, ".e" + std::to_string(i % 997) + ".com/");
        }
        fclose(f);
        return out;
    }();
    return entries;
}

bool Ready(benchmark::State& state)
{
    if (Entries().empty()) {
        state.SkipWithError("INDEXDAT_FILE not readable");
        return false;
    }
    return true;
}

void BM_HistoryApplyFilters(benchmark::State& state)
{
    if (!Ready(state))
        return;
    BenchViewer viewer;
    viewer.options.m_excludePatterns = "*.gif;*ads*";
    CHistoryListCtrl list(viewer);
    list.AllEntries() = Entries();
    for (auto _ : state)
        list.ApplyFilters();
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Entries().size());
}
BENCHMARK(BM_HistoryApplyFilters)->Unit(benchmark::kMillisecond);

void BM_HistorySortByHost(benchmark::State& state)
{
    if (!Ready(state))
        return;
    BenchViewer viewer;
    CHistoryListCtrl list(viewer);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<UrlCacheEntry> entries = Entries();
        state.ResumeTiming();
        list.SortEntries(entries, HISTORY_COLUMN_HOST, 1);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Entries().size());
}
BENCHMARK(BM_HistorySortByHost)->Unit(benchmark::kMillisecond);

void BM_HistoryRegroupByHost(benchmark::State& state)
{
    if (!Ready(state))
        return;
    BenchViewer viewer;
    CHistoryListCtrl list(viewer);
    list.AllEntries() = Entries();
    list.ApplyFilters();
    list.SetGroupMode(HISTORY_GROUP_HOST);
    for (auto _ : state)
        list.Regroup();
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Entries().size());
    state.counters["groups"] = (double)list.Groups().size();
}
BENCHMARK(BM_HistoryRegroupByHost)->Unit(benchmark::kMillisecond);

} // namespace
