// The FAT maps offscreen over a FAT32 image of about 1,000,000 clusters
// made by mkfs.fat, with a 64 MiB file copied in by mcopy: a full paint of
// 200 x 60 cells with the file's chain marked, and MarkChainOf from the
// middle of that chain (a pass backwards around the whole volume, then the
// chain forwards), against fatcat walking the same chain from its head
// ("Chain size") and mshowfat listing the file's clusters, in the same run;
// and a paint a page further down the chain each time, nothing on it drawn
// before.
//
// Counters: clusters (the volume's), chain (clusters of the file), cells
// (painted), fatcat_ms and mshowfat_ms (best of 5 runs of the whole
// command), ratio_fatcat and ratio_mshowfat (time per iteration / theirs).
#include "sectortools/ui/DiskFatMapCtrl.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "sectortools/ui/FatMapForTest.h"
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
    CDiskFatMapCtrl map;
    CRecordingFatOwner owner;
    std::unique_ptr<CMapFrame> frame;
    std::vector<DWORD> chain;
    bool ok = false;

    Setup()
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        // 1,024,000 sectors of 512 bytes, one per cluster.
        if (RunTool("cd '" + dir.Path() +
                    "' && mkfs.fat -C -F 32 -s 1 f.img 512000 >/dev/null && head -c 67108864 /dev/urandom > big"
                    " && mcopy -i f.img big ::BIG.BIN") != 0)
            return;
        chain = MshowfatClusters(dir.File("f.img"), "BIG.BIN");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.Path());
        if (chain.empty() || !doc.OnNewDocument())
            return;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        v->m_firstFatOnly = 0;
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return;
        doc.m_volume = v;
        g_currentFatCopy = 0;
        map.m_doc = &doc;
        map.SetOwner(&owner);
        frame = std::make_unique<CMapFrame>();
        if (!frame->Create(map, 800, 600))
            return;
        PaintCells(map);
        // The client size that holds 200 x 60 cells.
        const int width = map.m_digits * map.m_charWidth + 24 + 200 * map.m_cellWidth;
        const int height = 16 + 60 * map.m_cellHeight;
        frame->Resize(map, width, height);
        PaintCells(map);
        ok = map.m_cols == 200 && map.m_rows == 60;
    }
    ~Setup()
    {
        frame.reset();
        winui::test::PumpAll();
        if (doc.m_volume)
            doc.m_volume->Close();
        doc.m_volume = nullptr;
        g_currentFatCopy = -1;
    }
};


void BM_Paint200x60(benchmark::State& state)
{
    Setup s;
    if (!s.ok) {
        state.SkipWithError("no image or no 200 x 60 layout");
        return;
    }
    s.map.MarkChainOf(s.chain[s.chain.size() / 2]);
    s.map.GoTo(s.chain[0]);
    winui::test::PumpAll();
    for (auto _ : state) {
        s.map.Invalidate();
        ::UpdateWindow(s.map.m_hWnd);
    }
    state.counters["cells"] = (double)s.map.m_cols * s.map.m_rows;
    state.counters["clusters"] = (double)s.doc.m_volume->m_clusterCount;
}
BENCHMARK(BM_Paint200x60)->Unit(benchmark::kMillisecond);

// A page further down the chain each time: every paint shows text not drawn before.
void BM_PaintEachPage200x60(benchmark::State& state)
{
    Setup s;
    if (!s.ok) {
        state.SkipWithError("no image or no 200 x 60 layout");
        return;
    }
    s.map.MarkChainOf(s.chain[s.chain.size() / 2]);
    const ULONGLONG page = (ULONGLONG)s.map.m_cols * (ULONGLONG)s.map.m_rows;
    ULONGLONG at = s.chain[0];
    s.map.GoTo(at);
    winui::test::PumpAll();
    for (auto _ : state) {
        at = at + page < s.chain.back() ? at + page : s.chain[0];
        s.map.GoTo(at);
        ::UpdateWindow(s.map.m_hWnd);
    }
    state.counters["cells"] = (double)page;
}
BENCHMARK(BM_PaintEachPage200x60)->Unit(benchmark::kMillisecond);

void BM_MarkChainOf1MClusters(benchmark::State& state)
{
    Setup s;
    if (!s.ok) {
        state.SkipWithError("no image");
        return;
    }
    const DWORD middle = s.chain[s.chain.size() / 2];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        s.map.MarkChainOf(middle);
        benchmark::DoNotOptimize(s.map.m_list.data());
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        (double)std::max<benchmark::IterationCount>(state.iterations(), 1);
    if (s.map.m_list != s.chain)
        state.SkipWithError("the marked chain differs from mshowfat's");
    const std::string image = s.dir.File("f.img");
    const double fatcat = BestSeconds("fatcat '" + image + "' -@ " + std::to_string(s.chain[0]) + " > /dev/null", 5);
    const double mshowfat = BestSeconds("mshowfat -i '" + image + "' ::BIG.BIN > /dev/null", 5);
    state.counters["clusters"] = (double)s.doc.m_volume->m_clusterCount;
    state.counters["chain"] = (double)s.chain.size();
    state.counters["fatcat_ms"] = fatcat * 1000;
    state.counters["mshowfat_ms"] = mshowfat * 1000;
    state.counters["ratio_fatcat"] = fatcat > 0 ? each / fatcat : 0;
    state.counters["ratio_mshowfat"] = mshowfat > 0 ? each / mshowfat : 0;
    state.SetLabel("ratio = time per MarkChainOf / the whole peer command");
}
BENCHMARK(BM_MarkChainOf1MClusters)->Unit(benchmark::kMillisecond);

} // namespace
