// CImageList over the layer's image lists; the object owns its list.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/winui/ImageList.h"

class CImageList {
public:
    CImageList() = default;
    virtual ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // The bitmap's images (of its width cut in cx-wide pieces) with a
    // mask from the colour given (CLR_NONE: no mask).
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    int Add(CBitmap* bitmap, CBitmap* mask);
    int Add(CBitmap* bitmap, COLORREF mask);
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    BOOL Replace(int index, CBitmap* bitmap, CBitmap* mask)
    {
        return ImageList_Replace(m_hImageList, index, bitmap ? (HBITMAP)bitmap->m_hObject : nullptr,
                                 mask ? (HBITMAP)mask->m_hObject : nullptr);
    }
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    // Image src (of srcList, else of this list) to dst; ILCF_SWAP exchanges them.
    BOOL Copy(int dst, int src, UINT flags = ILCF_MOVE)
    {
        return ImageList_Copy(m_hImageList, dst, m_hImageList, src, flags);
    }
    BOOL Copy(int dst, CImageList* srcList, int src, UINT flags = ILCF_MOVE)
    {
        return srcList && ImageList_Copy(m_hImageList, dst, srcList->m_hImageList, src, flags);
    }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
    BOOL Draw(CDC* dc, int index, POINT point, UINT style)
    {
        return dc && ImageList_Draw(m_hImageList, index, dc->m_hDC, point.x, point.y, style);
    }
};
