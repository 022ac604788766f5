// Block coder speed on 256 MiB of mixed sectors, built once per run in memory:
// 4 KiB runs taken in turn from a FAT image (mkfs.fat, filled by mcopy with
// programs and texts of this machine) and the NTFS fixture, with runs of
// random and of zero sectors between them. Block sizes are those the sector
// image writer uses: one 4 KiB cluster, or 32 KiB.
#include "core/BlockCoder.h"
#include "testsupport/Fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<BYTE>;

constexpr size_t kMixSize = 256u << 20;
constexpr size_t kRun = 4096;
const std::string kNtfsFixture = SharedFixturePath("ntfs-basic.img");

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 32 MiB FAT image filled with programs and texts of this machine.
Bytes MakeFatImage()
{
    char dir[] = "/tmp/corvessa-bench-XXXXXX";
    if (!::mkdtemp(dir))
        return {};
    const std::string folder = dir;
    const std::string img = folder + "/fat.img";
    const std::string cmd =
        "mkfs.fat -C '" + img + "' 32768 >/dev/null 2>&1 && "
        "for f in /usr/share/common-licenses/* /etc/services "
        "$(find /usr/bin -maxdepth 1 -type f -size -2M | sort | head -120); do "
        "mcopy -i '" + img + "' \"$f\" ::/ >/dev/null 2>&1 || break; done";
    std::system(cmd.c_str());
    Bytes image = ReadAll(img);
    std::system(("rm -rf '" + folder + "'").c_str());
    return image;
}

// Runs of 4 KiB: 40% FAT, 35% NTFS (each image read front to back, then
// again), 15% zeros, 10% random bytes; a fixed seed keeps the mix the same.
Bytes MakeSectorMix()
{
    const Bytes fat = MakeFatImage();
    const Bytes ntfs = ReadAll(kNtfsFixture);
    if (fat.size() < kRun || ntfs.size() < kRun)
        return {};
    Bytes mix;
    mix.reserve(kMixSize);
    std::mt19937 rng(20240501);
    size_t fatAt = 0, ntfsAt = 0;
    auto take = [&](const Bytes& image, size_t& at) {
        if (at + kRun > image.size())
            at = 0;
        mix.insert(mix.end(), image.begin() + at, image.begin() + at + kRun);
        at += kRun;
    };
    while (mix.size() < kMixSize) {
        const unsigned pick = rng() % 100;
        if (pick < 40) {
            take(fat, fatAt);
        } else if (pick < 75) {
            take(ntfs, ntfsAt);
        } else if (pick < 90) {
            mix.insert(mix.end(), kRun, 0);
        } else {
            for (size_t i = 0; i < kRun; ++i)
                mix.push_back((BYTE)rng());
        }
    }
    return mix;
}

const Bytes& SectorMix()
{
    static const Bytes mix = MakeSectorMix();
    return mix;
}

void BM_Encode(benchmark::State& state)
{
    const Bytes& mix = SectorMix();
    if (mix.empty()) {
        state.SkipWithError("mkfs.fat, mcopy or the NTFS fixture missing");
        return;
    }
    const size_t block = (size_t)state.range(0);
    CBinBlockCoder coder;
    Bytes coded;
    size_t codedTotal = 0;
    size_t plainBlocks = 0;
    for (auto _ : state) {
        codedTotal = 0;
        plainBlocks = 0;
        for (size_t off = 0; off + block <= mix.size(); off += block) {
            if (coder.Encode(mix.data() + off, block, coded)) {
                codedTotal += coded.size();
            } else {
                codedTotal += block;
                ++plainBlocks;
            }
        }
        benchmark::DoNotOptimize(codedTotal);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)mix.size());
    state.counters["ratio"] = (double)codedTotal / (double)mix.size();
    state.counters["plain"] = (double)plainBlocks;
}

void BM_Decode(benchmark::State& state)
{
    const Bytes& mix = SectorMix();
    if (mix.empty()) {
        state.SkipWithError("mkfs.fat, mcopy or the NTFS fixture missing");
        return;
    }
    const size_t block = (size_t)state.range(0);
    CBinBlockCoder coder;
    // All coded blocks back to back; blocks that stay plain are not decoded.
    Bytes all;
    std::vector<size_t> ends;
    Bytes coded;
    for (size_t off = 0; off + block <= mix.size(); off += block) {
        if (coder.Encode(mix.data() + off, block, coded)) {
            all.insert(all.end(), coded.begin(), coded.end());
            ends.push_back(all.size());
        }
    }
    state.counters["plain"] = (double)(mix.size() / block - ends.size());
    Bytes plain;
    for (auto _ : state) {
        size_t begin = 0;
        for (size_t end : ends) {
            coder.Decode(all.data() + begin, end - begin, plain);
            benchmark::DoNotOptimize(plain.data());
            begin = end;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(ends.size() * block));
}

} // namespace

BENCHMARK(BM_Encode)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Decode)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond)->MinTime(1.0);
