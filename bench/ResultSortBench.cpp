// Sorting a million-record result list by each column of the result pages,
// with the pages' comparator (folders first, the column, then the names).
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "wizard/FileResultPage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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
        list.m_compare = CFileResultPage::ResultListCompare;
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

void BM_SortMillionByColumn(benchmark::State& state)
{
    Fixture& f = Shared();
    int column = CFileResultPage::ResultColumnToRecordColumn((int)state.range(0));
    int direction = 1;
    for (auto _ : state) {
        f.list.Sort(column, direction, &f.doc);
        benchmark::DoNotOptimize(f.list.GetAt(0));
        direction = direction == 1 ? 2 : 1; // both ways, from the other order each time
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

// Columns: 0 name, 1 size, 2 type, 3 modified, 4 folder, 5 state.
BENCHMARK(BM_SortMillionByColumn)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(4);
