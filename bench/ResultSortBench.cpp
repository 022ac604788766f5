// Sorting a million-record result list by each column of the result pages,
// with the pages' comparator (folders first, the column, then the names).
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "wizard/FileResultPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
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

// For comparison: the same orders from keys taken once per record (group,
// the column as a number, the name), sorted in a compact array, so that a
// comparison seldom reaches the records. Ties on the key fall back to the
// comparator.
struct KeyedRow {
    unsigned char group; // 0 ".", 1 "..", 2 folder, 3 file
    ULONGLONG key;
    ULONGLONG name[2];
    int index;
};

// Four characters from *p as 16-bit sort values (single bytes shifted up),
// case folded; p moves past them.
ULONGLONG NamePrefixKey(const unsigned char*& p)
{
    ULONGLONG key = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned v = 0;
        if (*p) {
            if (((*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC)) && p[1]) {
                v = (unsigned)(p[0] << 8 | p[1]);
                if (v >= 0x8260 && v <= 0x8279)
                    v += 0x21; // full-width capitals
                p += 2;
            } else {
                v = (unsigned)((*p >= 'A' && *p <= 'Z') ? *p + 0x20 : *p) << 8;
                ++p;
            }
        }
        key = key << 16 | v;
    }
    return key;
}

ULONGLONG NamePrefixKey(const char* name)
{
    const unsigned char* p = (const unsigned char*)(name ? name : "");
    return NamePrefixKey(p);
}

void BM_KeyedSortForComparison(benchmark::State& state)
{
    Fixture& f = Shared();
    int column = CFileResultPage::ResultColumnToRecordColumn((int)state.range(0));
    CRecordSortKey sortKey;
    sortKey.column = column;
    sortKey.fsCode = f.volume ? f.volume->m_fsCode : 0;
    sortKey.hasDocument = true;
    std::vector<KeyedRow> rows((size_t)kRecords);
    std::vector<const CFileRecord*> records((size_t)kRecords);
    f.list.ClearSortedView();
    for (int i = 0; i < kRecords; ++i)
        records[(size_t)i] = f.list.GetAt(i);
    int direction = 1;
    for (auto _ : state) {
        sortKey.direction = direction;
        for (int i = 0; i < kRecords; ++i) {
            const CFileRecord& r = *records[(size_t)i];
            KeyedRow& k = rows[(size_t)i];
            k.index = i;
            k.group = !r.IsDirectory() ? 3 : (r.m_name && !strcmp(r.m_name, ".") ? 0 : (r.m_name && !strcmp(r.m_name, "..") ? 1 : 2));
            switch (column) {
            case RECORD_COLUMN_SIZE: k.key = r.m_size; break;
            case RECORD_COLUMN_MODIFIED:
                k.key = (ULONGLONG)r.m_modified.dwHighDateTime << 32 | r.m_modified.dwLowDateTime;
                break;
            case RECORD_COLUMN_PARENT: k.key = r.m_parentLocation; break;
            case RECORD_COLUMN_STATE: k.key = (ULONGLONG)(LONGLONG)f.doc.GetStateTextId(&r) ^ (1ull << 63); break;
            case RECORD_COLUMN_EXTENSION: {
                CString e;
                GetFileRecordExtension(&r, e);
                k.key = NamePrefixKey(e);
                break;
            }
            default: k.key = 0; break;
            }
            const unsigned char* p = (const unsigned char*)(r.m_name ? r.m_name : "");
            k.name[0] = NamePrefixKey(p);
            k.name[1] = NamePrefixKey(p);
        }
        std::sort(rows.begin(), rows.end(), [&](const KeyedRow& a, const KeyedRow& b) {
            if (a.group != b.group)
                return a.group < b.group;
            if (a.key != b.key)
                return direction == 2 ? a.key > b.key : a.key < b.key;
            for (int w = 0; w < 2; ++w)
                if (a.name[w] != b.name[w])
                    return direction == 2 ? a.name[w] > b.name[w] : a.name[w] < b.name[w];
            return CFileResultPage::ResultListCompare(*records[(size_t)a.index], *records[(size_t)b.index],
                                                      sortKey) < 0;
        });
        benchmark::DoNotOptimize(rows.data());
        direction = direction == 1 ? 2 : 1;
    }
    // The last order against the list's own sort: rows that differ and do not compare equal.
    int last = direction == 1 ? 2 : 1;
    sortKey.direction = last;
    f.list.Sort(column, last, &f.doc);
    long mismatches = 0;
    for (int i = 0; i < kRecords; ++i) {
        const CFileRecord* mine = records[(size_t)rows[(size_t)i].index];
        const CFileRecord* theirs = f.list.GetAt(i);
        if (mine != theirs && CFileResultPage::ResultListCompare(*mine, *theirs, sortKey) != 0)
            ++mismatches;
    }
    f.list.ClearSortedView();
    state.counters["mismatches"] = (double)mismatches;
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

// Columns: 0 name, 1 size, 2 type, 3 modified, 4 folder, 5 state.
BENCHMARK(BM_SortMillionByColumn)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_KeyedSortForComparison)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(4);
