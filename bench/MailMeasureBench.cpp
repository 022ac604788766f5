// The mail recognisers' reads beyond the first sector, over a medium in
// memory: the dot-terminated message search for its terminator through a
// 256 MiB message whose terminator is its last line, and the Eudora and
// Thunderbird mailbox measures over 64 MiB mailboxes of short messages.
// bench/mail-bench.sh sets the figures beside cat and grep -c of the same
// amount of such data.
#include "core/MemoryVolumeForTest.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/BmfFileType.h"
#include "filetypes/MbxEudoraFileType.h"
#include "filetypes/MbxNetscapeFileType.h"
#include "mail/stores/MailStoreTestsService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The text repeated to size bytes, then tail.
void Fill(CMemoryVolume& volume, const std::string& head, const std::string& repeated, const std::string& tail,
          size_t size)
{
    std::vector<BYTE>& data = volume.m_data;
    std::fill(data.begin(), data.end(), 0);
    size_t at = 0;
    memcpy(&data[at], head.data(), head.size());
    at += head.size();
    while (at + repeated.size() + tail.size() <= size) {
        memcpy(&data[at], repeated.data(), repeated.size());
        at += repeated.size();
    }
    memcpy(&data[at], tail.data(), tail.size());
}

struct Medium {
    explicit Medium(size_t bytes) : volume(&engine, bytes / 512)
    {
        volume.m_fsCode = FS_NONE;
        volume.m_sectorsPerCluster = 1;
        volume.m_clusterSize = 512;
        doc.m_volume = &volume;
        doc.m_foundFileSize = bytes;
    }
    ~Medium() { doc.m_volume = nullptr; }
    TestEngine engine;
    CMemoryVolume volume;
    CCorvessaDoc doc;
};

void Run(benchmark::State& state, CFileTypeBase& type, Medium& m, size_t bytes, int measure)
{
    DWORD size = 0;
    int matched = 0;
    for (auto _ : state) {
        matched = type.Match(&m.doc, nullptr, 0, 0, m.volume.SectorData(0), &size, measure, nullptr);
        benchmark::DoNotOptimize(size);
    }
    state.counters["matched"] = matched;
    state.counters["size"] = size;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

const std::string kLine = "Line of the body of a message, as long as most lines of mail are written.\r\n";

void BM_BmfTerminatorSearch(benchmark::State& state)
{
    const size_t bytes = 256u << 20;
    RegisterMailStoreTests();
    Medium m(bytes);
    Fill(m.volume, "Subject: benchmark\r\nFrom: a@example.com\r\n\r\n", kLine, "\r\n.\r\n", bytes);
    CBmfFileType bmf;
    Run(state, bmf, m, bytes, 0);
}
BENCHMARK(BM_BmfTerminatorSearch)->Unit(benchmark::kMillisecond);

void BM_MailboxMeasure(benchmark::State& state)
{
    const size_t bytes = 64u << 20;
    RegisterMailStoreTests();
    Medium m(bytes);
    const bool eudora = state.range(0) == 0;
    const std::string separator =
        eudora ? "From ???@??? Mon Jan 01 10:00:00 2024\r\n" : "From - Mon Jan 01 10:00:00 2024\r\n";
    std::string message = separator + "From: a@example.com\r\nSubject: benchmark\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        message += kLine;
    Fill(m.volume, "", message, "", bytes);
    CMbxEudoraFileType eudoraType;
    CMbxNetscapeFileType netscapeType;
    state.SetLabel(eudora ? "eudora" : "thunderbird");
    Run(state, eudora ? (CFileTypeBase&)eudoraType : (CFileTypeBase&)netscapeType, m, bytes, 1);
}
BENCHMARK(BM_MailboxMeasure)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}
