/*
 * Shows a message dialog whose OK button is drawn from bitmaps, and paints its icon itself while
 * minimised.
 */
#include "wizard/SkinMessageDlg.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"
#include "ui/DialogIcon.h"

CSkinMessageDlg::CSkinMessageDlg(CWnd* parent) : CDialog(IDD_SKIN_MESSAGE, parent)
{
    // LoadIcon returns a shared icon, so the dialog has no handle to destroy.
    m_icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION_ICON));
}

BEGIN_MESSAGE_MAP(CSkinMessageDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

void CSkinMessageDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
}

BOOL CSkinMessageDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_ok before its bitmaps are set.
    CDialog::OnInitDialog();
    SetDialogIcons(this, m_icon);
    // The final 0 leaves the button without a disabled bitmap.
    m_ok.SetBitmapIds(IDB_DIALOG_BUTTON_U, IDB_DIALOG_BUTTON_D, IDB_DIALOG_BUTTON_F, 0);
    m_ok.SizeToBitmap();
    return TRUE;
}

void CSkinMessageDlg::OnPaint()
{
    if (IsDialogMinimised(this))
        PaintMinimisedIcon(this, m_icon);
    else
        Default();
}

HCURSOR CSkinMessageDlg::OnQueryDragIcon()
{
    return (HCURSOR)m_icon;
}
