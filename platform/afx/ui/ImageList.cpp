#include "platform/afx/ui/ImageList.h"

#include "platform/winui/WinResources.h"

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask)
{
    CBitmap bitmap;
    BITMAP bm{};
    if (!bitmap.LoadBitmap(bitmapId) || !bitmap.GetBitmap(&bm))
        return FALSE;
    if (!Create(cx, bm.bmHeight, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0u), cx ? bm.bmWidth / cx : 1, grow))
        return FALSE;
    return Add(&bitmap, mask) >= 0;
}

BOOL CImageList::Attach(HIMAGELIST list)
{
    if (!list || m_hImageList)
        return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    return ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask)
{
    return bitmap ? ImageList_Add(m_hImageList, (HBITMAP)bitmap->m_hObject, mask ? (HBITMAP)mask->m_hObject : nullptr)
                  : -1;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask)
{
    if (!bitmap)
        return -1;
    if (mask == CLR_NONE)
        return ImageList_Add(m_hImageList, (HBITMAP)bitmap->m_hObject, nullptr);
    return ImageList_AddMasked(m_hImageList, (HBITMAP)bitmap->m_hObject, mask);
}
