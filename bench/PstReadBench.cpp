// The personal-folder store reader in process, over each real store read in
// place from a medium in memory: the load (open, block index, node tree and
// free-page scan) and the reading of every node with its attachments.
// bench/pst-bench.sh times the whole commands beside pffinfo and pffexport.
#include "core/MemoryVolumeForTest.h"
#include "engine/EntryReader.h"
#include "mail/stores/PstItem.h"
#include "mail/stores/PstNodeTree.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string Real(const char* name)
{
    for (const char* dir : {"/../shared/fixtures/real/mail/", "/../../shared/fixtures/real/mail/"}) {
        std::ifstream in(std::string(CORVESSA_SOURCE_DIR) + dir + name, std::ios::binary);
        if (in)
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return std::string();
}

struct Medium {
    explicit Medium(const std::string& bytes) : volume(&engine, bytes.size() / 512 + 2)
    {
        volume.m_fsCode = FS_NONE;
        volume.m_sectorsPerCluster = 1;
        volume.m_clusterSize = 512;
        std::fill(volume.m_data.begin(), volume.m_data.end(), 0);
        memcpy(volume.m_data.data(), bytes.data(), bytes.size());
        reader.SetVolume(&volume);
        opened = reader.OpenAtCluster(bytes.size(), -1, 0);
    }
    TestEngine engine;
    CMemoryVolume volume;
    CEntryReader reader;
    bool opened = false;
};

bool Load(Medium& m, PstFile& file, CMailEntryArray& index)
{
    if (!OpenPstFile(&file, &m.reader, nullptr, nullptr, nullptr))
        return false;
    file.index = &index;
    PstLoadIndex(&file, nullptr);
    PstScanFreePages(&file, nullptr);
    return true;
}

void BM_PstLoad(benchmark::State& state, const char* name)
{
    const std::string bytes = Real(name);
    if (bytes.empty()) {
        state.SkipWithError("the real stores are missing");
        return;
    }
    Medium m(bytes);
    int nodes = 0;
    for (auto _ : state) {
        PstFile file;
        CMailEntryArray index;
        Load(m, file, index);
        nodes = (int)file.nodesById.size();
        benchmark::DoNotOptimize(file.nodeTreeHead);
    }
    state.counters["nodes"] = nodes;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void BM_PstItems(benchmark::State& state, const char* name)
{
    const std::string bytes = Real(name);
    if (bytes.empty()) {
        state.SkipWithError("the real stores are missing");
        return;
    }
    Medium m(bytes);
    PstFile file;
    CMailEntryArray index;
    Load(m, file, index);
    int64_t items = 0;
    for (auto _ : state) {
        for (PstNode* n = file.nodeTreeHead; n; n = PstNextNode(n)) {
            PstItem* item = PstReadItemWithAttachments(&file, n, nullptr);
            if (item)
                for (PstAttachment* a = item->attachments; a; a = a->next) {
                    DWORD length = 0;
                    benchmark::DoNotOptimize(a->DecodeData(&length));
                    a->FreeDecodedData();
                }
            FreePstItem(item);
            ++items;
        }
    }
    state.counters["items/s"] = benchmark::Counter((double)items, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(BM_PstLoad, sample1, "sample1.pst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PstLoad, sample2, "sample2.pst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PstLoad, dist_list, "dist-list.pst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PstItems, sample1, "sample1.pst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PstItems, sample2, "sample2.pst")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PstItems, dist_list, "dist-list.pst")->Unit(benchmark::kMicrosecond);
