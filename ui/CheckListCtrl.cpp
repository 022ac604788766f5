#include "ui/CheckListCtrl.h"

#include "platform/winui/CommCtrl.h"
#include "platform/winui/ImageList.h"
#include "platform/winui/WinUser.h"

namespace {

const COLORREF kMaskColor = 0xFF00FF;
const int kUnchecked = 1;
const int kChecked = 2;

} // namespace

BEGIN_MESSAGE_MAP(CCheckListCtrl, CListCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
    ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
END_MESSAGE_MAP()

void CCheckListCtrl::SubclassHeader()
{
    if (m_headerSubclassed || !m_hWnd)
        return;
    HWND header = (HWND)SendMessage(LVM_GETHEADER, 0, 0);
    if (header && m_header.SubclassWindow(header))
        m_headerSubclassed = 1;
}

void CCheckListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    SubclassHeader();
}

int CCheckListCtrl::OnCreate(LPCREATESTRUCT create)
{
    (void)create;
    int r = (int)Default();
    if (r != -1)
        SubclassHeader();
    return r;
}

void CCheckListCtrl::OnDestroy()
{
    Default();
    m_headerSubclassed = 0;
}

void CCheckListCtrl::InitCheckImages()
{
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_CHECKBOXES);
    if (!m_checkImages.GetSafeHandle()) {
        // Three 13 x 13 cells: none, unchecked, checked.
        m_checkImages.Create(kCheckBitmap, 13, 1, kMaskColor);
    }
    if (CHeaderCtrl* header = GetHeaderCtrl()) {
        header->SetImageList(&m_checkImages);
        SetHeaderCheck(0, kUnchecked);
    }
}

void CCheckListCtrl::OnGetDispInfoCheck(NMLVDISPINFO* info)
{
    if (!info || !(info->item.mask & LVIF_INDENT))
        return;
    info->item.mask |= LVIF_STATE;
    info->item.stateMask = LVIS_STATEIMAGEMASK;
    bool selected = (GetItemState(info->item.iItem, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    info->item.state = INDEXTOSTATEIMAGEMASK(selected ? kChecked : kUnchecked);
}

void CCheckListCtrl::OnItemStateChanged(NMLISTVIEW* change)
{
    if (!change || change->uNewState == change->uOldState)
        return;
    if (change->iItem >= 0)
        RedrawItems(change->iItem, change->iItem);
    int count = GetItemCount();
    bool all = count > 0 && (int)GetSelectedCount() == count;
    SetHeaderCheck(0, all ? kChecked : kUnchecked);
}

int CCheckListCtrl::GetHeaderCheck(int column)
{
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header || column < 0 || column >= header->GetItemCount())
        return -1;
    HDITEM item{};
    item.mask = HDI_IMAGE;
    if (!header->GetItem(column, &item))
        return -1;
    return item.iImage;
}

int CCheckListCtrl::SetHeaderCheck(int column, int image)
{
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header || column < 0 || column >= header->GetItemCount())
        return 0;
    HDITEM item{};
    item.mask = HDI_FORMAT;
    header->GetItem(column, &item);
    item.mask = HDI_IMAGE | HDI_FORMAT;
    item.fmt |= HDF_IMAGE;
    item.iImage = image;
    header->SetItem(column, &item);
    return 1;
}

POINT CCheckListCtrl::MessagePointInClient() const
{
    DWORD pos = ::GetMessagePos();
    POINT pt{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ::ScreenToClient(m_hWnd, &pt);
    return pt;
}

BOOL CCheckListCtrl::OnColumnClick(NMHDR* header, LRESULT* result)
{
    (void)result;
    NMLISTVIEW* click = (NMLISTVIEW*)header;
    int image = GetHeaderCheck(click->iSubItem);
    if (image <= 0)
        return FALSE; // no check box in this column
    POINT pt = MessagePointInClient();
    if (pt.x >= 20)
        return FALSE; // an ordinary column click: the parent sorts
    if (pt.x > 5 && pt.y > 1 && pt.y <= 16) {
        int next = image == kUnchecked ? kChecked : kUnchecked;
        SetHeaderCheck(click->iSubItem, next);
        if (CHeaderCtrl* h = GetHeaderCtrl())
            h->UpdateWindow();
        SetRedraw(FALSE);
        SetItemState(-1, next == kChecked ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetRedraw(TRUE);
        Invalidate();
    }
    return TRUE;
}

BOOL CCheckListCtrl::OnClick(NMHDR* header, LRESULT* result)
{
    (void)header;
    (void)result;
    LVHITTESTINFO hit{};
    hit.pt = MessagePointInClient();
    int item = SubItemHitTest(&hit);
    if (item >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) && hit.pt.x > 0 && hit.pt.x <= 13) {
        bool selected = (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        SetItemState(item, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
    return FALSE;
}
