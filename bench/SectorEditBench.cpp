// The sector editor offscreen: a full paint of a 1920 x 1080 disk pane and
// one Page Down (key, scroll and paint), against `xxd -s OFFSET -l N`
// writing the same bytes as text in the same run; and 10,000 pages of a
// sparse 1 TiB image, with the peak resident memory after 10 pages and
// after 10,000.
//
// Counters: xxd_ms (xxd of the visible bytes, per run), ratio (the
// benchmark's time per iteration / xxd's), bytes (visible bytes),
// peak_10_kib and peak_10000_kib (VmHWM after 10 and after 10,000 pages).
#include "bench/SectorPaneBenchSetup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Setup : SectorPaneBenchSetup {
    // A flat-file source of `command`'s making, shown at 1920 x 1080.
    explicit Setup(const std::string& command) : SectorPaneBenchSetup(command, 1920, 1080) {}
    void Paint()
    {
        pane.RedrawAll();
        ::UpdateWindow(pane.m_hWnd);
    }
    // Seconds of xxd writing the visible bytes from the top line as text.
    double Xxd()
    {
        const ULONGLONG offset = pane.ByteOfLine(pane.m_topLine);
        const ULONGLONG bytes = pane.GetVisibleBytes();
        return BestSeconds("xxd -s " + std::to_string(offset) + " -l " + std::to_string(bytes) + " '" +
                               dir.File("f.img") + "' > /dev/null",
                           20);
    }
};

long PeakKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

void BM_FullPaint1920x1080(benchmark::State& state)
{
    Setup s("head -c 67108864 /dev/urandom > f.img");
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    s.pane.GoToSector(1000);
    s.Paint();
    for (auto _ : state)
        s.Paint();
    const double xxd = s.Xxd();
    state.counters["bytes"] = (double)s.pane.GetVisibleBytes();
    state.counters["xxd_ms"] = xxd * 1000;
    state.counters["rows"] = s.pane.m_visibleLines;
    state.counters["bytes_per_row"] = s.pane.m_bytesPerRow;
    state.SetLabel("ratio = time per paint / xxd_ms");
}
BENCHMARK(BM_FullPaint1920x1080)->Unit(benchmark::kMillisecond);

void BM_PageDown1920x1080(benchmark::State& state)
{
    Setup s("head -c 67108864 /dev/urandom > f.img");
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        s.pane.OnEditKey(VK_NEXT, 1, 0);
        ::UpdateWindow(s.pane.m_hWnd);
        if (s.pane.m_topLine + 2 * (ULONGLONG)s.pane.m_visibleLines >= s.pane.m_totalLines) {
            state.PauseTiming();
            s.pane.OnEditKey(VK_HOME, 1, 0);
            ::UpdateWindow(s.pane.m_hWnd);
            state.ResumeTiming();
        }
    }
    state.counters["xxd_ms"] = s.Xxd() * 1000;
}
BENCHMARK(BM_PageDown1920x1080)->Unit(benchmark::kMillisecond);

void BM_TenThousandPagesOfATebibyte(benchmark::State& state)
{
    Setup s("truncate -s 1T f.img");
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    long after10 = 0, after10000 = 0;
    for (auto _ : state) {
        s.pane.OnEditKey(VK_HOME, 1, 0);
        for (int page = 1; page <= 10000; ++page) {
            s.pane.OnEditKey(VK_NEXT, 1, 0);
            ::UpdateWindow(s.pane.m_hWnd);
            if (page == 10 && !after10)
                after10 = PeakKib();
        }
        after10000 = PeakKib();
    }
    state.counters["peak_10_kib"] = (double)after10;
    state.counters["peak_10000_kib"] = (double)after10000;
    state.counters["top_line"] = (double)s.pane.m_topLine;
}
BENCHMARK(BM_TenThousandPagesOfATebibyte)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
