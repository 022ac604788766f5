/*
 * Replaces the held bitmap with one loaded from a BMP file.
 */
#include "ui/DibBitmap.h"

#include "platform/winui/Gdi.h"

BOOL CDibBitmap::LoadFromFile(LPCSTR path)
{
    // The old bitmap is lost even when the load fails.
    DeleteObject();
    HANDLE loaded = ::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    return Attach((HGDIOBJ)loaded);
}
