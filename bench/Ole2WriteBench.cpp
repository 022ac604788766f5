// MB/s of the compound-file writer: one 100 MB stream written into a new
// file (in the folder named by CORVESSA_BENCH_DIR, default /tmp), created,
// written in 1 MiB pieces and finished by the release.
#include "office/Ole2Reader.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StructuredStorage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The data is generated before the loop, so the timing covers creating the file, 100 writes of 1
// MiB and the two releases.
void BM_WriteStream100MB(benchmark::State& state)
{
    const char* folder = getenv("CORVESSA_BENCH_DIR");
    std::string dir = folder ? folder : "/tmp";
    std::string table = dir + "/bench-drives.txt";
    // The table maps X: to the chosen folder. It has to be written and reloaded before the loop
    // opens a path on X:.
    FILE* f = fopen(table.c_str(), "w");
    fprintf(f, "replace\ndrive X folder=%s\n", dir.c_str());
    fclose(f);
    setenv("CORVESSA_DRIVES", table.c_str(), 1);
    ReloadDriveTablesForTest();
    const size_t total = 100u << 20, piece = 1u << 20;
    std::vector<BYTE> data(total);
    unsigned v = 1;
    for (BYTE& b : data) {
        // A linear congruential generator whose unsigned overflow wraps by definition, so each run
        // writes the same bytes. Bits 16 to 23 are taken because the low bits repeat after short
        // periods; the first step gives 0x41C67EA6 and so the byte 0xC6.
        v = v * 1103515245u + 12345u;
        b = (BYTE)(v >> 16);
    }
    for (auto _ : state) {
        IStorage* storage = nullptr;
        if (!COle2Reader::CreateDocfile(u"X:\\bench-written.bin", 1, &storage)) {
            state.SkipWithError("cannot create the file");
            break;
        }
        IStream* stream = nullptr;
        storage->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        for (size_t at = 0; at < total; at += piece) {
            ULONG written = 0;
            stream->Write(data.data() + at, (ULONG)piece, &written);
        }
        // Both releases stay inside the timed loop, the stream before its storage, so the work of
        // finishing the file counts in the rate.
        stream->Release();
        COle2Reader::ReleaseInterface(storage);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
    remove((dir + "/bench-written.bin").c_str());
}
BENCHMARK(BM_WriteStream100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
}
