#include "wizard/WizardApp.h"

#include "core/SiblingProgram.h"
#include "platform/winui/Termination.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/Prompt.h"
#include "scans/BadSectorDlg.h"
#include "unixfs/ui/UnixLabelScanDlg.h"
#include "wizard/BadSectorQuestion.h"
#include "wizard/saving/DeleteProtection.h"
#include "wizard/PartitionChoiceDlg.h"
#include "wizard/ResultFrame.h"
#include "wizard/WizardFrameDlg.h"

#include <cstdio>

namespace {
const UINT IDS_NO_HELP_FILE = 52010;
} // namespace

CFont& GetApplicationFont()
{
    static CFont font;
    return font;
}

BOOL CreateApplicationFont()
{
    CFont& font = GetApplicationFont();
    if (font.GetSafeHandle())
        return TRUE;
    // Proof quality, fixed pitch, roman family.
    return font.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 2, 17, "MS UI Gothic");
}

BOOL IsAdvancedWindowCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (argv[i][0] == '/' || argv[i][0] == '-') && (argv[i][1] == 's' || argv[i][1] == 'S') &&
            !argv[i][2])
            return TRUE;
    return FALSE;
}

BOOL OpenHelpFile()
{
    if (RunSiblingProgram(kHelpFileName, ""))
        return TRUE;
    // No help file ships with the program: say so rather than do nothing.
    PromptMessageId(IDS_NO_HELP_FILE, MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

namespace {

// The system asks the program to end: the wizard ends as on a cancel command.
void EndOnTermination()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->PostMessage(WM_COMMAND, IDCANCEL, 0);
}

// Once the message loop runs: one line on the standard error that the first
// window is up, for whoever started the program from a shell.
UINT_PTR g_startedTimer = 0;

void CALLBACK SayStarted(HWND, UINT, UINT_PTR, DWORD)
{
    ::KillTimer(nullptr, g_startedTimer);
    g_startedTimer = 0;
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd() || !main->IsWindowVisible())
        return;
    if (auto* frame = dynamic_cast<CWizardFrameDlg*>(main)) {
        if (frame->GetCurrentPageId() == IDD_PAGE_MAIN_MENU)
            std::fprintf(stderr, "corvessa: the wizard's main menu is shown\n");
    } else {
        std::fprintf(stderr, "corvessa: the advanced window is shown\n");
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CWizardApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWizardApp::CWizardApp() : CWinApp(nullptr) {}

void InstallWizardServices()
{
    InstallBadSectorDialog();
    InstallPartitionDialogs();
    InstallUnixLabelScanDialog();
    SetDeleteProtectionTest([](const char* path) { return IsDeleteProtectedPath(CString(path)); });
}

BOOL CWizardApp::InitInstance()
{
    CreateApplicationFont();
    if (!AfxInitRichEdit2())
        return FALSE;
    AfxEnableControlContainer();
    winui::InstallTerminationHandler(EndOnTermination);
    InstallWizardServices();
    g_startedTimer = ::SetTimer(nullptr, 0, 0, SayStarted);
    // 3-D controls need nothing here: every control draws in its 3-D look.
    if (m_advancedWindow) {
        m_exitCode = RunResultFrame();
        return FALSE;
    }
    {
        CWizardFrameDlg frame(nullptr);
        frame.DoModal();
    }
    return FALSE;
}

int CWizardApp::ExitInstance()
{
    return CWinApp::ExitInstance();
}

void CWizardApp::WinHelp(DWORD_PTR, UINT)
{
    OpenHelpFile();
}
