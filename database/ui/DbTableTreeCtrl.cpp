/*
 * Shows the document's normal and deleted objects as two branches with check boxes. The byte
 * vectors, one flag per list index, hold what is checked; the state images only mirror them. Item
 * data encodes branch and index, which lets a click or a selection find its flag or record. Set
 * m_document, then call Populate, which loads the check images and calls Fill; Fill must run again
 * when the document's lists change, as flags and item data refer to list positions. ToggleCheck
 * reselects its item so that OnSelChanged notifies the parent.
 */
#include "database/ui/DbTableTreeCtrl.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"

#include <algorithm>
#include <new>

namespace {

const UINT kRootIcon = 136;
const UINT kSelectedRootIcon = 137;
const UINT kObjectIcon = 133;
// The program's check-box strip: 13-pixel cells (none, unchecked, checked) on magenta.
const UINT kCheckBitmap = IDB_CHECK_IMAGES;
const int kCheckCell = 13;
const COLORREF kCheckMask = RGB(255, 0, 255);
// These are state image indexes. Index 0 means no state image, so the strip's first cell is not
// drawn.
const int kUnchecked = 1;
const int kChecked = 2;
// Strips the branch bit from item data: 0x40000005 becomes index 5 of the normal list.
const DWORD_PTR kIndexMask = 0x0FFFFFFF;

// Falls back to the system's predefined icons when there is no application object or it has no
// such icon.
HICON LoadProgramIcon(UINT id)
{
    if (CWinApp* app = AfxGetApp())
        if (HICON icon = app->LoadIcon(id))
            return icon;
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

} // namespace

BEGIN_MESSAGE_MAP(CDbTableTreeCtrl, CTreeCtrl)
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

CDbTableTreeCtrl::CDbTableTreeCtrl() = default;

// A tree view does not destroy the image lists set on it, so that is done here.
CDbTableTreeCtrl::~CDbTableTreeCtrl()
{
    m_icons.DeleteImageList();
    m_checkImages.DeleteImageList();
}

// If the check images cannot be created the tree is still filled. The result is that of Fill,
// false when memory for the flags runs out.
bool CDbTableTreeCtrl::Populate()
{
    m_checkImages.DeleteImageList();
    if (m_checkImages.Create(kCheckBitmap, kCheckCell, 2, kCheckMask))
        SetImageList(&m_checkImages, TVSIL_STATE);
    return Fill();
}

bool CDbTableTreeCtrl::Fill()
{
    m_normalCount = m_document ? m_document->m_dbNormalObjects.GetCount() : 0;
    m_deletedCount = m_document ? m_document->m_dbDeletedObjects.GetCount() : 0;
    // Both vectors are sized before any item is inserted. On failure flags, counts and items are
    // all emptied together, so no item is left without a flag.
    try {
        m_normalFlags.assign((size_t)m_normalCount, 0);
        m_deletedFlags.assign((size_t)m_deletedCount, 0);
    } catch (const std::bad_alloc&) {
        m_normalFlags.clear();
        m_deletedFlags.clear();
        m_normalCount = m_deletedCount = 0;
        DeleteAllItems();
        return false;
    }
    m_normalChecked = m_deletedChecked = false;
    m_icons.DeleteImageList();
    if (m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2)) {
        // The order fixes the image numbers used by the inserts: 0 for a root, 1 for a selected
        // root, 2 for an object.
        for (UINT icon : {kRootIcon, kSelectedRootIcon, kObjectIcon})
            m_icons.Add(LoadProgramIcon(icon));
        SetImageList(&m_icons, TVSIL_NORMAL);
    }
    SetRedraw(FALSE);
    DeleteAllItems();
    const UINT mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    const UINT rootState = TVIS_BOLD | INDEXTOSTATEIMAGEMASK(kUnchecked);
    const UINT rootMask = TVIS_BOLD | TVIS_STATEIMAGEMASK;
    m_normalRoot = InsertItem(mask, LoadStringText(IDS_DB_TREE_NORMAL_ROOT).c_str(), 0, 1, rootState, rootMask,
                              (LPARAM)kNormalRootData, TVI_ROOT, TVI_LAST);
    if (m_document)
        AddObjects(m_normalRoot, m_document->m_dbNormalObjects, kNormalBase);
    m_deletedRoot = InsertItem(mask, LoadStringText(IDS_DB_TREE_DELETED_ROOT).c_str(), 0, 1, rootState, rootMask,
                               (LPARAM)kDeletedRootData, TVI_ROOT, TVI_LAST);
    if (m_document)
        AddObjects(m_deletedRoot, m_document->m_dbDeletedObjects, kDeletedBase);
    SetRedraw(TRUE);
    // Expanding comes after the inserts because an item without children cannot be expanded.
    Expand(m_normalRoot, TVE_EXPAND);
    Expand(m_deletedRoot, TVE_EXPAND);
    SelectItem(m_normalRoot);
    return true;
}

// The item data carries the list index because TVI_SORT places items by name: deleted index 3 gets
// 0x80000003 wherever it lands. A missing record or name gives an item with empty text.
void CDbTableTreeCtrl::AddObjects(HTREEITEM parent, CFileRecordList& list, DWORD_PTR base)
{
    const UINT mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* record = list.GetAt(i);
        const char* name = record && record->GetName() ? record->GetName() : "";
        InsertItem(mask, name, 2, 2, INDEXTOSTATEIMAGEMASK(kUnchecked), TVIS_STATEIMAGEMASK, (LPARAM)(base + (DWORD)i),
                   parent, TVI_SORT);
    }
}

// The state image index sits in bits 12 to 15, so 0x2000 yields 2.
int CDbTableTreeCtrl::GetCheckState(HTREEITEM item) const
{
    return (int)(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12);
}

void CDbTableTreeCtrl::ShowCheck(HTREEITEM item, int state)
{
    if (item)
        SetItemState(item, INDEXTOSTATEIMAGEMASK(state), TVIS_STATEIMAGEMASK);
}

// Sets the item and its direct children only, which is enough for a tree of two levels. It changes
// images, not flags; ToggleCheck fills those itself.
void CDbTableTreeCtrl::SetCheckRecursive(HTREEITEM item, int state)
{
    ShowCheck(item, state);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        ShowCheck(child, state);
}

CFileRecordList* CDbTableTreeCtrl::ListOf(DWORD_PTR data) const
{
    if (!m_document)
        return nullptr;
    // The normal root's data is 0 and has no branch bit, so it needs its own comparison.
    if (data == kNormalRootData || (data & kNormalBase))
        return &m_document->m_dbNormalObjects;
    return &m_document->m_dbDeletedObjects;
}

// Flips one object or a whole branch, and does nothing unless the document has a volume.
void CDbTableTreeCtrl::ToggleCheck(HTREEITEM item)
{
    if (!item || !m_document || !m_document->m_volume)
        return;
    DWORD_PTR data = GetItemData(item);
    const bool root = data == kNormalRootData || data == kDeletedRootData;
    const bool normal = data == kNormalRootData || (data & kNormalBase);
    std::vector<BYTE>& flags = normal ? m_normalFlags : m_deletedFlags;
    bool& rootChecked = normal ? m_normalChecked : m_deletedChecked;
    HTREEITEM rootItem = normal ? m_normalRoot : m_deletedRoot;
    if (root) {
        // An empty branch stays unchecked. With flags 1, 0, 0 the root already counts as checked,
        // so clicking it clears the branch instead of checking the rest.
        rootChecked = flags.empty() ? false : !rootChecked;
        std::fill(flags.begin(), flags.end(), rootChecked ? 1 : 0);
        SetCheckRecursive(item, rootChecked ? kChecked : kUnchecked);
    } else {
        size_t index = (size_t)(data & kIndexMask);
        if (index >= flags.size())
            return;
        flags[index] = flags[index] ? 0 : 1;
        ShowCheck(item, flags[index] ? kChecked : kUnchecked);
        rootChecked = std::find(flags.begin(), flags.end(), 1) != flags.end();
        ShowCheck(rootItem, rootChecked ? kChecked : kUnchecked);
    }
    // The selection message that follows updates the page.
    SelectItem(nullptr);
    // Selecting the item that is already selected sends no notification, hence the clearing first.
    // OnSelChanged ignores the null selection, so the parent hears only about this one.
    SelectItem(item);
}

// Appends to the list without clearing it and skips null records. With no document it adds nothing
// and still returns true.
bool CDbTableTreeCtrl::GetCheckedObjects(CFileRecordList& list) const
{
    if (!m_document)
        return true;
    for (size_t i = 0; i < m_normalFlags.size(); ++i)
        if (m_normalFlags[i])
            if (const CFileRecord* record = m_document->m_dbNormalObjects.GetAt((int)i))
                list.Add(*record);
    for (size_t i = 0; i < m_deletedFlags.size(); ++i)
        if (m_deletedFlags[i])
            if (const CFileRecord* record = m_document->m_dbDeletedObjects.GetAt((int)i))
                list.Add(*record);
    return true;
}

void CDbTableTreeCtrl::OnLButtonDown(UINT, CPoint point)
{
    // The control's own handling runs first, so clicks on the expand button keep working although
    // the hit test below ignores them.
    Default();
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (!item || !(flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)))
        return;
    SelectItem(item);
    if (flags & TVHT_ONITEMSTATEICON)
        ToggleCheck(item);
}

void CDbTableTreeCtrl::OnSelChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTREEVIEW* change = reinterpret_cast<const NMTREEVIEW*>(header);
    HTREEITEM item = change->itemNew.hItem;
    CWnd* parent = GetParent();
    if (!item || !parent || !m_document)
        return;
    DWORD_PTR data = GetItemData(item);
    // Roots must be handled before decoding: the deleted root's data, 1, would otherwise read as
    // deleted object 1.
    if (data == kNormalRootData || data == kDeletedRootData) {
        parent->SendMessage(WM_DBOBJECT_SELECTED, 0, 0);
        return;
    }
    const bool normal = (data & kNormalBase) != 0;
    int index = (int)(data & kIndexMask);
    // An index outside the counts taken by Fill sends no message. With three deleted objects,
    // 0x80000002 passes as index 2.
    if (index >= (normal ? m_normalCount : m_deletedCount))
        return;
    CFileRecord* record = ListOf(data)->GetAt(index);
    parent->SendMessage(WM_DBOBJECT_SELECTED, (WPARAM)record, 0);
}
