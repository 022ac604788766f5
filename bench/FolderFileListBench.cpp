// The folder file list on a folder of 10,000 entries (500 folders, 9,500
// files of varied sizes and dates): filled and sorted by name, and by date,
// with every row's four texts made once (what a listing prints), against
// `ls -l --time-style=full-iso` (by name) and the same with -t (by date) of
// the same folder in the same run.
//
// Counters: ls_s (ls, seconds per run), ratio (list / ls), rows.
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "ui/FolderFileList.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 10000;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The host folder E:\ stands for; Big holds the entries.
const std::string& BenchFolder()
{
    static std::string folder = [] {
        namespace fs = std::filesystem;
        std::string root = (fs::temp_directory_path() / ("corvessa-filelist-bench-" + std::to_string(getpid())))
                               .string();
        std::string big = root + "/Big";
        fs::create_directories(big);
        const char* extensions[] = {".txt", ".doc", ".jpg", ".zip", ".xls", ""};
        for (int i = 0; i < kEntries; ++i) {
            char name[64];
            std::string path;
            if (i % 20 == 0) {
                std::snprintf(name, sizeof name, "Folder%05d", (i * 7919) % kEntries);
                path = big + "/" + name;
                fs::create_directory(path);
            } else {
                std::snprintf(name, sizeof name, "%s%05d%s", i % 3 ? "file" : "FILE", (i * 7919) % kEntries,
                              extensions[i % 6]);
                path = big + "/" + name;
                if (FILE* f = std::fopen(path.c_str(), "wb")) {
                    if (i % 7)
                        std::fseek(f, (i * 131) % 200000, SEEK_SET), std::fputc('x', f);
                    std::fclose(f);
                }
            }
            time_t when = 1100000000 + static_cast<time_t>((i * 104729L) % 400000000L);
            struct timeval times[2] = {{when, 0}, {when, 0}};
            ::utimes(path.c_str(), times);
        }
        std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
        return root;
    }();
    return folder;
}

class CListHost : public CDialog {
public:
    CListHost() : CDialog((UINT)IDD_WIZARD_FRAME, nullptr) {}
    CFolderFileList m_list;
};

void FileListAgainstLs(benchmark::State& state, int column, const char* lsOptions)
{
    const std::string& root = BenchFolder();
    RegisterProgramResources();
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    ScopedDriveTable table(root + "-drives.txt", "drive C type=fixed folder=" + root + "\n" +
                                                     "drive E type=fixed folder=" + root + "\n");
    CListHost host;
    host.Create((UINT)IDD_WIZARD_FRAME, nullptr);
    host.ShowWindow(SW_SHOW);
    host.m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                       CRect(0, 0, 600, 400), &host, 1034);
    if (!host.m_list.Init()) {
        state.SkipWithError("no system image lists");
        return;
    }
    std::string ls = "LC_ALL=C ls " + std::string(lsOptions) + " --time-style=full-iso '" + root + "/Big' > /dev/null";
    double listTotal = 0, lsTotal = 0;
    int rows = 0;
    size_t textBytes = 0;
    for (auto _ : state) {
        CFolderFileList::s_sortColumn = column;
        CFolderFileList::s_sortDirection = kSortAscending;
        auto t0 = std::chrono::steady_clock::now();
        host.m_list.ShowFolder("E:\\Big\\");
        rows = host.m_list.GetRowCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c)
                textBytes += static_cast<size_t>(host.m_list.GetCellText(r, c).GetLength());
        auto t1 = std::chrono::steady_clock::now();
        if (std::system(ls.c_str()) != 0) {
            state.SkipWithError("ls");
            return;
        }
        auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        listTotal += Seconds(t0, t1);
        lsTotal += Seconds(t1, t2);
    }
    benchmark::DoNotOptimize(textBytes);
    double runs = static_cast<double>(state.iterations());
    state.counters["ls_s"] = lsTotal / runs;
    state.counters["ratio"] = lsTotal > 0 ? listTotal / lsTotal : 0;
    state.counters["rows"] = rows;
    host.DestroyWindow();
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
}

void BM_FileListByName(benchmark::State& state)
{
    FileListAgainstLs(state, 0, "-l");
}

void BM_FileListByDate(benchmark::State& state)
{
    FileListAgainstLs(state, 3, "-lt");
}

} // namespace

BENCHMARK(BM_FileListByName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FileListByDate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
