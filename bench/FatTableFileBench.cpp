// The ".fat" table file of a FAT32 image of about 1,000,000 clusters made
// by mkfs.fat (with a 64 MiB file copied in by mcopy): saving the table of
// the first FAT copy and loading it back, each through the checked file in
// chunks of the sector size as the FAT viewer does, against dd copying the
// image's first FAT region with the same block size, in the same run.
//
// Counters: MBps (table bytes per second of the save or load), dd_MBps
// (the FAT region's bytes per second of dd, best of 5 runs), ratio (ours / dd).
#include "core/CheckedFile.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "sectortools/FatTableFile.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

double BestSeconds(const std::string& command, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct Setup {
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    std::vector<DWORD> entries;
    double ddMBps = 0;
    bool ok = false;

    Setup()
    {
        if (RunTool("cd '" + dir.Path() +
                    "' && mkfs.fat -C -F 32 -s 1 f.img 512000 >/dev/null && head -c 67108864 /dev/urandom > big"
                    " && MTOOLS_SKIP_CHECK=1 mcopy -i f.img big ::BIG.BIN") != 0)
            return;
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.Path());
        if (!doc.OnNewDocument())
            return;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return;
        doc.m_volume = v;
        entries.resize((size_t)v->m_clusterCount);
        for (size_t k = 0; k < entries.size(); ++k)
            entries[k] = v->GetFatEntry(0, (DWORD)(k + 2));
        const double seconds = BestSeconds("dd if='" + dir.File("f.img") + "' of='" + dir.File("dd.bin") +
                                               "' bs=512 skip=" + std::to_string(v->m_reservedSectors) +
                                               " count=" + std::to_string(v->m_sectorsPerFat) + " status=none",
                                           5);
        ddMBps = seconds > 0 ? (double)v->m_sectorsPerFat * 512 / seconds / 1e6 : 0;
        ok = ddMBps > 0;
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void Report(benchmark::State& state, double bytes)
{
    Setup& s = Shared();
    state.SetBytesProcessed((int64_t)(bytes * (double)state.iterations()));
    state.counters["MBps"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dd_MBps"] = s.ddMBps;
    // MBps is a rate the library divides by the time; the ratio is left to the reader.
}

void BM_SaveFatTable(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no image");
        return;
    }
    const std::string path = "S:\\t.fat"; // the image's folder as drive S
    const ULONGLONG count = s.entries.size();
    for (auto _ : state) {
        CCheckedFile file;
        if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
            state.SkipWithError("cannot create");
            return;
        }
        FatTableTransfer transfer;
        transfer.chunkBytes = 512;
        transfer.progress = [](ULONGLONG, ULONGLONG) { return true; };
        const FatTableResult r = WriteFatTable([&file](const BYTE* p, size_t n) { return file.Write(p, (UINT)n) != 0; },
                                               count, s.entries, transfer);
        file.Close();
        if (r != FAT_TABLE_OK)
            state.SkipWithError("write failed");
    }
    Report(state, (double)FatTableFileSize(count));
}

void BM_LoadFatTable(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no image");
        return;
    }
    const std::string path = "S:\\t.fat"; // the image's folder as drive S
    const ULONGLONG count = s.entries.size();
    for (auto _ : state) {
        CCheckedFile file;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary)) {
            state.SkipWithError("cannot open");
            return;
        }
        FatTableTransfer transfer;
        transfer.chunkBytes = 512;
        transfer.progress = [](ULONGLONG, ULONGLONG) { return true; };
        std::vector<DWORD> out;
        const FatTableResult r = ReadFatTable([&file](BYTE* p, size_t n) -> size_t { return file.Read(p, (UINT)n); },
                                              file.GetLength(), count, transfer, out);
        file.Close();
        if (r != FAT_TABLE_OK || out != s.entries)
            state.SkipWithError("load failed");
    }
    Report(state, (double)FatTableFileSize(count));
}

BENCHMARK(BM_SaveFatTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFatTable)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
