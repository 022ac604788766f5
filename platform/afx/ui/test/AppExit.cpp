// Start and exit of an application with a static document and a static
// font: run under the sanitizers by CTest. The statics outlive the
// QApplication and must not touch Qt when they go.
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"

#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct AppFont {
    HFONT handle = nullptr;
    ~AppFont()
    {
        if (handle)
            DeleteObject(handle);
    }
};

AppFont g_font;
CDocument g_document;

class CQuickDialog : public CDialog {
public:
    std::vector<BYTE> m_template;
    CQuickDialog()
    {
        DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 100, 50, "frame");
        b.Item("Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 50, 14);
        m_template = b.Bytes();
        InitModalIndirect(m_template.data(), m_template.size());
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }
};

class CTestApp : public CWinApp {
public:
    int m_result = -1;
    BOOL InitInstance() override
    {
        if (!AfxInitRichEdit2())
            return FALSE;
        AfxEnableControlContainer();
        g_document.OnNewDocument();
        g_font.handle = winui::CreateDialogFont("MS UI Gothic", 9, 400, false);
        QFont font = winui::FontFromHandle(g_font.handle);
        if (font.pixelSize() != 12)
            return FALSE;
        CQuickDialog dlg;
        m_result = (int)dlg.DoModal();
        return FALSE;
    }
    int ExitInstance() override { return m_result == IDOK ? 0 : 1; }
};

CTestApp theApp;

} // namespace

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int code = AfxWinMain(argc, argv);
    std::printf("exit code %d\n", code);
    return code;
}
