// The lost-data scan of page 230 (wizard mode 1016), from the page's start to
// the 1028 it sends to its host, with the built-in recognisers: the
// free-cluster walk of the FAT32 and NTFS images of tools/bench/
// make-carve-images.sh opened as drive E (as the lost-data page opens a
// drive), and the sector walk of the same images opened as physical drive 0
// with the whole image as the partition (as the page opens a partition).
// In the same run: photorec over the same image (freespace beside the
// cluster walk, wholespace beside the sector walk) writing its finds next to
// the image, and cat of the image to /dev/null.
//
// The images are made once beside this program (seed 1; CARVE_BENCH_MIB sets
// their size, 1024 by default). Counters: MBps of the scan, photorec_MBps,
// cat_MBps, vs_photorec and vs_cat (the scan's MB/s over theirs), found.
#include "wizard/ScanTestSupport.h"

#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"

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

long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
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

std::string ImageFolder()
{
    static std::string folder = [] {
        const char* mib = std::getenv("CARVE_BENCH_MIB");
        std::string size = mib && *mib ? mib : "1024";
        std::string path = ProgramFolder() + "/carve-bench-" + size;
        if (!Exists(path + "/ntfs.img")) {
            std::string command = std::string("bash '") + CORVESSA_SOURCE_DIR + "/tools/bench/make-carve-images.sh' '" +
                                  path + "' 1 " + size + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                return std::string();
        }
        return path;
    }();
    return folder;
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

double TimeCommand(const std::string& command)
{
    auto a = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    (void)rc;
    return Seconds(a, std::chrono::steady_clock::now());
}

// The image as physical drive 0, opened raw with all of it as the partition.
bool OpenWholeDisk(CCorvessaDoc& doc, ULONGLONG sectors)
{
    CDiskVolume* volume = doc.m_engine.GetVolume();
    doc.m_volume = volume;
    if (!volume)
        return false;
    doc.ClearResults();
    doc.m_engine.ResetSource();
    volume->ResetSourceState(0);
    volume->m_partitionFixed = 0;
    volume->m_wholeDrive = 0;
    doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE0");
    volume->m_partition.m_startSector = 0;
    volume->m_partition.m_sectorCount = sectors;
    return volume->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_PHYSICAL) == 1;
}

void RunLostDataScan(benchmark::State& state, const char* name, bool sectorWalk)
{
    std::string folder = ImageFolder();
    std::string image = folder + "/" + name;
    if (folder.empty() || !Exists(image)) {
        state.SkipWithError("images missing (make-carve-images.sh failed)");
        return;
    }
    StartUi();
    ScopedDriveTable table(folder + "/drives.txt", "drive E type=3 image=" + image + "\ndisk 0 image=" + image);
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.SetCustomFormats(&formats);
    doc.SetFileTypeRegistry(&registry);
    if (!doc.OnNewDocument()) {
        state.SkipWithError("engine");
        return;
    }
    doc.m_mode = SCAN_MODE_LOST_DATA;
    double mib = (double)FileSize(image) / (1 << 20);
    std::string photorec = "cd '" + folder + "' && rm -rf pr pr.* && photorec /log /d '" + folder + "/pr' /cmd '" +
                           image + "' partition_none,fileopt,everything,enable," +
                           (sectorWalk ? "wholespace" : "freespace") + ",search >/dev/null 2>&1";
    std::string cat = "cat '" + image + "' > /dev/null";
    TimeCommand(cat); // page cache warm
    double scanTotal = 0, photorecTotal = 0, catTotal = 0;
    int found = 0;
    for (auto _ : state) {
        bool opened = sectorWalk ? OpenWholeDisk(doc, (ULONGLONG)FileSize(image) / 512) : OpenDriveE(doc);
        if (!opened) {
            state.SkipWithError("open");
            break;
        }
        CScanTestHost host;
        host.Create(IDD_WIZARD_FRAME, nullptr);
        host.ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        auto t0 = std::chrono::steady_clock::now();
        host.AddPage(IDD_PAGE_SCAN_PROGRESS);
        host.ShowPage(IDD_PAGE_SCAN_PROGRESS);
        while (host.m_commands.empty())
            winui::test::PumpAll();
        auto t1 = std::chrono::steady_clock::now();
        found = 0;
        for (int type = 0; type < registry.GetCount(); ++type)
            if (CFileRecordList* list = registry.GetFoundList(type))
                found += list->GetCount();
        host.DestroyWindow();
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        state.SetIterationTime(Seconds(t0, t1));
        scanTotal += Seconds(t0, t1);
        photorecTotal += TimeCommand(photorec);
        catTotal += TimeCommand(cat);
    }
    TimeCommand("rm -rf '" + folder + "'/pr '" + folder + "'/pr.*");
    doc.SetFileTypeRegistry(nullptr);
    doc.SetCustomFormats(nullptr);
    double runs = (double)state.iterations();
    if (runs == 0 || scanTotal == 0)
        return;
    double scanRate = mib * runs / scanTotal;
    double photorecRate = photorecTotal > 0 ? mib * runs / photorecTotal : 0;
    double catRate = catTotal > 0 ? mib * runs / catTotal : 0;
    state.counters["MBps"] = scanRate;
    state.counters["photorec_MBps"] = photorecRate;
    state.counters["cat_MBps"] = catRate;
    state.counters["vs_photorec"] = photorecRate > 0 ? scanRate / photorecRate : 0;
    state.counters["vs_cat"] = catRate > 0 ? scanRate / catRate : 0;
    state.counters["found"] = found;
}

void BM_LostDataClustersFat32(benchmark::State& state) { RunLostDataScan(state, "fat32.img", false); }
void BM_LostDataSectorsFat32(benchmark::State& state) { RunLostDataScan(state, "fat32.img", true); }
void BM_LostDataClustersNtfs(benchmark::State& state) { RunLostDataScan(state, "ntfs.img", false); }
void BM_LostDataSectorsNtfs(benchmark::State& state) { RunLostDataScan(state, "ntfs.img", true); }

} // namespace

BENCHMARK(BM_LostDataClustersFat32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LostDataSectorsFat32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LostDataClustersNtfs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LostDataSectorsNtfs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
