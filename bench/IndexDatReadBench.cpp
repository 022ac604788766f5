// The cache index reader over a generated index file held in memory
// (INDEXDAT_FILE; bench/indexdat-compare.sh makes it): entries per second.
#include "history/IndexDatReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<BYTE> LoadFile()
{
    std::vector<BYTE> data;
    const char* path = getenv("INDEXDAT_FILE");
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return data;
    fseek(f, 0, SEEK_END);
    data.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(data.data(), 1, data.size(), f) != data.size())
        data.clear();
    fclose(f);
    return data;
}

void BM_ReadIndexDat(benchmark::State& state)
{
    static std::vector<BYTE> file = LoadFile();
    if (file.empty()) {
        state.SkipWithError("INDEXDAT_FILE not readable");
        return;
    }
    size_t entries = 0;
    for (auto _ : state) {
        CIndexDatMemory bytes(file.data(), file.size());
        std::vector<UrlCacheEntry> out;
        ReadIndexDatEntries(bytes, nullptr, file.size(), out);
        entries += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)entries);
}
BENCHMARK(BM_ReadIndexDat)->Unit(benchmark::kMillisecond);
}
