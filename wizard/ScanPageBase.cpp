#include "wizard/ScanPageBase.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "resources/resource.h"
#include "wizard/PageFurniture.h"
#include "wizard/WizardApp.h"


CScanPageBase::CScanPageBase(UINT templateId, CWnd* parent) : CWizardPage(templateId, parent) {}

BEGIN_MESSAGE_MAP(CScanPageBase, CWizardPage)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_SCAN_START, OnStartCommand)
    ON_COMMAND(IDC_SCAN_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

BOOL CScanPageBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // No Back while a scan runs.
    if (HIWORD(wParam) == 0 && HandlePageFurnitureCommand(this, LOWORD(wParam), false))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CScanPageBase::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    PlaceSkinButton(this, m_cancel, {IDC_SCAN_CANCEL, IDB_CANCEL_U, IDB_CANCEL_D, IDB_CANCEL_F, 320, 310});
    PlaceHelpAndLogo(this, m_help, m_logo);
    // The start command's button only lends its id; it is never shown.
    if (HWND start = ::GetDlgItem(m_hWnd, IDC_SCAN_START))
        ::ShowWindow(start, SW_HIDE);
    return TRUE;
}

void CScanPageBase::SetUpMessage(CWnd& message, int x, int y, int width, int height)
{
    if (HFONT font = (HFONT)GetApplicationFont().GetSafeHandle())
        message.SendMessage(WM_SETFONT, (WPARAM)font, FALSE);
    message.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD mode = m_document ? m_document->m_mode : 0;
    message.SetWindowText(LoadStringText(IsMailClientMode(mode) ? IDS_SCANNING_MAIL : IDS_SCANNING_DISK).c_str());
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

