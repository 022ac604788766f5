// Sequential reads through CDiskVolumeNT::ReadSectors of a sector image
// (version 2, the whole NTFS fixture in one range, written by
// CBinImageWriter in blocks of one 4 KiB cluster or 32 KiB) against the flat
// image it was written from, both opened as disk-image sources. Counters:
// MB/s of each, and BM_ImageOverFlat's ratio of image speed to flat speed
// over whole passes.
#include "core/BinImageMemoryFile.h"
#include "testsupport/Fixtures.h"
#include "core/BinImageWriter.h"
#include "core/DiskVolumeNT.h"
#include "platform/win32/DriveTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

const std::string kNtfsFixture = SharedFixturePath("ntfs-basic.img");
const char kFolder[] = "/tmp/corvessa-binimage-bench";
constexpr DWORD kSector = 512;

bool WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)data.data(), (std::streamsize)data.size());
    return (bool)out;
}

// Writes flat.img and image<B>.bin (B = 8 and 64 sectors) into the folder
// and maps drive X: to it. False when the fixture is missing.
bool Prepare()
{
    static const bool ready = [] {
        std::ifstream in(kNtfsFixture, std::ios::binary);
        const Bytes flat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (flat.size() < (1u << 20) || flat.size() % kSector)
            return false;
        const std::string dir = kFolder;
        if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0 || !WriteFile(dir + "/flat.img", flat))
            return false;
        const ULONGLONG sectors = flat.size() / kSector;
        for (DWORD perBlock : {8u, 64u}) {
            CBinImageMemoryFile file;
            CBinImageWriter writer(file, kSector, perBlock, {{0, sectors - 1}});
            if (!writer.WriteBinHeader(2))
                return false;
            for (ULONGLONG s = 0; s < sectors; s += perBlock) {
                const DWORD count = (DWORD)std::min<ULONGLONG>(perBlock, sectors - s);
                ULONGLONG done = 0;
                if (!writer.WriteBinBlock(&flat[(size_t)(s * kSector)], done, s, count))
                    return false;
            }
            if (!WriteFile(dir + "/image" + std::to_string(perBlock) + ".bin", file.Bytes()))
                return false;
        }
        const std::string table = dir + "/drives.txt";
        FILE* f = std::fopen(table.c_str(), "w");
        if (!f)
            return false;
        std::fprintf(f, "replace\ndrive X type=3 folder=%s\n", kFolder);
        std::fclose(f);
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        return true;
    }();
    return ready;
}

std::unique_ptr<CDiskVolumeNT> OpenSource(const std::string& name)
{
    auto v = std::make_unique<CDiskVolumeNT>(nullptr);
    v->ResetSourceState(FALSE);
    if (!v->OpenSource(("X:\\" + name).c_str(), SOURCE_DISK_IMAGE))
        return nullptr;
    return v;
}

// One pass over the whole source in runs of `run` sectors; bytes read.
ULONGLONG ReadPass(CDiskVolumeNT& v, int run, Bytes& buf)
{
    ULONGLONG bytes = 0;
    for (ULONGLONG s = 0; s + (ULONGLONG)run <= v.m_totalSectors; s += (ULONGLONG)run)
        bytes += (ULONGLONG)v.ReadSectors(buf.data(), s, run) * kSector;
    return bytes;
}

// range(0): sectors per read; range(1): 0 flat image, else B of the image.
void BM_ReadSource(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("NTFS fixture missing");
        return;
    }
    const int run = (int)state.range(0);
    const int perBlock = (int)state.range(1);
    auto v = OpenSource(perBlock ? "image" + std::to_string(perBlock) + ".bin" : "flat.img");
    if (!v || v->m_fsCode != FS_NTFS) {
        state.SkipWithError("open failed");
        return;
    }
    Bytes buf((size_t)run * kSector);
    ULONGLONG s = 0;
    for (auto _ : state) {
        if (s + (ULONGLONG)run > v->m_totalSectors)
            s = 0;
        benchmark::DoNotOptimize(v->ReadSectors(buf.data(), s, run));
        s += (ULONGLONG)run;
    }
    state.SetBytesProcessed((int64_t)state.iterations() * run * kSector);
}

// Whole passes over the flat image and over the sector image, timed apart.
void BM_ImageOverFlat(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("NTFS fixture missing");
        return;
    }
    const int run = (int)state.range(0);
    const int perBlock = (int)state.range(1);
    auto flat = OpenSource("flat.img");
    auto image = OpenSource("image" + std::to_string(perBlock) + ".bin");
    if (!flat || !image || flat->m_totalSectors != image->m_totalSectors) {
        state.SkipWithError("open failed");
        return;
    }
    Bytes buf((size_t)run * kSector);
    double flatSeconds = 0, imageSeconds = 0;
    ULONGLONG flatBytes = 0, imageBytes = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        flatBytes += ReadPass(*flat, run, buf);
        auto t1 = Clock::now();
        imageBytes += ReadPass(*image, run, buf);
        auto t2 = Clock::now();
        flatSeconds += std::chrono::duration<double>(t1 - t0).count();
        imageSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double flatRate = flatBytes / flatSeconds / 1e6;
    const double imageRate = imageBytes / imageSeconds / 1e6;
    state.counters["flat_MBps"] = flatRate;
    state.counters["image_MBps"] = imageRate;
    state.counters["image_over_flat"] = imageRate / flatRate;
}

} // namespace

BENCHMARK(BM_ReadSource)->ArgsProduct({{8, 128}, {0, 8, 64}});
BENCHMARK(BM_ImageOverFlat)->ArgsProduct({{8, 128}, {8, 64}})->Unit(benchmark::kMillisecond);
