#include "wizard/ScanPageBase.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "resources/resource.h"
#include "ui/PageUtilities.h"

namespace {
// The maker's web page behind the hidden logo: a neutral placeholder.
const char kMakerPage[] = "https://www.example.com/";

// Loads the skin bitmaps, moves the button to (x, y) and sizes it to its up bitmap.
void PlaceScanPageButton(CSkinButton& button, CWnd* page, UINT id, UINT up, UINT down, UINT hover, int x, int y)
{
    if (!button.SubclassDlgItem(id, page))
        return;
    button.SetBitmapIds(up, down, hover, 0);
    button.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    button.SizeToBitmap();
}

} // namespace

CScanPageBase::CScanPageBase(UINT templateId, CWnd* parent) : CWizardPage(templateId, parent) {}

BEGIN_MESSAGE_MAP(CScanPageBase, CWizardPage)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_SCAN_START, OnStartCommand)
    ON_COMMAND(IDC_SCAN_CANCEL, OnCancelButton)
    ON_COMMAND(IDC_PAGE_HELP, OnHelpButton)
    ON_COMMAND(IDC_PAGE_LOGO, OnLogoButton)
END_MESSAGE_MAP()

BOOL CScanPageBase::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceScanPageButton(m_cancel, this, IDC_SCAN_CANCEL, IDB_CANCEL_U, IDB_CANCEL_D, IDB_CANCEL_F, 320, 310);
    PlaceScanPageButton(m_help, this, IDC_PAGE_HELP, IDB_HELP_U, IDB_HELP_D, IDB_HELP_F, 682, 13);
    PlaceScanPageButton(m_logo, this, IDC_PAGE_LOGO, IDB_LOGO_U, IDB_LOGO_D, IDB_LOGO_F, 30, 525);
    if (m_logo.GetSafeHwnd()) {
        m_logo.ShowWindow(SW_HIDE);
        m_logo.m_useMask = 0;
    }
    return TRUE;
}

void CScanPageBase::SetUpMessage(CWnd& message, int x, int y, int width, int height)
{
    // The application font is the dialog font until the application object offers its own.
    message.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD mode = m_document ? m_document->m_mode : 0;
    message.SetWindowText(LoadStringText(IsMailClientScanMode(mode) ? IDS_SCANNING_MAIL : IDS_SCANNING_DISK).c_str());
}

LONGLONG CScanPageBase::CurrentSecond()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (LONGLONG)((((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime) / 10000000ull);
}

void CScanPageBase::OnTimer(UINT_PTR id)
{
    if (id != SCAN_START_TIMER || !IsWindowVisible())
        return;
    KillTimer(SCAN_START_TIMER);
    PostMessage(WM_COMMAND, IDC_SCAN_START, 0);
}

void CScanPageBase::OnDestroy()
{
    KillTimer(SCAN_START_TIMER);
    CWizardPage::OnDestroy();
}

bool CScanPageBase::Step()
{
    PumpOneMessage(this);
    return m_cancelFlag == 1;
}

void CScanPageBase::OnStartCommand()
{
    UpdateData(TRUE);
    RunScan();
    // The frame destroys this page inside the send: nothing of it is touched after.
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, 0, IDC_SCAN_START);
}

void CScanPageBase::OnHelpButton()
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_COMMAND, 0, IDC_PAGE_HELP);
}

void CScanPageBase::OnLogoButton()
{
    OpenWithShell(kMakerPage, SW_SHOWNORMAL);
}
