// Block coder speed on a 1 MiB mix of sectors of a real FAT image (made with
// mkfs.fat and filled by mcopy with programs and texts of this machine).
#include "core/BlockCoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<BYTE>;

constexpr size_t kMixSize = 1 << 20;

// Every fourth sector of a 4 MiB image filled with programs and texts of this
// machine: boot sector, FATs, folders and file data.
Bytes MakeSectorMix()
{
    char dir[] = "/tmp/corvessa-bench-XXXXXX";
    if (!::mkdtemp(dir))
        return {};
    const std::string folder = dir;
    const std::string img = folder + "/fat.img";
    const std::string cmd =
        "mkfs.fat -C '" + img + "' 4096 >/dev/null 2>&1 && "
        "for f in /usr/share/common-licenses/GPL-3 /etc/services "
        "$(find /usr/bin -maxdepth 1 -type f -size -300k | sort | head -60); do "
        "mcopy -i '" + img + "' \"$f\" ::/ >/dev/null 2>&1 || break; done";
    std::system(cmd.c_str());
    std::ifstream in(img, std::ios::binary);
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf '" + folder + "'").c_str());
    Bytes mix;
    for (size_t off = 0; off + 512 <= image.size() && mix.size() < kMixSize; off += 4 * 512)
        mix.insert(mix.end(), image.begin() + off, image.begin() + off + 512);
    return mix.size() == kMixSize ? mix : Bytes();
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
        state.SkipWithError("mkfs.fat or mcopy missing");
        return;
    }
    const size_t block = (size_t)state.range(0);
    CBinBlockCoder coder;
    Bytes coded;
    size_t codedTotal = 0;
    for (auto _ : state) {
        codedTotal = 0;
        for (size_t off = 0; off + block <= mix.size(); off += block) {
            if (coder.Encode(mix.data() + off, block, coded))
                codedTotal += coded.size();
            else
                codedTotal += block;
        }
        benchmark::DoNotOptimize(codedTotal);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)mix.size());
    state.counters["ratio"] = (double)codedTotal / (double)mix.size();
}

void BM_Decode(benchmark::State& state)
{
    const Bytes& mix = SectorMix();
    if (mix.empty()) {
        state.SkipWithError("mkfs.fat or mcopy missing");
        return;
    }
    const size_t block = (size_t)state.range(0);
    CBinBlockCoder coder;
    std::vector<Bytes> blocks;
    for (size_t off = 0; off + block <= mix.size(); off += block) {
        Bytes coded;
        if (coder.Encode(mix.data() + off, block, coded))
            blocks.push_back(std::move(coded));
    }
    state.counters["plain"] = (double)(mix.size() / block - blocks.size());
    Bytes plain;
    for (auto _ : state) {
        for (const Bytes& coded : blocks) {
            coder.Decode(coded.data(), coded.size(), plain);
            benchmark::DoNotOptimize(plain.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(blocks.size() * block));
}

} // namespace

BENCHMARK(BM_Encode)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
