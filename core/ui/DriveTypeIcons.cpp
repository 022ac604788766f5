/*
 * Builds one small image list with an icon for each of four drive types, lends it to a list
 * control and turns a GetDriveType value into an image index. Attach comes first, since the
 * indexes are 0 until the icons are added; Detach must run while the images still exist.
 */
#include "core/ui/DriveTypeIcons.h"

#include "platform/win32/DriveTable.h"
#include "platform/winui/WinResources.h"

namespace {

const UINT kRemovableIcon = 133;
const UINT kFixedIcon = 134;
const UINT kRamDiskIcon = 422;
const UINT kCdromIcon = 421;

int AddIcon(CImageList& images, UINT id)
{
    return images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(id)));
}

} // namespace

void CDriveTypeIcons::Attach(CListCtrl& list)
{
    // A later Attach reuses the images. The order of adding sets the indexes: removable 0, fixed
    // 1, RAM disk 2, CD-ROM 3.
    if (!m_images.GetSafeHandle() && m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1)) {
        m_removableImage = AddIcon(m_images, kRemovableIcon);
        m_fixedImage = AddIcon(m_images, kFixedIcon);
        m_ramDiskImage = AddIcon(m_images, kRamDiskIcon);
        m_cdromImage = AddIcon(m_images, kCdromIcon);
    }
    list.SetImageList(&m_images, LVSIL_SMALL);
}

void CDriveTypeIcons::Detach(CListCtrl& list)
{
    if (list.GetSafeHwnd())
        list.SetImageList((HIMAGELIST) nullptr, LVSIL_SMALL);
}

int CDriveTypeIcons::ImageOf(UINT driveType) const
{
    switch (driveType) {
    case DRIVE_REMOVABLE:
        return m_removableImage;
    case DRIVE_FIXED:
        return m_fixedImage;
    case DRIVE_CDROM:
        return m_cdromImage;
    case DRIVE_RAMDISK:
        return m_ramDiskImage;
    default:
        return 0;
    }
}
