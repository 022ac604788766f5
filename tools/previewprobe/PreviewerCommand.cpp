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
            std::string text = AnsiToUtf8(std::string_view(info.GetString(), (size_t)info.GetLength()));
            size_t start = 0;
            do {
                size_t end = text.find("\r\n", start);
                printf("info\t%s\n", text.substr(start, end == std::string::npos ? end : end - start).c_str());
                start = end == std::string::npos ? end : end + 2;
            } while (start != std::string::npos);
            printf("view\t%s\n", previewer.ShownViewName());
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
