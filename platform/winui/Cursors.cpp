// Cursor handles as Qt cursors.
#include "platform/winui/Cursors.h"

#include "platform/winui/GdiObjects.h"
#include "platform/winui/WinResources.h"

#include <QPixmap>

#include <algorithm>

namespace winui {

namespace {

// Linear search over the predefined cursor ids: 32644, for instance, gives Qt::SizeHorCursor, and
// an id missing from the table falls through to the arrow.
Qt::CursorShape StandardShape(WORD id)
{
    struct Entry {
        WORD id;
        Qt::CursorShape shape;
    };
    static constexpr Entry kShapes[] = {
        {32512, Qt::ArrowCursor},        // IDC_ARROW
        {32513, Qt::IBeamCursor},        // IDC_IBEAM
        {32514, Qt::WaitCursor},         // IDC_WAIT
        {32515, Qt::CrossCursor},        // IDC_CROSS
        {32516, Qt::UpArrowCursor},      // IDC_UPARROW
        {32642, Qt::SizeFDiagCursor},    // IDC_SIZENWSE
        {32643, Qt::SizeBDiagCursor},    // IDC_SIZENESW
        {32644, Qt::SizeHorCursor},      // IDC_SIZEWE
        {32645, Qt::SizeVerCursor},      // IDC_SIZENS
        {32646, Qt::SizeAllCursor},      // IDC_SIZEALL
        {32648, Qt::ForbiddenCursor},    // IDC_NO
        {32649, Qt::PointingHandCursor}, // IDC_HAND
        {32650, Qt::BusyCursor},         // IDC_APPSTARTING
        {32651, Qt::WhatsThisCursor},    // IDC_HELP
    };
    for (const Entry& e : kShapes)
        if (e.id == id)
            return e.shape;
    return Qt::ArrowCursor;
}

} // namespace

QCursor QtCursorOf(HCURSOR cursor)
{
    // Tested ahead of the cast because null means a hidden cursor, while a handle that fails the
    // cast shows the arrow.
    if (!cursor)
        return QCursor(Qt::BlankCursor);
    auto* o = GdiCast<HICON__>(cursor);
    if (!o)
        return QCursor(Qt::ArrowCursor);
    // A nonzero id decides the shape here, so no image is built for standard cursors.
    if (o->standardId != 0)
        return QCursor(StandardShape(o->standardId));
    QImage image = IconImage(cursor);
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    // The hot spot is held inside the bitmap: with a width of 32, an x of 40 becomes 31. The null
    // check above keeps width() - 1 from wrapping to a huge DWORD.
    int hx = (int)std::min<DWORD>(o->xHotspot, (DWORD)image.width() - 1);
    int hy = (int)std::min<DWORD>(o->yHotspot, (DWORD)image.height() - 1);
    return QCursor(QPixmap::fromImage(image), hx, hy);
}

} // namespace winui
