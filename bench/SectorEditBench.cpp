// The sector editor offscreen: a full paint of a 1920 x 1080 disk pane and
// one Page Down (key, scroll and paint), against `xxd -s OFFSET -l N`
// writing the same bytes as text in the same run; and 10,000 pages of a
// sparse 1 TiB image, with the peak resident memory after 10 pages and
// after 10,000.
//
// Counters: xxd_ms (xxd of the visible bytes, per run), ratio (the
// benchmark's time per iteration / xxd's), bytes (visible bytes),
// peak_10_kib and peak_10000_kib (VmHWM after 10 and after 10,000 pages).
#include "sectortools/ui/DiskSectorEditWnd.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Setup {
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CDiskSectorEditWnd pane;
    std::unique_ptr<CPaneFrame> frame;
    bool ok = false;

    // A flat-file source of `command`'s making, shown at 1920 x 1080.
    explicit Setup(const std::string& command)
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        if (RunTool("cd '" + dir.Path() + "' && " + command) != 0)
            return;
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.Path());
        if (!doc.OnNewDocument())
            return;
        doc.m_engine.SetSource(SOURCE_FLAT_FILE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_FLAT_FILE))
            return;
        doc.m_volume = v;
        pane.m_document = &doc;
        pane.AllocBuffer();
        frame = std::make_unique<CPaneFrame>();
        if (!frame->Create(pane, 1920, 1080))
            return;
        pane.ResetView();
        PaintLogged(pane);
        ok = pane.m_visibleLines > 0;
    }
    ~Setup()
    {
        frame.reset();
        winui::test::PumpAll();
        if (doc.m_volume)
            doc.m_volume->Close();
        doc.m_volume = nullptr;
    }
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
        const std::string command = "xxd -s " + std::to_string(offset) + " -l " + std::to_string(bytes) + " '" +
                                    dir.File("f.img") + "' > /dev/null";
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0)
                return 0;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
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
