// Sequential MB/s of the entry stream over the largest file of a FAT image
// (the image named by CORVESSA_BENCH_IMAGE, made by bench/streams-bench.sh),
// read in 1 MiB pieces through ByteStream::Read; and the free cluster
// stream over the same image.
#include "core/DiskVolume.h"
#include "core/FreeClusterStream.h"
#include "engine/EntryStream.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/DriveTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Opened {
    CRecoveryEngine engine;
    CFileRecord largest;
    bool ok = false;
};

Opened& Open()
{
    static Opened* o = [] {
        Opened* o = new Opened;
        const char* image = getenv("CORVESSA_BENCH_IMAGE");
        if (!image)
            return o;
        std::string path(image);
        std::string dir = path.substr(0, path.rfind('/'));
        std::string table = dir + "/bench-drives.txt";
        FILE* f = fopen(table.c_str(), "w");
        fprintf(f, "replace\ndrive X type=3 folder=%s\n", dir.c_str());
        fclose(f);
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        std::string win = "X:\\" + path.substr(path.rfind('/') + 1);
        if (!o->engine.Initialize())
            return o;
        o->engine.SetSource(SOURCE_DISK_IMAGE, -1, win.c_str());
        CDiskVolume* v = o->engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource(win.c_str(), SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return o;
        if (o->engine.FindFirstEntry(v->m_rootLocation)) {
            CFileRecord r;
            while (o->engine.FindNextEntry(r))
                if (!r.IsDirectory() && r.m_size > o->largest.m_size)
                    o->largest = r;
            o->engine.EndEnumeration();
        }
        o->ok = o->largest.m_size > 0;
        return o;
    }();
    return *o;
}

void EntryStreamRead(benchmark::State& state)
{
    Opened& o = Open();
    if (!o.ok) {
        state.SkipWithError("set CORVESSA_BENCH_IMAGE to a FAT image (bench/streams-bench.sh)");
        return;
    }
    std::vector<char> piece(1 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        CEntryReader reader(o.engine.GetVolume());
        reader.Open(&o.largest, 0, TRUE);
        CEntryStream s;
        s.OverReader(&reader);
        s.ByteStream::Open();
        for (;;) {
            ULONGLONG got = s.Read(piece.data(), piece.size());
            bytes += got;
            if (got < piece.size())
                break;
        }
    }
    state.SetBytesProcessed((int64_t)bytes);
}

void FreeClusterRead(benchmark::State& state)
{
    Opened& o = Open();
    if (!o.ok) {
        state.SkipWithError("set CORVESSA_BENCH_IMAGE");
        return;
    }
    std::vector<char> piece(1 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        CFreeClusterStream s(o.engine.GetVolume());
        s.Open();
        for (;;) {
            ULONGLONG got = s.Read(piece.data(), piece.size());
            bytes += got;
            if (got < piece.size())
                break;
        }
    }
    state.SetBytesProcessed((int64_t)bytes);
}
}

BENCHMARK(EntryStreamRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FreeClusterRead)->Unit(benchmark::kMillisecond)->Iterations(3);
