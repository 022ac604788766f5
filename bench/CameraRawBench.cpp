// Camera raw decoding and metadata parsing in process over the files of
// CORVESSA_RAW_DIR (bench/camraw-compare.sh writes them): DecodeToDib of
// each raw named in CORVESSA_RAW_DECODE, GetImageInfo over every raw, and
// the photo metadata parser's MeasureLength over the files named in
// CORVESSA_RAW_MEASURE (MB/s counts the files' bytes). Each file lies at
// sector 1 of a volume in memory, read as a record of its size.
#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "preview/CameraRawDecoder.h"
#include "preview/PhotoMetaParser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string Load(const std::string& name)
{
    const char* dir = getenv("CORVESSA_RAW_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const char* variable)
{
    std::vector<std::string> names;
    std::istringstream in(getenv(variable) ? getenv(variable) : "");
    for (std::string n; in >> n;)
        names.push_back(n);
    return names;
}

struct OnVolume {
    TestEngine engine;
    CMemoryVolume volume;
    CFileRecord record;
    std::vector<DWORD> clusters;
    CEntryReader reader;
    explicit OnVolume(const std::string& bytes) : volume(&engine, bytes.size() / 512 + 3), reader(&volume)
    {
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        memcpy(&volume.m_data[512], bytes.data(), bytes.size());
        volume.m_fsCode = FS_NONE;
        volume.m_sectorsPerCluster = 1;
        volume.m_clusterSize = 512;
        for (DWORD c = 1; c < volume.m_data.size() / 512; ++c)
            clusters.push_back(c);
        record.m_size = bytes.size();
        reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), TRUE);
    }
};

void DecodeToDib(benchmark::State& state, std::string name)
{
    OnVolume file(Load(name));
    int width = 0, height = 0;
    char make[64], model[64];
    {
        CCameraRawDecoder probe;
        probe.GetImageInfo(&file.reader, &width, &height, make, model, 0);
    }
    const size_t pitch = ((size_t)24 * width + 31) / 32 * 4;
    std::vector<BYTE> rows(pitch * (size_t)height);
    for (auto _ : state) {
        CCameraRawDecoder d;
        d.Attach(&file.reader);
        if (d.Identify() != 0 || !d.DecodeToDib(rows.data(), rows.size())) {
            state.SkipWithError("not decoded");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["MP/s"] = benchmark::Counter((double)width * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void GetImageInfo(benchmark::State& state)
{
    std::vector<std::unique_ptr<OnVolume>> files;
    for (const std::string& n : Names("CORVESSA_RAW_FILES"))
        files.push_back(std::make_unique<OnVolume>(Load(n)));
    for (auto _ : state)
        for (auto& f : files) {
            CCameraRawDecoder d;
            int width, height;
            char make[64], model[64];
            benchmark::DoNotOptimize(d.GetImageInfo(&f->reader, &width, &height, make, model, 1));
        }
    state.counters["files/s"] =
        benchmark::Counter((double)files.size(), benchmark::Counter::kIsIterationInvariantRate);
}

void MeasureLength(benchmark::State& state)
{
    std::vector<std::unique_ptr<OnVolume>> files;
    double bytes = 0;
    for (const std::string& n : Names("CORVESSA_RAW_MEASURE")) {
        const std::string b = Load(n);
        bytes += (double)b.size();
        files.push_back(std::make_unique<OnVolume>(b));
    }
    for (auto _ : state)
        for (auto& f : files) {
            f->reader.Seek(0);
            CPhotoMetaParser parser;
            ULONGLONG length = 0;
            benchmark::DoNotOptimize(parser.MeasureLength(&f->reader, &length));
        }
    state.counters["files/s"] =
        benchmark::Counter((double)files.size(), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed((int64_t)(bytes * (double)state.iterations()));
}

const bool kRegistered = [] {
    for (const std::string& n : Names("CORVESSA_RAW_DECODE"))
        benchmark::RegisterBenchmark(("DecodeToDib/" + n).c_str(), DecodeToDib, n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetImageInfo", GetImageInfo)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MeasureLength", MeasureLength)->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace
