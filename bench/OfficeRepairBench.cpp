// The Office repair dialog over 200 damaged workbooks (an xlwt workbook with
// its header sector zeroed, so every file is rebuilt), in the same run as
// `docprobe repair` of the same files in one shell loop and as the same
// repairs without the dialog in process (each file opened through the file
// list page, graded and repaired). A last run posts Cancel in the middle and
// measures how long the dialog takes to end.
//
// Counters: files_per_s (dialog), docprobe_files_per_s, ratio (dialog rate /
// docprobe rate), engine_files_per_s (in process), cancel_ms (Cancel posted
// to the dialog's end).
#include "core/RawArray.h"
#include "engine/CorvessaDoc.h"
#include "office/Ole2Reader.h"
#include "office/RepairEntry.h"
#include "office/ui/OfficeRepairDlg.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "wizard/OfficeFileListPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFiles = 200;
const char kWork[] = "/dev/shm/corvessa-office-repair-bench";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Every question answered yes: outputs of earlier runs are replaced.
class YesPrompt : public IUserPrompt {
public:
    YesPrompt() : m_previous(GetUserPrompt()) { SetUserPrompt(this); }
    ~YesPrompt() override { SetUserPrompt(m_previous); }
    int ShowMessageBox(UINT, const std::string&, const std::string&, UINT) override { return IDYES; }

private:
    IUserPrompt* m_previous;
};

bool MakeFiles()
{
    const std::string w = kWork;
    const std::string command =
        "set -e; rm -rf '" + w + "'; mkdir -p '" + w + "/in' '" + w + "/out' '" + w + "/c'; cd '" + w + "';"
        " /usr/bin/python3 -c \"import xlwt\n"
        "b = xlwt.Workbook()\n"
        "for n in range(3):\n"
        "    s = b.add_sheet('Sheet%d' % n)\n"
        "    for r in range(200):\n"
        "        s.write(r, 0, r); s.write(r, 1, 'text %d' % r); s.write(r, 2, r * 1.5)\n"
        "b.save('book.xls')\";"
        " dd if=/dev/zero of=book.xls bs=512 count=1 conv=notrunc status=none;"
        " for i in $(seq 1 " + std::to_string(kFiles) + "); do cp book.xls in/book$i.xls; done";
    return std::system(command.c_str()) == 0;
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

void FillInputs(CRawArray& inputs)
{
    inputs.Init(sizeof(CRepairEntry));
    for (int i = 1; i <= kFiles; ++i) {
        CRepairEntry entry;
        entry.fileName = new CString(("E:\\in\\book" + std::to_string(i) + ".xls").c_str());
        AddRepairEntry(&inputs, entry);
    }
}

void FreeEntries(CRawArray& array)
{
    for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(&array, i); ++i) {
        delete entry->fileName;
        delete entry->text;
    }
}

Clock::time_point g_cancelPosted;
int g_ticks = 0;

void CALLBACK CancelLater(HWND, UINT, UINT_PTR id, DWORD)
{
    if (++g_ticks < 5)
        return;
    ::KillTimer(nullptr, id);
    if (CDialog* dialog = CDialog::OutermostModal()) {
        g_cancelPosted = Clock::now();
        dialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
    }
}

void BM_RepairDialogOver200Workbooks(benchmark::State& state)
{
    if (!MakeFiles()) {
        state.SkipWithError("the workbooks cannot be made (python3-xlwt)");
        return;
    }
    StartUi();
    const std::string w = kWork;
    ScopedDriveTable table(w + "/drives.txt", "drive C type=fixed folder=" + w + "/c fs=NTFS\n"
                                              "drive E type=fixed folder=" + w + " fs=NTFS\n"
                                              "drive T type=fixed folder=" + w + "/out fs=NTFS\n");
    YesPrompt prompt;
    CCorvessaDoc doc;
    if (!doc.OnNewDocument()) {
        state.SkipWithError("engine");
        return;
    }
    doc.m_mode = 1024;
    COfficeFileListPage page;
    double dialogTotal = 0, engineTotal = 0, docprobeTotal = 0, cancelTotal = 0;
    int entries = 0;
    for (auto _ : state) {
        CRawArray results, inputs;
        results.Init(sizeof(CRepairEntry));
        FillInputs(inputs);
        auto t0 = Clock::now();
        {
            COfficeRepairDlg dialog("T:\\", 1024, nullptr, &page, &results, &inputs);
            dialog.DoModal();
        }
        auto t1 = Clock::now();
        entries = results.GetCount();
        FreeEntries(results);

        // The same repairs without the dialog.
        auto e0 = Clock::now();
        for (int i = 0; CRepairEntry* entry = GetRepairEntryAt(&inputs, i); ++i) {
            if (!page.OpenFileAsSource(*entry->fileName))
                continue;
            int code = COle2Reader::AssessDamage(&doc.m_entryReader, doc.m_currentRecord.m_size, 2);
            COle2Reader repairer;
            volatile LONG cancel = 0;
            repairer.RepairDocument(&doc.m_entryReader, &doc.m_currentRecord, code, 2, 932, "T:\\", 1, &cancel,
                                    nullptr, nullptr, nullptr);
            page.CloseCurrentSource();
        }
        auto e1 = Clock::now();

        const std::string loop = "for f in '" + w + "'/in/*.xls; do '" CORVESSA_BINARY_DIR
                                 "/tools/docprobe/docprobe' repair --task excel \"$f\" '" + w +
                                 "/out' --yes > /dev/null || exit 1; done";
        auto d0 = Clock::now();
        if (std::system(loop.c_str()) != 0) {
            state.SkipWithError("docprobe");
            return;
        }
        auto d1 = Clock::now();

        // Cancel posted a few timer ticks into a run.
        CRawArray cancelled;
        cancelled.Init(sizeof(CRepairEntry));
        g_ticks = 0;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &CancelLater);
        {
            COfficeRepairDlg dialog("T:\\", 1024, nullptr, &page, &cancelled, &inputs);
            dialog.DoModal();
        }
        auto c1 = Clock::now();
        ::KillTimer(nullptr, timer);
        FreeEntries(cancelled);
        FreeEntries(inputs);

        state.SetIterationTime(Seconds(t0, t1));
        dialogTotal += Seconds(t0, t1);
        engineTotal += Seconds(e0, e1);
        docprobeTotal += Seconds(d0, d1);
        cancelTotal += Seconds(g_cancelPosted, c1);
        winui::FreeDestroyedWindows();
    }
    const double runs = (double)state.iterations();
    state.counters["entries"] = entries;
    state.counters["files_per_s"] = kFiles * runs / dialogTotal;
    state.counters["engine_files_per_s"] = kFiles * runs / engineTotal;
    state.counters["docprobe_files_per_s"] = kFiles * runs / docprobeTotal;
    state.counters["ratio"] = docprobeTotal / dialogTotal;
    state.counters["cancel_ms"] = 1000.0 * cancelTotal / runs;
    std::system(("rm -rf '" + w + "'").c_str());
}
BENCHMARK(BM_RepairDialogOver200Workbooks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
