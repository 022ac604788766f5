// The drive-type icons the drive lists show in their small-image slot.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

class CDriveTypeIcons {
public:
    // Makes the icons once and gives them to the list as its small images.
    void Attach(CListCtrl& list);
    // Takes them back: the list must not keep a handle to images that go with their owner.
    void Detach(CListCtrl& list);
    // The image of a drive type (GetDriveType's answer); 0 for other types.
    int ImageOf(UINT driveType) const;

private:
    CImageList m_images;
    int m_removableImage = 0;
    int m_fixedImage = 0;
    int m_ramDiskImage = 0;
    int m_cdromImage = 0;
};
