// The HTML recogniser measuring found pages as the lost-data scan asks it
// (measure flag and a name buffer): 1 GiB of the system's HTML pages laid
// one after another, each starting on a cluster, on a volume in memory,
// measured page by page. The pages come from the files named in
// CORVESSA_HTML_LIST (one path a line; bench/text-archive-compare.sh makes
// it), cycled until 1 GiB is measured; MB/s counts the bytes measured.
#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/HtmFileType.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
const size_t kCluster = 4096;
const size_t kPoolBytes = 64u << 20;
const unsigned long long kTotal = 1ull << 30;

struct Pool {
    std::vector<std::string> pages;
};

Pool LoadPages()
{
    Pool pool;
    const char* list = getenv("CORVESSA_HTML_LIST");
    std::ifstream in(list ? list : "");
    size_t bytes = 0;
    for (std::string path; std::getline(in, path) && bytes < kPoolBytes;) {
        std::ifstream f(path, std::ios::binary);
        std::string page((std::istreambuf_iterator<char>(f)), {});
        if (page.empty() || page.size() > 900000)
            continue;
        bytes += (page.size() + kCluster - 1) / kCluster * kCluster;
        pool.pages.push_back(std::move(page));
    }
    return pool;
}

void BM_MeasureHtmlPages(benchmark::State& state)
{
    Pool pool = LoadPages();
    if (pool.pages.empty()) {
        state.SkipWithError("no pages: set CORVESSA_HTML_LIST");
        return;
    }
    std::vector<ULONGLONG> starts;
    ULONGLONG at = 0;
    for (const std::string& page : pool.pages) {
        starts.push_back(at / 512);
        at += (page.size() + kCluster - 1) / kCluster * kCluster;
    }
    TestEngine engine;
    CMemoryVolume volume(&engine, at / 512 + 8);
    std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
    for (size_t i = 0; i < pool.pages.size(); ++i)
        memcpy(&volume.m_data[starts[i] * 512], pool.pages[i].data(), pool.pages[i].size());
    volume.m_fsCode = FS_NONE;
    volume.m_sectorsPerCluster = kCluster / 512;
    volume.m_clusterSize = kCluster;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CHtmFileType html;
    char name[FILETYPE_NAME_BYTES];
    unsigned long long measured = 0;
    for (auto _ : state) {
        measured = 0;
        for (size_t i = 0; measured < kTotal; i = (i + 1) % pool.pages.size()) {
            DWORD size = 0;
            name[0] = 0;
            html.Match(&doc, nullptr, (DWORD)starts[i], 0, volume.SectorData(starts[i]), &size, 1, name);
            measured += size ? size : pool.pages[i].size();
            benchmark::DoNotOptimize(name[0]);
        }
    }
    state.SetBytesProcessed((int64_t)(measured * state.iterations()));
    doc.m_volume = nullptr;
}
}

BENCHMARK(BM_MeasureHtmlPages)->Unit(benchmark::kMillisecond)->Iterations(1);
