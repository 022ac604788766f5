// The lost-data task in the wizard: from the source page's Scan (drive E
// opened, 1028 sent to the frame) to a filled page 255, against
// `fsprobe carve E:` on the same image in the same run. The image is the
// FAT32 image of tools/bench/make-carve-images.sh, named by the environment
// variable LOST_DATA_IMAGE.
//
// Counters: carve_s (fsprobe carve, seconds per run), ratio (wizard /
// carve), finds (records in the found-type lists), types (tree folders).
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "wizard/LostFileResultPage.h"
#include "wizard/WizardFrameDlg.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Runs the wizard's lost-data scan and then fsprobe's carve on the same image, and compares their
// times. Each iteration builds a new document, registry and frame window, walks to the source page
// untimed, and then times opening the drive through to the filled result page. The counts are read
// before the window is destroyed, and the carve runs after that with its own clock. Both sides use
// one drive table file, so drive E is the same image for both.
std::string ProgramFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    // readlink does not terminate the string; the buffer was passed one byte short to leave room
    // for this.
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_LostDataScanToResultPage(benchmark::State& state)
{
    const char* image = std::getenv("LOST_DATA_IMAGE");
    if (!image || access(image, R_OK) != 0) {
        state.SkipWithError("LOST_DATA_IMAGE names no image");
        return;
    }
    RegisterProgramResources();
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    AfxInitRichEdit2();
    std::string config = ProgramFolder() + "/lost-data-bench-drives.txt";
    ScopedDriveTable table(config, std::string("drive E type=3 image=") + image + " fs=FAT32");
    std::string fsprobe = ProgramFolder() + "/../tools/fsprobe/fsprobe";
    // The child process is pointed at the drive table through CORVESSA_DRIVES. The quotes keep
    // paths with spaces whole.
    std::string carve = "CORVESSA_DRIVES='" + config + "' '" + fsprobe + "' carve E: > /dev/null";
    double wizardTotal = 0, carveTotal = 0;
    int finds = 0, types = 0, last = 0;
    for (auto _ : state) {
        CCorvessaDoc doc;
        if (!doc.OnNewDocument()) {
            state.SkipWithError("engine");
            return;
        }
        CCustomFormatList formats;
        // Declared after doc and so destroyed before it, which is why the document's pointers to
        // both are cleared at the end of the iteration.
        CFileTypeRegistry registry;
        doc.SetCustomFormats(&formats);
        doc.SetFileTypeRegistry(&registry);
        registry.RebuildTypeList(doc);
        auto frame = std::make_unique<CWizardFrameDlg>(nullptr);
        frame->Create(IDD_WIZARD_FRAME, nullptr);
        frame->ShowWindow(SW_SHOW);
        // Handles the messages from creating and showing the frame now, so that they do not fall
        // into the timed part.
        winui::test::PumpAll();
        // Main menu, file recovery, lost data: the source page.
        frame->SendMessage(WM_COMMAND, 0, 1002);
        frame->SendMessage(WM_COMMAND, 0, 1016);
        winui::test::PumpAll();
        // What the source page does with drive E chosen: the drive opened, Scan.
        auto t0 = std::chrono::steady_clock::now();
        CRecoveryEngine& engine = doc.m_engine;
        CDiskVolume* volume = engine.GetVolume();
        if (!volume) {
            state.SkipWithError("volume");
            return;
        }
        // The old source state is cleared first, then the source is set and opened, and the
        // allocation tables are loaded once the open has returned 1. All of it falls within the
        // measured time.
        volume->ResetSourceState(FALSE);
        engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
        doc.m_volume = volume;
        if (volume->OpenSource("E:\\", SOURCE_LOGICAL) != 1) {
            state.SkipWithError("open");
            return;
        }
        volume->LoadAllocationTables();
        frame->SendMessage(WM_COMMAND, 0, 1028);
        // Messages are handled until the result page is current, with a sleep of 100 microseconds
        // when there were none. The limit on rounds ends the wait if that page never comes; the
        // "page" counter then shows where the wizard stood.
        for (int i = 0; i < 100000 && frame->GetCurrentPageId() != IDD_PAGE_LOST_RESULT; ++i)
            if (winui::test::PumpAll() == 0)
                usleep(100);
        int reached = frame->GetCurrentPageId();
        // Becoming current is not the end: messages still queued for the result page are handled
        // before the clock stops.
        winui::test::PumpAll();
        auto t1 = std::chrono::steady_clock::now();
        last = reached;
        WizardPageEntry* entry = frame->GetCurrentEntry();
        auto* page = entry ? dynamic_cast<CLostFileResultPage*>(entry->page) : nullptr;
        // -1 stands for a current page that is not the result page, as opposed to 0 for one with
        // an empty tree.
        types = page ? page->GetList().GetItemCount() : -1;
        finds = 0;
        // Adds up the found lists of all types, skipping types that have none. The sum restarts in
        // each iteration, so the counter shows the last run.
        for (int t = 0; t < registry.GetCount(); ++t)
            if (CFileRecordList* list = registry.GetFoundList(t))
                finds += list->GetCount();
        frame->DestroyWindow();
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        // The window is gone by now, so the document can let go of the registry and formats before
        // they are destroyed.
        doc.SetFileTypeRegistry(nullptr);
        doc.SetCustomFormats(nullptr);
        auto c0 = std::chrono::steady_clock::now();
        if (std::system(carve.c_str()) != 0) {
            state.SkipWithError("fsprobe carve");
            return;
        }
        auto c1 = std::chrono::steady_clock::now();
        // The benchmark is registered with manual time, so this is the value reported; the setup,
        // the teardown and the carve stay out of it.
        state.SetIterationTime(Seconds(t0, t1));
        wizardTotal += Seconds(t0, t1);
        carveTotal += Seconds(c0, c1);
    }
    double runs = (double)state.iterations();
    state.counters["carve_s"] = carveTotal / runs;
    // Above 1 the wizard is slower: 30 s in total against 20 s of carving gives 1.5.
    state.counters["ratio"] = carveTotal > 0 ? wizardTotal / carveTotal : 0;
    state.counters["finds"] = finds;
    state.counters["types"] = types;
    state.counters["page"] = last;
}

} // namespace

BENCHMARK(BM_LostDataScanToResultPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
