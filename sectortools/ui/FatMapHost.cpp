/*
 * Builds, lays out and closes the window parts that FAT map dialogs have in common. Creation wires
 * a key edit to the map and leaves the focus in it, so that key presses can reach the map; Esc is
 * offered to the map before the dialog; a resize places the map by the same two bands as creation
 * did. CreateFatMapWindows has to run first, since the other two work on the windows it makes.
 */
#include "sectortools/ui/FatMapHost.h"

#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/DiskFatDlg.h"
#include "sectortools/ui/FatMapCtrl.h"

void CreateFatMapWindows(CDialog* host, IFatMapOwner* owner, CFatMapCtrl& map, CKeyForwardEdit& keyEdit,
                         LPCSTR name, int topBand)
{
    LPCSTR mapClass = CFatMapCtrl::RegisterMapClass();
    CRect client;
    host->GetClientRect(&client);
    map.CreateEx(WS_EX_CLIENTEDGE, mapClass, name, WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                 CRect(client.left, client.top + topBand, client.right, client.bottom - FAT_DIALOG_BOTTOM_BAND), host,
                 IDC_FAT_MAP);
    map.SetOwner(owner);
    map.Initialize();
    // The style lacks WS_VISIBLE, so the edit takes the focus without being seen.
    keyEdit.CreateEx(0, "EDIT", "", WS_CHILD | ES_RIGHT, client, host, IDC_FAT_KEY_EDIT);
    keyEdit.SetReadOnly(TRUE);
    keyEdit.m_target = &map;
    keyEdit.SetFocus();
}

BOOL EscapeFatMapDialog(CDialog* host, CFatMapCtrl& map, BOOL modal, bool fileMap)
{
    HWND focus = ::GetFocus();
    if (!map.OnEscape(focus ? CWnd::FromHandle(focus) : nullptr))
        return FALSE;
    if (modal)
        return TRUE;
    // Beside the view the dialog is hidden; it lives as long as its view.
    host->ShowWindow(SW_HIDE);
    if (map.m_view)
        map.m_view->OnFatWindowClosed(fileMap);
    return FALSE;
}

void LayOutFatMapDialog(CDialog* host, CFatMapCtrl& map, int topBand, std::initializer_list<UINT> buttons)
{
    CRect client;
    host->GetClientRect(&client);
    map.MoveWindow(client.left, client.top + topBand, client.Width(),
                   client.Height() - topBand - FAT_DIALOG_BOTTOM_BAND, FALSE);
    {
        CClientDC dc(host);
        dc.FillSolidRect(client.left, client.bottom - FAT_DIALOG_BOTTOM_BAND, client.Width(), FAT_DIALOG_BOTTOM_BAND,
                         ::GetSysColor(COLOR_BTNFACE));
    }
    map.Invalidate();
    for (UINT id : buttons) {
        CWnd* button = host->GetDlgItem(id);
        if (!button)
            continue;
        CRect rect;
        // GetWindowRect answers in screen coordinates while MoveWindow on a child wants client
        // ones; only the top changes, the left edge and the size are kept.
        button->GetWindowRect(&rect);
        ::ScreenToClient(host->m_hWnd, (POINT*)&rect.left);
        ::ScreenToClient(host->m_hWnd, (POINT*)&rect.right);
        button->MoveWindow(rect.left, client.bottom - 32, rect.Width(), rect.Height(), TRUE);
    }
    host->Invalidate();
}
