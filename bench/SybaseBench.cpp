// Sybase: dbprobe's page scan over a 2 GiB flat image whose first 500 MB
// are a built database (made by the project's page builder; against cat
// reading the same image, in the same run); and the page-chain builder over
// 1,000,000 page entries collected in shuffled order (time and peak memory).
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/scan/DbPageChainBuilder.h"
#include "database/sybase/test/SybaseDatabaseImage.h"
#include "database/test/DbTestBench.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The time covers the shell's start, all of the output and the command's exit. Only the output is
// returned, so failure has to be read from the text.
std::string RunTimed(const std::string& command, double* seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    return out;
}

void BM_SybaseScanImage(benchmark::State& state)
{
    // MiB to bytes, so the argument 2048 asks for a 2 GiB image.
    const unsigned long long size = (unsigned long long)state.range(0) << 20;
    TempDir dir;
    std::string image = dir.File("disk.img");
    {
        sybpage::DatabaseOptions options;
        options.version = 3;
        options.base = 1536;
        // About 500 MB of CUSTOMERS pages (2 KB pages of some 27 rows).
        options.customerRows = 5500000;
        sybpage::SybaseDatabase db(options);
        sybpage::Bytes file = db.Image();
        // Leaving this block closes the file and frees the built database, so neither unwritten
        // data nor that memory is carried into the timed runs.
        std::ofstream out(image, std::ios::binary);
        out.write((const char*)file.data(), (std::streamsize)file.size());
        std::mt19937_64 rng(7);
        std::vector<char> chunk(1 << 20);
        // Random bytes follow the database in 1 MiB chunks until the size is reached, so the last
        // chunk may run past it. The scan has to pass over them as well.
        for (unsigned long long written = file.size(); written < size; written += chunk.size()) {
            for (char& c : chunk)
                c = (char)rng();
            out.write(chunk.data(), (std::streamsize)chunk.size());
        }
        state.counters["db_MB"] = (double)file.size() / (1 << 20);
    }
    std::string dbprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    double ours = 0, cat = 0;
    for (auto _ : state) {
        double t = 0;
        RunTimed("cat " + image + " > /dev/null", &t);
        cat += t;
        std::string out = RunTimed(dbprobe + " scan " + image + " 3 2>/dev/null", &t);
        ours += t;
        // Two things must show in the output: the result line and a line ending in the CUSTOMERS
        // name, so a scan that ends well but misses the table also counts as failed.
        if (out.find("result\t1") == std::string::npos || out.find("\tCUSTOMERS\n") == std::string::npos) {
            // Keeps the last 400 characters at most, so that the error message stays short.
            std::string tail = out.size() > 400 ? out.substr(out.size() - 400) : out;
            state.SkipWithError(("scan failed: " + tail).c_str());
            return;
        }
    }
    double mb = (double)state.iterations() * (double)size / (1 << 20);
    state.counters["MB/s"] = mb / ours;
    state.counters["cat_MB/s"] = mb / cat;
    state.counters["ratio"] = cat / ours;
}
BENCHMARK(BM_SybaseScanImage)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(2);

// 1,000,000 entries of 100 objects, each a chain of pages met in shuffled order.
void BM_PageChainBuilder(benchmark::State& state)
{
    const int total = (int)state.range(0), objects = 100;
    testdb::DbBench bench(64);
    // 2,048-byte pages on 512-byte sectors make 4 sectors a page, which is the step used for the
    // page positions below.
    SetDbPageSize(2048, 512);
    std::vector<int> order((size_t)total);
    std::iota(order.begin(), order.end(), 0);
    // Shuffled once with a fixed seed, so each iteration and each run meets the pages in the same
    // order.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    ULONGLONG placed = 0;
    for (auto _ : state) {
        // Filling the array and clearing the lists is preparation; only the builder's work is
        // timed.
        state.PauseTiming();
        CDbChainedObjectArray chained;
        for (int k : order) {
            // Entry 12,345 is link 123 of object 45, so it becomes page 1,123 of object 5,045,
            // with 1,124 after it and 1,122 before it.
            int object = k % objects, n = k / objects, pages = total / objects;
            int page = 1000 + n;
            // A zero in place of a neighbour marks an end of the chain: the first page has none
            // before it and the last, n = 9,999, none after it.
            chained.AddPage((ULONGLONG)k * 4, 5000 + object, 0, page, n + 1 < pages ? page + 1 : 0,
                            n > 0 ? page - 1 : 0, 20, 6);
        }
        // These lists are shared by the whole process, so what an earlier iteration placed must go
        // before the next one builds.
        GetDbNormalObjects().RemoveAll();
        GetDbDeletedObjects().RemoveAll();
        state.ResumeTiming();
        CDbPageChainBuilder builder(DB_ENGINE_SYBASE, nullptr);
        builder.AddChainedObjects(chained);
        placed = builder.GetPagesPlaced();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["placed"] = (double)placed;
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so the input array and
    // any benchmark run earlier count too.
    state.counters["peak_MB"] = (double)usage.ru_maxrss / 1024;
    // Leaves the shared lists empty for whatever benchmark runs next.
    GetDbNormalObjects().RemoveAll();
    GetDbDeletedObjects().RemoveAll();
}
BENCHMARK(BM_PageChainBuilder)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
