// Sorting a million-record result list by each column of the result pages:
// the pages' order (folders first, the column, then the names) and the list's
// own order, each through the comparison alone (a comparator the list does
// not know, as the pages install today) and through the list's keyed sort.
// The keyed runs count the records placed differently from the comparison.
// Beside them the recovered-file list view of the advanced window fills and
// sorts the same list by each of its columns (offscreen, one paint each).
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FrameWnd.h"
#include "platform/winui/test/TestHooks.h"
#include "wizard/CorvessaView.h"
#include "wizard/FileResultPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kRecords = 1000000;

struct Fixture {
    CCorvessaDoc doc;
    CDiskVolume* volume = nullptr;
    CFileRecordList list;

    Fixture()
    {
        doc.OnNewDocument();
        volume = doc.CreateDiskVolume();
        if (volume)
            volume->m_fsCode = FS_FAT32;
        doc.m_volume = volume;
        const char* extensions[] = {".txt", ".JPG", ".doc", ".xls", ".pdf", ".zip", ".mp3", ".html", "", ".c"};
        CFileRecord r;
        char name[48];
        unsigned seed = 12345;
        for (int i = 0; i < kRecords; ++i) {
            seed = seed * 1103515245u + 12345u;
            bool folder = seed % 10 == 0;
            snprintf(name, sizeof name, "%c%07u%s", "aBcDeFgH"[seed % 8], (seed >> 8) % 10000000u,
                     folder ? "" : extensions[(seed >> 4) % 10]);
            r.SetName(name);
            r.m_attributes = folder ? RECORD_ATTR_FOLDER : 0;
            r.m_size = folder ? 0 : (seed >> 3) % 5000000u;
            ULONGLONG t = 130000000000000000ull + (ULONGLONG)(seed % 100000000u) * 10000000ull;
            r.m_modified.dwLowDateTime = (DWORD)t;
            r.m_modified.dwHighDateTime = (DWORD)(t >> 32);
            r.m_parentLocation = (seed >> 12) % 5000u;
            r.m_status = (seed >> 6) % 3 == 0 ? RECORD_STATUS_DELETED : RECORD_STATUS_NORMAL;
            list.Add(r);
        }
    }
    ~Fixture()
    {
        doc.m_volume = nullptr;
        doc.DeleteDiskVolume(volume);
    }
};

Fixture& Shared()
{
    static auto* fixture = new Fixture();
    return *fixture;
}

// The list's own order behind a comparator the list does not know: sorted
// through the comparison alone.
int CompareFileRecordsUnkeyed(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    return CompareFileRecords(a, b, key);
}

int CompareFileRecordsThenNamesUnkeyed(const CFileRecord& a, const CFileRecord& b, const CRecordSortKey& key)
{
    return CompareFileRecordsThenNames(a, b, key);
}

// Records in a different place after sorting with keyed and with reference.
long CountDifferences(Fixture& f, int column, int direction, FileRecordCompare keyed, FileRecordCompare reference)
{
    f.list.m_compare = keyed;
    f.list.Sort(column, direction, &f.doc);
    std::vector<const CFileRecord*> order((size_t)kRecords);
    for (int i = 0; i < kRecords; ++i)
        order[(size_t)i] = f.list.GetAt(i);
    f.list.m_compare = reference;
    f.list.Sort(column, direction, &f.doc);
    long differences = 0;
    for (int i = 0; i < kRecords; ++i)
        differences += order[(size_t)i] != f.list.GetAt(i);
    f.list.ClearSortedView();
    return differences;
}

void SortMillion(benchmark::State& state, FileRecordCompare compare, FileRecordCompare reference)
{
    Fixture& f = Shared();
    int column = CFileResultPage::ResultColumnToRecordColumn((int)state.range(0));
    f.list.m_compare = compare;
    int direction = 1;
    for (auto _ : state) {
        f.list.Sort(column, direction, &f.doc);
        benchmark::DoNotOptimize(f.list.GetAt(0));
        direction = direction == 1 ? 2 : 1; // both ways, from the other order each time
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    if (reference)
        state.counters["differences"] =
            (double)(CountDifferences(f, column, 1, compare, reference) + CountDifferences(f, column, 2, compare, reference));
    f.list.ClearSortedView();
}

void BM_PageOrderByComparison(benchmark::State& state)
{
    SortMillion(state, CompareFileRecordsThenNamesUnkeyed, nullptr);
}

void BM_PageOrderKeyed(benchmark::State& state)
{
    SortMillion(state, CompareFileRecordsThenNames, CompareFileRecordsThenNamesUnkeyed);
}

void BM_ListOrderByComparison(benchmark::State& state)
{
    SortMillion(state, CompareFileRecordsUnkeyed, nullptr);
}

void BM_ListOrderKeyed(benchmark::State& state)
{
    SortMillion(state, CompareFileRecords, CompareFileRecordsUnkeyed);
}

// The list view in an offscreen frame over the shared list.
struct ViewHost {
    CResultDocument document;
    CFrameWnd frame;
    CCorvessaView* view = nullptr;
    explicit ViewHost(CCorvessaDoc& doc) : document(&doc)
    {
        winui::test::EnsureApplication();
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CCorvessaView);
        context.m_pCurrentDoc = &document;
        if (frame.Create(nullptr, "bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 600), nullptr, 0, 0, &context))
            view = dynamic_cast<CCorvessaView*>(frame.GetActiveView());
        frame.InitialUpdateFrame(&document, TRUE);
    }
};

void BM_ViewFillAndSort(benchmark::State& state)
{
    Fixture& f = Shared();
    f.doc.SetCurrentList(&f.list, 0);
    static ViewHost* host = new ViewHost(f.doc);
    if (!host->view) {
        state.SkipWithError("no view");
        return;
    }
    const int column = (int)state.range(0);
    for (auto _ : state) {
        // Both ways, from the other order each time, and the visible rows painted.
        CCorvessaView::SortDirection() = CCorvessaView::SortDirection() == 1 ? 2 : 1;
        host->view->Fill(column);
        host->view->UpdateWindow();
        benchmark::DoNotOptimize(host->view->GetListItem(0));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    f.list.ClearSortedView();
}

} // namespace

// The view's record columns 0 to 9 (0 name, 2 state, 4 size, 6 modified, 8 extension, 9 folder).
BENCHMARK(BM_ViewFillAndSort)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(4);

// Columns: 0 name, 1 size, 2 type, 3 modified, 4 folder, 5 state.
BENCHMARK(BM_PageOrderByComparison)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageOrderKeyed)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ListOrderByComparison)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ListOrderKeyed)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(4);
