// Sequential reads of a 1 GiB image through CDiskVolume::ReadSectors, one
// sector at a time and in 128-sector runs, against plain pread of the same
// sizes. Counters: MB/s (bytes_per_second) and the cache hit rate.
#include "core/DiskVolumeNT.h"


#include "platform/win32/DriveTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const long long IMAGE_BYTES = 1ll << 30;

const std::string& ImagePath()
{
    // The static initialiser runs on the first call only; later calls just return the path.
    static std::string path = [] {
        std::string dir = "/tmp/corvessa-volume-bench";
        std::string image = dir + "/bench.img";
        std::string table = dir + "/drives.txt";
        // An image that exists and is not empty is kept from an earlier run, so the 1 GiB of
        // random data is normally written once.
        std::string cmd = "mkdir -p " + dir + " && [ -s " + image + " ] || head -c " + std::to_string(IMAGE_BYTES) +
                          " /dev/urandom > " + image;
        if (system(cmd.c_str()) != 0)
            abort();
        FILE* f = fopen(table.c_str(), "w");
        fprintf(f, "replace\ndrive X type=3 folder=%s\n", dir.c_str());
        fclose(f);
        // The variable has to name the new table before the reload, which is what makes drive X
        // known.
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        return image;
    }();
    return path;
}

void VolumeRead(benchmark::State& state)
{
    // Called for its side effect: drive X must exist before the source is opened.
    ImagePath();
    int run = (int)state.range(0);
    CDiskVolumeNT v(nullptr);
    v.ResetSourceState(FALSE);
    if (!v.OpenSource("X:\\bench.img", SOURCE_FLAT_FILE)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<BYTE> buf((size_t)run * 512);
    ULONGLONG sectors = v.m_totalSectors;
    ULONGLONG s = 0;
    for (auto _ : state) {
        // Starts over when a full run no longer fits, so no read crosses the end. In 2,097,152
        // sectors the last run of 128 starts at 2,097,024.
        if (s + (ULONGLONG)run > sectors)
            s = 0;
        benchmark::DoNotOptimize(v.ReadSectors(buf.data(), s, run));
        s += (ULONGLONG)run;
    }
    CSectorCache& cache = v.GetSectorCache();
    double lookups = (double)cache.m_hitSectors + (double)cache.m_missLookups;
    // With no lookups at all the rate is given as 0 instead of dividing by zero.
    state.counters["hit_rate"] = lookups ? cache.m_hitSectors / lookups : 0;
    state.SetBytesProcessed((int64_t)state.iterations() * run * 512);
}

void PlainPread(benchmark::State& state)
{
    int run = (int)state.range(0);
    // Opens the same image by its host path, so neither the drive table nor the volume's cache
    // takes part.
    int fd = open(ImagePath().c_str(), O_RDONLY);
    std::vector<BYTE> buf((size_t)run * 512);
    long long offset = 0;
    for (auto _ : state) {
        // The same wrap as in VolumeRead, counted in bytes, so both walk the image in the same
        // order.
        if (offset + run * 512 > IMAGE_BYTES)
            offset = 0;
        // Keeps the compiler from dropping the unused result of the read.
        benchmark::DoNotOptimize(pread(fd, buf.data(), buf.size(), offset));
        offset += run * 512;
    }
    close(fd);
    state.SetBytesProcessed((int64_t)state.iterations() * run * 512);
}

// Re-reading each 128-sector run once more shows the cache serving hits.
void VolumeReadTwice(benchmark::State& state)
{
    ImagePath();
    CDiskVolumeNT v(nullptr);
    v.ResetSourceState(FALSE);
    if (!v.OpenSource("X:\\bench.img", SOURCE_FLAT_FILE)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<BYTE> buf(128 * 512);
    ULONGLONG s = 0;
    for (auto _ : state) {
        if (s + 128 > v.m_totalSectors)
            s = 0;
        v.ReadSectors(buf.data(), s, 128);
        // Asks for the same sectors again before moving on, so this read can be met from what the
        // first one left in the cache.
        v.ReadSectors(buf.data(), s, 128);
        s += 128;
    }
    CSectorCache& cache = v.GetSectorCache();
    double lookups = (double)cache.m_hitSectors + (double)cache.m_missLookups;
    state.counters["hit_rate"] = lookups ? cache.m_hitSectors / lookups : 0;
    // Both reads count: 2 * 128 * 512 makes 131,072 bytes an iteration.
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * 128 * 512);
}

}

BENCHMARK(VolumeRead)->Arg(1)->Arg(128);
BENCHMARK(PlainPread)->Arg(1)->Arg(128);
BENCHMARK(VolumeReadTwice);

