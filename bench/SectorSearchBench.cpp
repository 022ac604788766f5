// The sector search's forward pass for a 4-byte pattern that the data does
// not hold, over a 1 GiB disk pane (random bytes, in the page cache), one
// message pumped per sector, against `LC_ALL=C grep -c -F` and `cat` of the
// same file in the same run (best of three each); and the cost of one pump.
//
// Counters: mb_s (ours), grep_mb_s, cat_mb_s, vs_grep and vs_cat (our MB/s
// over theirs); BM_PumpOneMessage's time is one pump with an empty queue.
#include "bench/SectorPaneBenchSetup.h"

#include "core/CancelPump.h"
#include "sectortools/ui/SectorSearchForTest.h"
#include "testsupport/ScriptedPrompt.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const ULONGLONG kGiB = 1ULL << 30;

void BM_SearchAbsentPattern1GiB(benchmark::State& state)
{
    SectorPaneBenchSetup s("head -c 1073741824 /dev/urandom > f.img", 640, 400);
    if (!s.ok) {
        state.SkipWithError("no source");
        return;
    }
    const std::string image = "'" + s.File("f.img") + "'";
    const std::string patternFile = s.File("pattern");
    // Four bytes the image does not hold (grep -c answers 0).
    std::string pattern;
    for (unsigned seed = 1; seed < 64 && pattern.empty(); ++seed) {
        std::string candidate = {char(0xA5 ^ seed), char(0x3C + seed), char(0xF0 - seed), char(0x5A ^ (seed * 7))};
        WriteHostFile(patternFile, candidate + "\n");
        if (RunTool("LC_ALL=C grep -q -a -F -f '" + patternFile + "' " + image) == 1)
            pattern = candidate;
    }
    if (pattern.empty()) {
        state.SkipWithError("no absent pattern");
        return;
    }
    CPaneSearchHost host(s.pane);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    auto* dialog = new CSectorSearchDlg(nullptr);
    dialog->m_host = &host;
    dialog->m_document = &s.doc;
    if (!dialog->CreateModeless()) {
        state.SkipWithError("no dialog");
        return;
    }
    dialog->m_hex.SetData(reinterpret_cast<const BYTE*>(pattern.data()), 4);
    dialog->OnAdd();
    double best = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            s.pane.GoToByte(0);
            const auto start = std::chrono::steady_clock::now();
            dialog->OnFind();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    CSectorSearchDlg::DestroyTool(dialog);
    const double grep = BestSeconds("LC_ALL=C grep -c -a -F -f '" + patternFile + "' " + image + " > /dev/null; true", 3);
    const double cat = BestSeconds("cat " + image + " > /dev/null", 3);
    const double mb = (double)kGiB / 1e6;
    state.counters["mb_s"] = mb / best;
    state.counters["grep_mb_s"] = grep > 0 ? mb / grep : 0;
    state.counters["cat_mb_s"] = cat > 0 ? mb / cat : 0;
    state.counters["vs_grep"] = grep > 0 ? grep / best : 0;
    state.counters["vs_cat"] = cat > 0 ? cat / best : 0;
    state.counters["messages"] = (double)prompt.Shown().size();
    RunTool("rm -f " + image);
}
BENCHMARK(BM_SearchAbsentPattern1GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// One pump of the search's loop with nothing waiting.
void BM_PumpOneMessage(benchmark::State& state)
{
    RegisterProgramResources();
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    CWnd window;
    LPCSTR cls = AfxRegisterWndClass(0);
    window.CreateEx(0, cls, "pump", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0);
    for (auto _ : state)
        PumpOneMessage(&window);
    window.DestroyWindow();
}
// The time per iteration is the cost of one pump.
BENCHMARK(BM_PumpOneMessage)->Unit(benchmark::kMicrosecond);

} // namespace
