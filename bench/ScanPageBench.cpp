// The deleted-file scan of the scan pages, from the page's start command to
// the 1028 it sends to its host (the source opened and its root listed
// before, as the drive page does), against `fls -r -d` on the same image in
// the same run: the NTFS record scan of page 230 on the shared ntfs-many.img,
// and the FAT walk of page 238 on a FAT32 image of 100,000 files made once by
// tools/bench/make-fat32-100k.sh and kept beside this program.
//
// Counters: fls_s (fls -r -d, seconds per run), ratio (scan / fls), deleted
// (files the scan found), fls_files (deleted files fls lists in folders).
#include "wizard/ScanTestSupport.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace scantest;

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ProgramFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

// The FAT32 image of 100,000 files, made on first use.
std::string FatImage()
{
    static std::string image = [] {
        std::string path = ProgramFolder() + "/scan-bench-fat32-100k.img";
        if (!Exists(path)) {
            std::string command = std::string("bash '") + CORVESSA_SOURCE_DIR + "/tools/bench/make-fat32-100k.sh' '" +
                                  path + ".part' && mv '" + path + ".part' '" + path + "'";
            if (std::system(command.c_str()) != 0)
                return std::string();
        }
        return path;
    }();
    return image;
}

void StartUi()
{
    static bool started = [] {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        return true;
    }();
    (void)started;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void RunScan(benchmark::State& state, const std::string& image, const char* fs, UINT page)
{
    if (image.empty()) {
        state.SkipWithError("image missing");
        return;
    }
    StartUi();
    std::string config = ProgramFolder() + "/scan-bench-drives.txt";
    ScopedDriveTable table(config, "drive E type=3 image=" + image + " fs=" + fs);
    CCorvessaDoc doc;
    if (!doc.OnNewDocument()) {
        state.SkipWithError("engine");
        return;
    }
    doc.m_mode = SCAN_MODE_DELETED_FILES;
    std::string fls = "fls -r -d '" + image + "' > /dev/null";
    double flsTotal = 0, scanTotal = 0;
    int found = 0;
    for (auto _ : state) {
        if (!OpenDriveE(doc)) {
            state.SkipWithError("open");
            return;
        }
        CScanTestHost host;
        host.Create(IDD_WIZARD_FRAME, nullptr);
        host.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        auto t0 = std::chrono::steady_clock::now();
        host.AddPage(page);
        host.ShowPage(page);
        for (int i = 0; i < 100000 && host.m_commands.empty(); ++i)
            winui::test::PumpAll();
        auto t1 = std::chrono::steady_clock::now();
        found = doc.m_deletedFiles.GetCount();
        host.DestroyWindow();
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        auto f0 = std::chrono::steady_clock::now();
        if (std::system(fls.c_str()) != 0) {
            state.SkipWithError("fls");
            return;
        }
        auto f1 = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        scanTotal += Seconds(t0, t1);
        flsTotal += Seconds(f0, f1);
    }
    double runs = (double)state.iterations();
    state.counters["fls_s"] = flsTotal / runs;
    state.counters["ratio"] = flsTotal > 0 ? scanTotal / flsTotal : 0;
    state.counters["deleted"] = found;
    // Deleted files fls names in folders ($OrphanFiles left out).
    state.counters["fls_files"] =
        std::atof(Capture("fls -r -d '" + image + "' | grep -v OrphanFiles | grep -c '^[-r]/r'").c_str());
}

void BM_NtfsRecordScan(benchmark::State& state)
{
    RunScan(state, SharedFixturePath("ntfs-many.img"), "NTFS", IDD_PAGE_SCAN_PROGRESS);
}

void BM_FatFolderWalk(benchmark::State& state)
{
    RunScan(state, FatImage(), "FAT", IDD_PAGE_FAT_SCAN);
}

} // namespace

BENCHMARK(BM_NtfsRecordScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FatFolderWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
