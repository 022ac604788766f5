// CTreeCtrl.
#include "platform/afx/ui/TreeCtrl.h"

#include <memory>
#include <unordered_map>

namespace {

// Wraps a list it does not own.
class BorrowedImageList : public CImageList {
public:
    // Detach takes the handle out of the wrapper before the base destructor runs, so the list
    // outlives it.
    ~BorrowedImageList() override { Detach(); }
};

} // namespace

// Keeps one wrapper per handle in a function-local map: asking twice for the same handle gives the
// same pointer. Entries are not erased here, so a caller may hold the pointer but must not delete
// it.
CImageList* TemporaryImageList(HIMAGELIST list)
{
    // A control with no list answers a null handle; it gets no map entry.
    if (!list)
        return nullptr;
    static std::unordered_map<HIMAGELIST, std::unique_ptr<BorrowedImageList>> temporaries;
    // The lookup adds an empty slot for an unknown handle, and the reference lets the code below
    // fill it without a second search.
    auto& slot = temporaries[list];
    if (!slot) {
        slot = std::make_unique<BorrowedImageList>();
        slot->m_hImageList = list;
    }
    return slot.get();
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Window creation looks the class up by name, so registration has to succeed first; otherwise
    // no window is attempted.
    if (!RegisterTreeViewClass())
        return FALSE;
    return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}

// The mask decides which of the arguments the control reads. There is no argument for cChildren,
// so TVIF_CHILDREN in the mask stores 0.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter)
{
    TVINSERTSTRUCT is{};
    is.hParent = parent;
    is.hInsertAfter = insertAfter;
    is.item.mask = mask;
    // The cast is needed because the same structure also serves for reading text back, which makes
    // its pointer non-const.
    is.item.pszText = const_cast<LPSTR>(text);
    is.item.iImage = image;
    is.item.iSelectedImage = selectedImage;
    is.item.state = state;
    is.item.stateMask = stateMask;
    is.item.lParam = lParam;
    return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM insertAfter)
{
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, insertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM insertAfter)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                      insertAfter);
}

// Reads the item's stored cChildren value rather than looking for a child, so a folder marked with
// 1 answers TRUE before anything is inserted under it.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    TVITEM it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    if (!GetItem(&it))
        return FALSE;
    return it.cChildren != 0;
}

BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                        UINT stateMask, LPARAM lParam)
{
    TVITEM it{};
    // The handle bit is added here, so callers pass just the bits of the fields they change; the
    // zeros they give for the rest are ignored.
    it.mask = mask | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = const_cast<LPSTR>(text);
    it.iImage = image;
    it.iSelectedImage = selectedImage;
    it.state = state;
    it.stateMask = stateMask;
    it.lParam = lParam;
    return SetItem(&it);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    // The size passed includes the terminator, so at most 1023 bytes of text come back.
    char buffer[1024] = {};
    TVITEM it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = (int)sizeof(buffer);
    if (!GetItem(&it))
        return CString();
    return CString(buffer);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCSTR text)
{
    return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const
{
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    it.hItem = item;
    // On failure both references keep the values the caller put in them.
    if (!GetItem(&it))
        return FALSE;
    image = it.iImage;
    selectedImage = it.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    return SetItem(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selectedImage, 0, 0, 0);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask)
{
    return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, stateMask, 0);
}

// A failed read also gives 0, so 0 does not tell a missing item from one whose data is 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEM it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!GetItem(&it))
        return 0;
    return (DWORD_PTR)it.lParam;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    return SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, (LPARAM)data);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const
{
    // The message takes its item handle in the first bytes of the rectangle, so rect is an input
    // as well as the result and has to exist before the send.
    if (!rect)
        return FALSE;
    *(HTREEITEM*)rect = item;
    return (BOOL)SendMessage(TVM_GETITEMRECT, (WPARAM)textOnly, (LPARAM)rect);
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const
{
    TVHITTESTINFO info{};
    info.pt = point;
    // The control writes the flags back into info, so they can be copied only after this call.
    HTREEITEM item = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

// A null list sends a null handle, which takes the current list away. The wrapper returned for the
// old list does not own it: destroying that list remains the job of whoever owns it.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int which)
{
    auto old = (HIMAGELIST)SendMessage(TVM_SETIMAGELIST, (WPARAM)which, (LPARAM)(list ? list->m_hImageList : nullptr));
    return TemporaryImageList(old);
}
