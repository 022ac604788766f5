// The report list of the result pages: a check box per row that mirrors the
// row's selection, and a check box in the first column's header that checks
// or clears every row. The owning page forwards its LVN_GETDISPINFO and
// LVN_ITEMCHANGED handling here.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "ui/XHeaderCtrl.h"

class CCheckListCtrl : public CListCtrl {
public:
    CCheckListCtrl() = default;

    // Check boxes on; the check images (bitmap 591) go to the header, whose
    // first item shows the unchecked box.
    void InitCheckImages();
    // Adds the row's check state (2 selected, 1 not) to a request for column 0.
    void OnGetDispInfoCheck(NMLVDISPINFO* info);
    // Redraws the changed row and sets the header check from the selection.
    void OnItemStateChanged(NMLISTVIEW* change);
    // The header item's image, -1 out of range.
    int GetHeaderCheck(int column);
    // 0 out of range, else 1.
    int SetHeaderCheck(int column, int image);

    CXHeaderCtrl m_header;
    CImageList m_checkImages;
    int m_headerSubclassed = 0;

    static constexpr UINT kCheckBitmap = 591;

protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg BOOL OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void SubclassHeader();
    POINT MessagePointInClient() const;
};
