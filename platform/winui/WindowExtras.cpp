#include "platform/winui/WindowExtras.h"

#include "platform/winui/GdiObjects.h"
#include "platform/winui/UiLayer.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace winui {

bool SetTopLevelIcon(HWND hwnd, HICON icon)
{
    QWidget* widget = WidgetOf(hwnd);
    if (!widget)
        return false;
    QImage image = icon ? IconImage(icon) : QImage();
    widget->window()->setWindowIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    return true;
}

SIZE IconSize(HICON icon)
{
    QImage image = icon ? IconImage(icon) : QImage();
    if (image.isNull())
        return SIZE{32, 32};
    return SIZE{image.width(), image.height()};
}

} // namespace winui
