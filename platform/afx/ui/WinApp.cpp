#include "platform/afx/ui/WinApp.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/MessageBox.h"
#include "platform/winui/RichEdit.h"
#include "platform/winui/UiLayer.h"

#include <QApplication>
#include <QThread>
#include <QCursor>

namespace {

CWinApp* g_app = nullptr;

class MessageBoxPrompt : public IUserPrompt {
public:
    int ShowMessageBox(UINT, const std::string& text, const std::string& caption, UINT style) override
    {
        if (!winui::IsUiRunning())
            return IDCANCEL;
        CWnd* main = AfxGetMainWnd();
        HWND owner = ::GetActiveWindow();
        if (!owner && main)
            owner = main->m_hWnd;
        return ShowMessageBoxWindow(owner, text, caption.empty() ? AfxGetAppTitle() : caption, style);
    }
};
MessageBoxPrompt g_prompt;

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

void CWinApp::OnHelp()
{
    WinHelp(0, HELP_FINDER);
}

int CWinApp::Run(int& argc, char** argv)
{
    winui::StartUi(argc, argv);
    AfxInstallWindowHooks();
    AfxRegisterMessageBoxPrompt();
    SetPromptCaption(AfxGetAppTitle());
    if (InitInstance() && m_pMainWnd && m_pMainWnd->m_hWnd) {
        // A main window left open by InitInstance runs until WM_QUIT.
        MSG msg;
        while (::GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    int code = ExitInstance();
    m_pMainWnd = nullptr;
    if (GetUserPrompt() == &g_prompt)
        SetUserPrompt(nullptr);
    winui::StopUi();
    return code;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    if (g_app && g_app->m_pMainWnd)
        return g_app->m_pMainWnd;
    return CDialog::OutermostModal();
}

std::string AfxGetAppTitle()
{
    std::string title = LoadStringText(AFX_IDS_APP_TITLE);
    if (!title.empty())
        return title;
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
    std::string name(path, n);
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT)
{
    return PromptMessage(0, text ? text : "", type, AfxGetAppTitle().c_str());
}

int AfxMessageBox(UINT stringId, UINT type, UINT)
{
    return PromptMessage(stringId, LoadStringText(stringId), type, AfxGetAppTitle().c_str());
}

void AfxRegisterMessageBoxPrompt()
{
    SetUserPrompt(&g_prompt);
}

BOOL AfxInitRichEdit2()
{
    return winui::RegisterRichEditClass() ? TRUE : FALSE;
}

void AfxEnableControlContainer() {}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    return app->Run(argc, argv);
}

namespace {
// The cursor is the interface thread's: workers leave it alone.
bool OnInterfaceThread()
{
    QCoreApplication* app = QApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void CCmdTarget::BeginWaitCursor()
{
    if (OnInterfaceThread())
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CCmdTarget::EndWaitCursor()
{
    if (OnInterfaceThread())
        QApplication::restoreOverrideCursor();
}

CWaitCursor::CWaitCursor()
{
    if (OnInterfaceThread()) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

CWaitCursor::~CWaitCursor()
{
    Restore();
}

void CWaitCursor::Restore()
{
    if (m_set && OnInterfaceThread())
        QApplication::restoreOverrideCursor();
    m_set = false;
}
