// The Previewer from ShowItemPreview to its view drawn, on the files that
// bench/previewer-compare.sh makes (PREVIEWER_BENCH_DIR): a 24 MP JPEG, a
// 3 MB text file and a 1 MB HTML page, each a found record on a medium in
// memory, previewed in an offscreen Previewer with the program's services.
#include "archives/ui/PreviewArchiveServices.h"
#include "doctext/PreviewDocumentServices.h"
#include "office/Ole2DocumentChecks.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/ui/PreviewerTestSupport.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Start()
{
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        winui::test::EnsureApplication();
        RegisterProgramResources();
        AfxInstallWindowHooks();
        AfxInitRichEdit2();
        RegisterPreviewServices();
        RegisterOle2DocumentChecks();
        RegisterArchiveTreeServices();
        RegisterPreviewerViews();
        return true;
    }();
    (void)started;
}

void Preview(benchmark::State& state, const char* name, const char* expectedView)
{
    Start();
    const char* dir = getenv("PREVIEWER_BENCH_DIR");
    const std::string bytes = ReadHostFile(std::string(dir ? dir : "/tmp/corvessa-previewer-bench") + "/" + name);
    if (bytes.empty()) {
        state.SkipWithError("run bench/previewer-compare.sh");
        return;
    }
    CDialog parent((UINT)IDD_WIZARD_FRAME, nullptr);
    parent.Create(IDD_WIZARD_FRAME, nullptr);
    parent.ShowWindow(SW_SHOW);
    {
        auto previewer = std::make_unique<CPreviewerDlg>(&parent);
        previewer->Create(CPreviewerDlg::IDD, &parent);
        previewertest::FoundItem item(bytes, name);
        for (auto _ : state) {
            item.ShowIn(*previewer);
            // The chosen view painted.
            ::UpdateWindow(previewer->m_hWnd);
            winui::test::PumpAll();
        }
        if (std::string(previewer->ShownViewName()) != expectedView)
            state.SkipWithError("another view was shown");
        state.counters["bytes"] = (double)bytes.size();
        previewer->DestroyWindow();
        winui::test::PumpAll();
    }
    parent.DestroyWindow();
    winui::test::PumpAll();
}

void BM_PreviewJpeg24MP(benchmark::State& state)
{
    Preview(state, "photo.jpg", "picture");
}
void BM_PreviewText3MB(benchmark::State& state)
{
    Preview(state, "text.txt", "rich-edit");
}
void BM_PreviewHtml1MB(benchmark::State& state)
{
    Preview(state, "page.html", "html");
}

} // namespace

BENCHMARK(BM_PreviewJpeg24MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewText3MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewHtml1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
