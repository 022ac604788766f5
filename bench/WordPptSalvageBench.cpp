// MB/s of the raw salvage of damaged Word and presentation files: each of
// the seven Word passes and the whole Word salvage, and the whole
// presentation salvage, over a 100 MB file read through an entry reader from
// memory, against cat of the same bytes from a file (page cache warm).
// Outputs go below CORVESSA_BENCH_DIR (default /tmp) and are removed.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2Reader.h"
#include "platform/win32/DriveTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t kTotal = 100u << 20;
const size_t kUnit = 1u << 20;

std::string Folder()
{
    const char* folder = getenv("CORVESSA_BENCH_DIR");
    return std::string(folder ? folder : "/tmp") + "/wordppt-bench";
}

void Put(std::vector<BYTE>& d, size_t at, const void* p, size_t n)
{
    memcpy(d.data() + at, p, n);
}

void Put32(std::vector<BYTE>& d, size_t at, DWORD v)
{
    for (int b = 0; b < 4; ++b)
        d[at + b] = (BYTE)(v >> (8 * b));
}

// 100 units of 1 MiB as a damaged document leaves them: text, zero runs,
// noise, and in each unit one Word document with its text, one PNG, one
// JPEG and one presentation container; every tenth unit holds a workbook.
const std::vector<BYTE>& Damaged()
{
    static std::vector<BYTE> data;
    if (!data.empty())
        return data;
    data.assign(kTotal, 0);
    unsigned v = 7;
    for (size_t u = 0; u < kTotal; u += kUnit) {
        for (size_t i = 0; i < kUnit; ++i) {
            v = v * 1103515245u + 12345u;
            size_t part = i / 65536;
            BYTE b = part % 4 == 0 ? (BYTE)"etaoin shrdlu "[(v >> 16) % 14] : part % 4 == 1 ? 0 : (BYTE)(v >> 16);
            data[u + i] = b;
        }
        // A Word 97 header at the unit's start, 8 KiB of text after it.
        size_t fib = u;
        memset(data.data() + fib, 0, 1024);
        Put32(data, fib, 0x00C1A5EC);
        data[fib + 6] = 0x09;
        data[fib + 7] = 0x04;
        Put32(data, fib + 0x18, 0x400);
        Put32(data, fib + 0x1C, 0x400 + 8192);
        // A PNG, a JPEG with no length in front, a workbook, a presentation.
        static const BYTE png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        Put(data, u + 70000, png, sizeof png);
        Put(data, u + 72000, "IEND\xAE\x42\x60\x82", 8);
        memset(data.data() + u + 140000 - 337, 0, 337);
        Put(data, u + 140000, "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
        static const BYTE bof[] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        if (u / kUnit % 10 == 0) {
            Put(data, u + 200000, bof, sizeof bof);
            Put(data, u + 200020, "\x0A\x00\x00\x00", 4);
        }
        static const BYTE document[] = {0x0F, 0x00, 0xE8, 0x03, 0x30, 0, 0, 0, 0x01, 0x00, 0xE9, 0x03, 0x28, 0, 0, 0};
        Put(data, u + 270000, document, sizeof document);
    }
    return data;
}

struct Source {
    Source() : volume(Damaged().data(), Damaged().size()), reader(&volume)
    {
        std::string dir = Folder();
        std::string command = "mkdir -p '" + dir + "/out'";
        if (system(command.c_str()) != 0)
            return;
        std::string table = dir + "/drives.txt";
        if (FILE* f = fopen(table.c_str(), "w")) {
            fprintf(f, "replace\ndrive X folder=%s/out\n", dir.c_str());
            fclose(f);
        }
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        ok = reader.OpenAtCluster(Damaged().size(), 0, 0);
        record.SetName("bench.doc");
    }
    void Clean()
    {
        std::string command = "rm -rf '" + Folder() + "/out/bench'";
        if (system(command.c_str()) != 0)
            ok = false;
    }
    CInputVolume volume;
    CEntryReader reader;
    CFileRecord record;
    bool ok = false;
};

Source& TheSource()
{
    static Source s;
    return s;
}

void BM_WordPass(benchmark::State& state)
{
    Source& s = TheSource();
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    int pass = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        s.Clean();
        std::string folder = "X:\\bench";
        std::string command = "mkdir -p '" + Folder() + "/out/bench'";
        if (system(command.c_str()) != 0)
            break;
        state.ResumeTiming();
        COle2Reader r;
        bool wroteText = pass == COle2Reader::WORD_PASS_TEXT_RUNS ? false : true;
        r.RunWordSalvagePass(pass, folder.c_str(), "bench", &s.reader, 932, &wroteText);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kTotal);
}

void BM_WordSalvage(benchmark::State& state)
{
    Source& s = TheSource();
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.Clean();
        state.ResumeTiming();
        COle2Reader r;
        r.SalvageWord("X:\\", &s.record, &s.reader, nullptr, 932);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kTotal);
}

void BM_PowerPointSalvage(benchmark::State& state)
{
    Source& s = TheSource();
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.Clean();
        state.ResumeTiming();
        COle2Reader r;
        r.SalvagePowerPoint("X:\\", &s.record, &s.reader);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kTotal);
}

void BM_Cat(benchmark::State& state)
{
    std::string path = Folder() + "/damaged.bin";
    std::string make = "mkdir -p '" + Folder() + "'";
    if (system(make.c_str()) != 0) {
        state.SkipWithError("no folder");
        return;
    }
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(Damaged().data(), 1, Damaged().size(), f);
        fclose(f);
    }
    std::string command = "cat '" + path + "' > /dev/null";
    if (system(command.c_str()) != 0) {
        state.SkipWithError("cat failed");
        return;
    }
    for (auto _ : state)
        if (system(command.c_str()) != 0)
            break;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kTotal);
}
}

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WordPass)
    ->DenseRange(COle2Reader::WORD_PASS_TEXT, COle2Reader::WORD_PASS_WORKBOOK)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WordSalvage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PowerPointSalvage)->Unit(benchmark::kMillisecond)->UseRealTime();
