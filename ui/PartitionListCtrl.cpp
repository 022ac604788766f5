/*
 * Shows the scanned partitions in a list view with large and small icons. Init needs an existing
 * window and prepares images, columns and rows in that order, and both ways of tearing down unhook
 * the image lists from the control before the lists themselves go.
 */
#include "ui/PartitionListCtrl.h"

#include "core/DiskVolume.h"
#include "core/ui/PartitionRows.h"
#include "engine/CorvessaDoc.h"

CPartitionListCtrl::~CPartitionListCtrl()
{
    if (GetSafeHwnd()) {
        SetImageList((HIMAGELIST) nullptr, LVSIL_NORMAL);
        SetImageList((HIMAGELIST) nullptr, LVSIL_SMALL);
    }
}

void CPartitionListCtrl::Init()
{
    if (!m_largeImages.GetSafeHandle())
        CreatePartitionImages(m_largeImages, 32);
    if (!m_smallImages.GetSafeHandle())
        CreatePartitionImages(m_smallImages, 16);
    SetImageList(&m_largeImages, LVSIL_NORMAL);
    SetImageList(&m_smallImages, LVSIL_SMALL);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    RECT window{};
    GetWindowRect(&window);
    InsertPartitionColumns(*this, window.right - window.left);
    // A size set by the page wins, then the document volume's, then 512, so the rows never get a
    // zero sector size.
    WORD sectorSize = m_sectorSize;
    if (!sectorSize && GetDocument())
        sectorSize = GetDocument()->GetVolumeSectorSize();
    FillPartitionRows(*this, m_partitions, sectorSize ? sectorSize : 512, EmptyPartitionText::None);
}

BOOL CPartitionListCtrl::DestroyWindow()
{
    // Unhooked first, so the control never holds the handle of a deleted image list.
    if (GetSafeHwnd()) {
        SetImageList((HIMAGELIST) nullptr, LVSIL_NORMAL);
        SetImageList((HIMAGELIST) nullptr, LVSIL_SMALL);
    }
    m_largeImages.DeleteImageList();
    m_smallImages.DeleteImageList();
    return CListCtrl::DestroyWindow();
}
