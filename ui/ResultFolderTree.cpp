/*
 * Builds a folder tree lazily from the document and turns the user's selection into the document's
 * current list. FillRoot inserts one root with a placeholder child and expands it; the expanding
 * handler then swaps the placeholder for the real folders, each marked with a child of its own if
 * it has subfolders. An item's data is the key for finding its list: a folder id, a file type
 * index below the lost-data root, or an image index on a root. CreateImageList has to run before
 * FillRoot, because items take their image indices when they are inserted.
 */
#include "ui/ResultFolderTree.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Mbcs.h"
#include "resources/resource.h"

#include <cstring>

namespace {

const DWORD kLostDataMode = 1016;
const int kMaxItemText = 260;

ResultTreeSourceText g_sourceText = nullptr;

HICON LoadProgramIcon(UINT id)
{
    if (CWinApp* app = AfxGetApp())
        if (HICON icon = app->LoadIcon(id))
            return icon;
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

CFileRecordList& EmptyList()
{
    // Never deleted, so pointers to it stay valid until the program ends. Callers must pass it on
    // as a list the document does not own.
    static CFileRecordList* empty = new CFileRecordList();
    return *empty;
}

bool IsDotName(const char* name)
{
    return name && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0);
}

} // namespace

void SetResultTreeSourceText(ResultTreeSourceText function)
{
    g_sourceText = function;
}

BEGIN_MESSAGE_MAP(CResultFolderTree, CTreeCtrl)
    ON_MESSAGE(WM_RESULT_TREE_OPEN_FOLDER, OnOpenFolder)
    ON_MESSAGE(WM_RESULT_TREE_GO_TO_ROOT, OnGoToRoot)
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemexpanding)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelchanged)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CResultFolderTree::~CResultFolderTree()
{
    m_images.DeleteImageList();
}

void CResultFolderTree::CreateImageList()
{
    m_images.DeleteImageList();
    m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 2);
    // These indices are shared by the whole program. In a fresh list whose four icons all load,
    // they become 0, 1, 2 and 3 in this order.
    ResultFolderImageIndices& indices = ResultFolderImages();
    indices.closedFolder = m_images.Add(LoadProgramIcon(IDI_FOLDER_CLOSED));
    indices.openFolder = m_images.Add(LoadProgramIcon(IDI_FOLDER_OPEN));
    indices.third = m_images.Add(LoadProgramIcon(IDI_LOST_ROOT));
    indices.lostDataRoot = m_images.Add(LoadProgramIcon(IDI_LOST_ROOT));
    CImageList* previous = SetImageList(&m_images, TVSIL_NORMAL);
    m_previousImages = previous ? previous->GetSafeHandle() : nullptr;
    m_imagesAttached = true;
}

bool CResultFolderTree::IsLostDataMode() const
{
    CCorvessaDoc* doc = GetDocument();
    return doc && doc->m_mode == kLostDataMode;
}

DWORD CResultFolderTree::GetFolderId(const CCorvessaDoc& document, const CFileRecord& record)
{
    if (!document.m_volume)
        return 0;
    // Small NTFS folders are stored inside their file records, so several can share one location;
    // the record number still tells them apart.
    if (document.m_volume->m_fsCode == FS_NTFS)
        return (DWORD)record.m_recordNumber;
    return (DWORD)record.m_location;
}

void CResultFolderTree::InsertPlaceholder(HTREEITEM item)
{
    // The text "1" is a dummy: a child of any kind gives the item its expand button, and expanding
    // deletes it before the real folders go in.
    const ResultFolderImageIndices& images = ResultFolderImages();
    InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, "1", images.closedFolder, images.openFolder,
               0, 0, 0, item, TVI_SORT);
}

void CResultFolderTree::FillRoot()
{
    SetRedraw(FALSE);
    DeleteAllItems();
    // DeleteAllItems made both handles stale. At most one is set again below, and that tells the
    // two modes apart.
    m_normalRoot = nullptr;
    m_lostDataRoot = nullptr;
    CCorvessaDoc* doc = GetDocument();
    CString text;
    if (g_sourceText)
        text = g_sourceText();
    else if (doc)
        text = doc->m_engine.GetSourcePathText();
    const ResultFolderImageIndices& images = ResultFolderImages();
    const UINT mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    if (!IsLostDataMode()) {
        m_normalRoot = InsertItem(mask, text, images.closedFolder, images.openFolder, TVIS_BOLD, TVIS_BOLD,
                                  (LPARAM)images.closedFolder, TVI_ROOT, TVI_LAST);
        // The 0 leaves ownership with m_rootEntries' holder. This must precede SelectItem, because
        // ShowItemList does nothing while the document has no current list.
        if (doc)
            doc->SetCurrentList(&doc->m_rootEntries, 0);
        InsertPlaceholder(m_normalRoot);
        SelectItem(m_normalRoot);
        SetRedraw(TRUE);
        // Expanding the new root runs OnItemexpanding, which replaces the placeholder with the
        // folders of the source.
        Expand(m_normalRoot, TVE_EXPAND);
        return;
    }
    if (!doc || !doc->GetFileTypes().HasFoundFiles()) {
        SetRedraw(TRUE);
        return;
    }
    // The item data is the image index that IsTypeFolder looks for in a parent. This branch sets
    // no current list itself, so the document needs one beforehand for the selection to show the
    // type folders.
    m_lostDataRoot = InsertItem(mask, text, images.closedFolder, images.openFolder, TVIS_BOLD, TVIS_BOLD,
                                (LPARAM)(LONG)images.lostDataRoot, TVI_ROOT, TVI_LAST);
    InsertPlaceholder(m_lostDataRoot);
    SelectItem(m_lostDataRoot);
    SetRedraw(TRUE);
    Expand(m_lostDataRoot, TVE_EXPAND);
}

BOOL CResultFolderTree::IsRootItem(HTREEITEM item) const
{
    return item && !GetParentItem(item);
}

BOOL CResultFolderTree::IsTypeFolder(HTREEITEM item) const
{
    if (!item || !IsLostDataMode())
        return FALSE;
    HTREEITEM parent = GetParentItem(item);
    // Just the level directly below the root counts. Both sides are cut to 32 bits, so an index of
    // -1 still matches after being widened to a 64-bit item data and back.
    return parent && !GetParentItem(parent) &&
           (LONG)(DWORD)GetItemData(parent) == (LONG)ResultFolderImages().lostDataRoot;
}

BOOL CResultFolderTree::IsDescendant(HTREEITEM item, HTREEITEM ancestor) const
{
    if (!item || !ancestor)
        return FALSE;
    for (HTREEITEM p = GetParentItem(item); p; p = GetParentItem(p))
        if (p == ancestor)
            return TRUE;
    return FALSE;
}

CFileRecordList* CResultFolderTree::GetRootList()
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc)
        return &EmptyList();
    return IsLostDataMode() ? &doc->m_fileTypeFolders : &doc->m_rootEntries;
}

CFileRecordList* CResultFolderTree::GetTypeList(HTREEITEM item)
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc || !item)
        return &EmptyList();
    CFileRecordList* list = doc->GetFileTypes().GetFoundList((int)(DWORD)GetItemData(item));
    // A type without a found list gets the shared empty one, so callers need no null check.
    return list ? list : &EmptyList();
}

CFileRecordList* CResultFolderTree::GetOwnList(HTREEITEM item)
{
    if (IsRootItem(item))
        return GetRootList();
    if (IsTypeFolder(item))
        return GetTypeList(item);
    return nullptr;
}

void CResultFolderTree::InsertFolderChildren(HTREEITEM item, CFileRecordList& list, bool firstOnly)
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc)
        return;
    const ResultFolderImageIndices& images = ResultFolderImages();
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* record = list.GetAt(i);
        // The dot entries would lead back to the folder itself or its parent, so they are dropped
        // along with files and entries the document hides.
        if (!record || !record->IsDirectory() || IsDotName(record->GetName()) || !doc->IsEntryShown(record))
            continue;
        char text[kMaxItemText + 1];
        lstrcpyn(text, doc->GetDisplayName(record), (int)sizeof text);
        DWORD id = GetFolderId(*doc, *record);
        HTREEITEM child = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text,
                                     images.closedFolder, images.openFolder, 0, 0, (LPARAM)id, item, TVI_SORT);
        // For a type folder this calls back into InsertFolderChildren with the type's finds,
        // stopping at the first folder among them. The recursion ends one level down, where
        // GetOwnList returns null.
        if (child)
            AddExpandMarker(child, id, 1);
        if (firstOnly)
            return;
    }
}

// Adds to whatever children the item has, so callers run DeleteChildren first; otherwise folders
// would appear twice.
void CResultFolderTree::FillChildren(HTREEITEM item, DWORD id)
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc || !item)
        return;
    if (CFileRecordList* own = GetOwnList(item)) {
        // This sorts the document's own list, not a copy, so the list shown for the item changes
        // order too.
        own->Sort(0, 1, doc);
        InsertFolderChildren(item, *own, false);
        return;
    }
    // A local list is enough, since the tree items keep a text and an id but no pointer to a
    // record.
    CFileRecordList list;
    if (!doc->FillFolderList(id, list))
        return;
    list.Sort(0, 1, doc);
    InsertFolderChildren(item, list, false);
}

void CResultFolderTree::AddExpandMarker(HTREEITEM item, DWORD id, int firstOnly)
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc || !item)
        return;
    if (CFileRecordList* own = GetOwnList(item)) {
        InsertFolderChildren(item, *own, firstOnly != 0);
        return;
    }
    // Asking whether a subfolder exists is all a button needs; the children themselves are read
    // when the item is expanded.
    if (doc->HasSubfolder(id))
        InsertPlaceholder(item);
}

void CResultFolderTree::DeleteChildren(HTREEITEM item)
{
    HTREEITEM child = GetChildItem(item);
    while (child) {
        // The sibling is fetched first because the child's handle is invalid once it is deleted.
        HTREEITEM next = GetNextSiblingItem(child);
        DeleteItem(child);
        child = next;
    }
}

HTREEITEM CResultFolderTree::FindChildById(HTREEITEM item, DWORD id) const
{
    // Searches direct children only. A placeholder has item data 0, so an id of 0 would match it.
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        if ((DWORD)GetItemData(child) == id)
            return child;
    return nullptr;
}

HTREEITEM CResultFolderTree::FindChildByName(HTREEITEM item, LPCSTR name) const
{
    if (!name)
        return nullptr;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        if (lstrcmpi(GetItemText(child), name) == 0)
            return child;
    return nullptr;
}

void CResultFolderTree::OnItemexpanding(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMTREEVIEW* view = (NMTREEVIEW*)header;
    HTREEITEM item = view->itemNew.hItem;
    if (!item)
        return;
    DWORD id = (DWORD)GetItemData(item);
    CCorvessaDoc* doc = GetDocument();
    bool source = doc && doc->IsSourceSet() == 1;
    UINT action = view->action & TVE_ACTIONMASK;
    if (action == TVE_EXPAND) {
        SetRedraw(FALSE);
        DeleteChildren(item);
        if (source)
            FillChildren(item, id);
        SetRedraw(TRUE);
        Invalidate(TRUE);
    } else if (action == TVE_COLLAPSE) {
        SetRedraw(FALSE);
        // The selection moves up before its item is deleted, which also shows the collapsed
        // folder's list through OnSelchanged.
        if (IsDescendant(GetSelectedItem(), item))
            SelectItem(item);
        DeleteChildren(item);
        // A collapsed folder keeps its children and its expand button.
        if (source)
            FillChildren(item, id);
        SetRedraw(TRUE);
        Invalidate(TRUE);
    }
}

void CResultFolderTree::ShowItemList(HTREEITEM item)
{
    CCorvessaDoc* doc = GetDocument();
    if (!doc || !doc->m_currentList || !doc->m_volume || !item)
        return;
    if (IsRootItem(item)) {
        doc->SetCurrentList(GetRootList(), 0);
    } else if (IsTypeFolder(item)) {
        doc->SetCurrentList(GetTypeList(item), 0);
    } else {
        // The 1 passes ownership to the document, so the fallback must be a new list and not the
        // shared EmptyList.
        CFileRecordList* list = doc->GetFolderList((DWORD)GetItemData(item));
        // A folder that cannot be read shows nothing rather than a stale list.
        doc->SetCurrentList(list ? list : new CFileRecordList(), 1);
    }
}

CString CResultFolderTree::GetItemPath(HTREEITEM item) const
{
    if (!item)
        return CString();
    CString path = GetItemText(item);
    // Works upwards, putting each parent in front: SUB becomes A\SUB, then TEST DISK\A\SUB.
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent))
        path = GetItemText(parent) + "\\" + path;
    return path;
}

void CResultFolderTree::OnSelchanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    CCorvessaDoc* doc = GetDocument();
    if (!doc || !doc->IsSourceSet())
        return;
    HTREEITEM item = ((NMTREEVIEW*)header)->itemNew.hItem;
    // List and path are stored before the parent is told, as SendMessage runs its handler at once.
    // Clearing the selection comes through here too, with a null item: the list stays and the path
    // becomes empty.
    ShowItemList(item);
    doc->m_selectedFolderPath = GetItemPath(item);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_RESULT_TREE_LIST_CHANGED, 0, 0);
}

LRESULT CResultFolderTree::OnOpenFolder(WPARAM, LPARAM lParam)
{
    HTREEITEM selected = GetSelectedItem();
    if (!selected)
        return 1;
    SetRedraw(FALSE);
    const CFileRecord* record = (const CFileRecord*)lParam;
    CCorvessaDoc* doc = GetDocument();
    if (record && doc) {
        // A collapsed folder may hold just the placeholder; expanding it first puts in the real
        // children that FindChildById searches.
        if (!(GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED))
            Expand(selected, TVE_EXPAND);
        DWORD id = GetFolderId(*doc, *record);
        HTREEITEM child = FindChildById(selected, id);
        if (child && doc->IsSourceSet()) {
            if (!(GetItemState(child, TVIS_EXPANDED) & TVIS_EXPANDED)) {
                DeleteChildren(child);
                FillChildren(child, id);
            }
            SelectItem(child);
        }
    } else if (!record) {
        if (GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED)
            Expand(selected, TVE_COLLAPSE);
        // Selecting the item that is already selected sends no notification, so the selection is
        // cleared first to make OnSelchanged run and reload the list.
        SelectItem(nullptr);
        SelectItem(selected);
    }
    SetRedraw(TRUE);
    Invalidate(TRUE);
    return 1;
}

LRESULT CResultFolderTree::OnGoToRoot(WPARAM, LPARAM)
{
    // There is no normal root in lost-data mode or before FillRoot, and the message is then
    // ignored.
    if (!m_normalRoot)
        return 1;
    SetRedraw(FALSE);
    if (GetItemState(m_normalRoot, TVIS_EXPANDED) & TVIS_EXPANDED)
        Expand(m_normalRoot, TVE_COLLAPSE);
    SelectItem(nullptr);
    SelectItem(m_normalRoot);
    SetRedraw(TRUE);
    Invalidate(TRUE);
    return 1;
}

void CResultFolderTree::OnDestroy()
{
    if (m_imagesAttached) {
        CImageList* previous = TemporaryImageList(m_previousImages);
        // The control gets its earlier list back while its window still exists, so it no longer
        // refers to m_images, which this object deletes.
        SetImageList(previous, TVSIL_NORMAL);
        m_imagesAttached = false;
    }
    CTreeCtrl::OnDestroy();
}
