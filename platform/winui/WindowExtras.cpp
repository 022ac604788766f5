/*
 * Answers window queries and icon requests on top of Qt widgets: geometry and styles are gathered
 * through the Win32-style calls, while icons pass through QImage, whose null state stands for no
 * icon.
 */
#include "platform/winui/WindowExtras.h"

#include "platform/win32/LastError.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/UiLayer.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

BOOL WINAPI GetWindowInfo(HWND hwnd, PWINDOWINFO info)
{
    if (!info || !::IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    info->rcWindow = window;
    // The client rectangle starts at zero, so right and bottom are its size; origin 110,130 with
    // size 200x100 gives 110,130,310,230 on screen.
    info->rcClient = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    info->dwStyle = (DWORD)::GetWindowLong(hwnd, GWL_STYLE);
    info->dwExStyle = (DWORD)::GetWindowLong(hwnd, GWL_EXSTYLE);
    info->dwWindowStatus = ::GetForegroundWindow() == hwnd ? 1 : 0; // WS_ACTIVECAPTION
    info->cxWindowBorders = 0;
    info->cyWindowBorders = 0;
    info->atomWindowType = 0;
    info->wCreatorVersion = 0x0500;
    return TRUE;
}

namespace winui {

bool SetTopLevelIcon(HWND hwnd, HICON icon)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return false;
    QImage image = icon ? IconImage(icon) : QImage();
    // A child handle changes its top-level window's icon, and a null image clears it.
    widget->window()->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    return true;
}

SIZE IconSize(HICON icon)
{
    QImage image = icon ? IconImage(icon) : QImage();
    // Callers get a nonzero size even for a null icon.
    if (image.isNull())
        return SIZE{32, 32};
    return SIZE{image.width(), image.height()};
}

} // namespace winui
