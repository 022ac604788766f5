/*
 * Sets a dialog's icons and paints the icon by hand while the window is minimised. A dialog's
 * WM_PAINT asks IsDialogMinimised first and then calls PaintMinimisedIcon, which gets its position
 * from CentredIconPosition.
 */
#include "ui/DialogIcon.h"

#include "platform/afx/ui/Dc.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WindowIconDefs.h"

void SetDialogIcons(CWnd* window, HICON icon)
{
    if (!window || !window->GetSafeHwnd())
        return;
    window->SendMessage(WM_SETICON, ICON_BIG, (LPARAM)icon);
    window->SendMessage(WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

BOOL IsDialogMinimised(const CWnd* window)
{
    return window && window->GetSafeHwnd() && ::IsIconic(window->m_hWnd);
}

POINT CentredIconPosition(const RECT& client, HICON icon)
{
    // Without usable icon details the size stays 32 x 32. In a client 100 wide that gives (100 -
    // 32 + 1) / 2 = 34.
    winui::IconInfo info;
    int width = 32, height = 32;
    if (icon && winui::GetIconDetails(icon, info) && info.width > 0 && info.height > 0) {
        width = info.width;
        height = info.height;
    }
    return POINT{(client.right - client.left - width + 1) / 2, (client.bottom - client.top - height + 1) / 2};
}

void PaintMinimisedIcon(CWnd* window, HICON icon)
{
    if (!window || !window->GetSafeHwnd())
        return;
    // Constructing the paint DC validates the update region; without it WM_PAINT would keep
    // coming.
    CPaintDC dc(window);
    window->SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);
    RECT client{};
    window->GetClientRect(&client);
    POINT at = CentredIconPosition(client, icon);
    if (icon)
        dc.DrawIcon(at.x, at.y, icon);
}
