/*
 * Offers the copy effect for whatever is dragged over, without looking at the data; the drop
 * itself decides, and fails with no map set.
 */
#include "sectortools/ui/FatMapDropTarget.h"

#include "sectortools/ui/FatMapCtrl.h"

DROPEFFECT CFatMapDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_COPY;
}

DROPEFFECT CFatMapDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_COPY;
}

BOOL CFatMapDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point)
{
    return m_map && m_map->DropClusterValue(data, point);
}
