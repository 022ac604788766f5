#include "tools/previewprobe/PreviewerCommand.h"

#include "archives/ui/PreviewArchiveServices.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/ui/PreviewerDlg.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#include "resources/ProgramResources.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each line of text (CR LF, CR or LF ends one) after its label and a tab;
// a last line break starts no empty line.
void PrintLines(const char* label, std::string text)
{
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.erase(text.size() - (text.size() > 1 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? 2 : 1));
    size_t start = 0;
    do {
        const size_t end = text.find_first_of("\r\n", start);
        printf("%s\t%s\n", label, text.substr(start, end == std::string::npos ? end : end - start).c_str());
        start = end == std::string::npos ? end : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    } while (start != std::string::npos);
}

} // namespace

int RunPreviewerCommand(CCorvessaDoc* document, CFileRecord* record, const std::string& out)
{
    char name[] = "previewprobe";
    char* argv[] = {name, nullptr};
    int argc = 1;
    winui::StartUi(argc, argv);
    RegisterProgramResources();
    AfxInstallWindowHooks();
    AfxInitRichEdit2();
    RegisterArchiveTreeServices();
    RegisterPreviewerViews();
    int status = 1;
    {
        CPreviewerDlg previewer(nullptr);
        if (previewer.Create(CPreviewerDlg::IDD, nullptr)) {
            previewer.m_open = 1;
            previewer.m_preview.m_record = record;
            previewer.m_preview.m_document = document;
            previewer.m_preview.m_spare = 0;
            previewer.ShowWindow(SW_SHOW);
            previewer.ShowItemPreview();
            const CString info = previewer.GetInfoText();
            PrintLines("info", AnsiToUtf8(std::string_view(info.GetString(), (size_t)info.GetLength())));
            printf("view\t%s\n", previewer.ShownViewName());
            if (strcmp(previewer.ShownViewName(), "rich-edit") == 0 && previewer.m_richView) {
                // The text the rich view shows (RTF as laid out), a line each.
                CString shown;
                previewer.m_richView->GetWindowText(shown);
                PrintLines("text", AnsiToUtf8(std::string_view(shown.GetString(), (size_t)shown.GetLength())));
            }
            winui::test::PumpAll();
            status = winui::test::Grab(previewer.m_hWnd, out) ? 0 : 1;
            if (status)
                fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
            previewer.DestroyWindow();
        } else {
            fprintf(stderr, "previewprobe: the Previewer did not open\n");
        }
    }
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
    winui::StopUi();
    return status;
}
