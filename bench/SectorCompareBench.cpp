// The compare window over two files that mcopy wrote to a FAT32 image
// (drive S): CompareSources of two 100 MB files that differ in one byte
// every 4 KiB against `cmp -l` of the same two files on the host, in the
// same run (best of three each); and the time from LoadSources on two
// 1 GiB files to the first paint of both panes.
//
// Counters: mb_s (ours, bytes of one file per second), cmp_mb_s, vs_cmp
// (our MB/s over cmp's), ranges; load_to_paint_ms.
#include "sectortools/ui/SectorCompareDlg.h"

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

double BestSeconds(const std::string& command, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) > 256)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// a.bin and b.bin of `bytes` bytes (b: a with every 4,096th byte flipped
// when `every4k`, else three bytes changed) in a FAT32 image on drive S.
struct CompareSetup {
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CFileRecordList records;
    const CFileRecord* a = nullptr;
    const CFileRecord* b = nullptr;
    bool ok = false;

    CompareSetup(unsigned long long bytes, bool every4k)
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        const std::string n = std::to_string(bytes);
        const std::string imageKiB = std::to_string(bytes * 2 / 1024 + 64 * 1024);
        const std::string patch =
            every4k ? "python3 -c \"import sys; d=bytearray(open('a.bin','rb').read()); "
                      "d[0::4096]=bytes(x^0xFF for x in d[0::4096]); open('b.bin','wb').write(d)\""
                    : "cp a.bin b.bin && printf 'xyz' | dd of=b.bin bs=1 seek=" + std::to_string(bytes - 100) +
                          " conv=notrunc status=none";
        const std::string make = "cd '" + dir.Path() + "' && head -c " + n + " /dev/urandom > a.bin && " + patch +
                                 " && mkfs.fat -C -F 32 f.img " + imageKiB +
                                 " >/dev/null && mcopy -i f.img a.bin b.bin ::/";
        if (RunTool(make) != 0)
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
        doc.FillFolderList(v->m_rootLocation, records);
        for (int i = 0; i < records.GetCount(); ++i) {
            if (strcmp(records.GetAt(i)->GetName(), "a.bin") == 0)
                a = records.GetAt(i);
            if (strcmp(records.GetAt(i)->GetName(), "b.bin") == 0)
                b = records.GetAt(i);
        }
        ok = a && b;
    }
    ~CompareSetup()
    {
        winui::test::PumpAll();
        if (doc.m_volume)
            doc.m_volume->Close();
        doc.m_volume = nullptr;
    }
};

void BM_CompareSources100MB(benchmark::State& state)
{
    const unsigned long long bytes = 100000000ULL;
    CompareSetup s(bytes, true);
    if (!s.ok) {
        state.SkipWithError("no image");
        return;
    }
    CSectorCompareDlg dialog;
    dialog.m_document = &s.doc;
    dialog.m_recordA = s.a;
    dialog.m_recordB = s.b;
    double best = 1e9;
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            dialog.CompareSources();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    const std::string files = "'" + s.dir.File("a.bin") + "' '" + s.dir.File("b.bin") + "'";
    // Into a file: GNU cmp stops at the first difference when its output is /dev/null.
    const double cmp = BestSeconds("cmp -l " + files + " > '" + s.dir.File("cmp.txt") + "'", 3);
    const double mb = (double)bytes / 1e6;
    state.counters["mb_s"] = mb / best;
    state.counters["cmp_mb_s"] = cmp > 0 ? mb / cmp : 0;
    state.counters["vs_cmp"] = cmp > 0 ? cmp / best : 0;
    state.counters["ranges"] = (double)dialog.m_differences.size();
}
BENCHMARK(BM_CompareSources100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadSourcesToFirstPaint1GiB(benchmark::State& state)
{
    CompareSetup s(1ULL << 30, false);
    if (!s.ok) {
        state.SkipWithError("no image");
        return;
    }
    CSectorCompareDlg dialog;
    dialog.m_document = &s.doc;
    if (!dialog.CreateModeless(nullptr)) {
        state.SkipWithError("no window");
        return;
    }
    dialog.ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    double best = 1e9;
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) {
            dialog.m_recordA = dialog.m_recordB = nullptr;
            dialog.LoadSources();
            PaintLogged(dialog.m_paneA);
            dialog.m_recordA = s.a;
            dialog.m_recordB = s.b;
            const auto start = std::chrono::steady_clock::now();
            dialog.LoadSources();
            ::UpdateWindow(dialog.m_paneA.m_hWnd);
            ::UpdateWindow(dialog.m_paneB.m_hWnd);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    state.counters["load_to_paint_ms"] = best * 1000;
    state.counters["ranges"] = (double)dialog.m_differences.size();
    state.counters["painted_lines"] = (double)dialog.m_paneA.m_visibleLines;
    dialog.DestroyWindow();
}
BENCHMARK(BM_LoadSourcesToFirstPaint1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
