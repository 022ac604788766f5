// The file-type detection of the lost-data scan per free cluster: 1 GiB of
// 4 KiB clusters of random, all-zero and text data that no type accepts,
// asked with the measure flag and a name buffer as the scan asks. The
// clusters come from a 64 MiB pool of the kind, cycled; the detection reads
// only the first sector in hand. bench/filetype-compare.sh sets the figures
// beside a 4 KiB read of the same amount from the page cache.
#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t kCluster = 4096;
const size_t kPoolClusters = 16384;       // 64 MiB
const size_t kClusters = (1u << 30) / kCluster; // 1 GiB

std::vector<BYTE> MakePool(int kind)
{
    std::vector<BYTE> pool(kCluster * kPoolClusters, 0);
    if (kind == 0) {
        unsigned long long x = 0x9E3779B97F4A7C15ull;
        for (BYTE& b : pool) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = (BYTE)(x >> 24);
        }
    } else if (kind == 2) {
        static const char kText[] =
            "The licenses for most software and other practical works are designed to take away your freedom "
            "to share and change the works. By contrast, the General Public License is intended to guarantee "
            "your freedom to share and change all versions of a program.\r\n";
        size_t n = sizeof kText - 1;
        for (size_t i = 0; i < pool.size(); ++i)
            pool[i] = (BYTE)kText[(i * 7 + i / kCluster) % n];
    }
    return pool;
}

void BM_DetectFileType(benchmark::State& state)
{
    const int kind = (int)state.range(0);
    static const char* kNames[] = {"random", "zero", "text"};
    std::vector<BYTE> pool = MakePool(kind);
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.SetCustomFormats(&formats);
    doc.SetFileTypeRegistry(&registry);
    char name[FILETYPE_NAME_BYTES];
    long long matches = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kClusters; ++i) {
            DWORD size = 0;
            const BYTE* header = pool.data() + (i % kPoolClusters) * kCluster;
            int type = registry.DetectFileType(&doc, nullptr, (DWORD)(i * 8), 0, header, &size, 1, name);
            matches += type >= 0;
            benchmark::DoNotOptimize(type);
        }
    }
    state.SetLabel(kNames[kind]);
    state.counters["clusters"] = benchmark::Counter((double)kClusters, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_cluster"] = benchmark::Counter(
        (double)kClusters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
    state.counters["matches"] = (double)matches;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kClusters * kCluster));
    doc.SetFileTypeRegistry(nullptr);
    doc.SetCustomFormats(nullptr);
}
BENCHMARK(BM_DetectFileType)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
