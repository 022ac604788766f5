// The folder tree beside a result list: the scanned source's folders, read
// from the document as they are expanded, or after a lost-data scan one
// folder per found file type. Selecting an item makes its list the
// document's current list and tells the parent with message 1149.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"
#include "ui/ResultFolderImages.h"

class CCorvessaDoc;
class CFileRecord;
class CFileRecordList;

enum : UINT {
    WM_RESULT_TREE_OPEN_FOLDER = WM_USER + 123,  // 1147: lParam a CFileRecord* or null
    WM_RESULT_TREE_GO_TO_ROOT = WM_USER + 124,   // 1148
    WM_RESULT_TREE_LIST_CHANGED = WM_USER + 125, // 1149, sent to the parent
};


// The root's text: the wizard registers its source text; without it the
// engine's source path.
typedef CString (*ResultTreeSourceText)();
void SetResultTreeSourceText(ResultTreeSourceText function);

class CResultFolderTree : public CTreeCtrl {
public:
    CResultFolderTree() = default;
    ~CResultFolderTree() override;

    void CreateImageList();
    void FillRoot();

    // The id of a folder record: its NTFS record number on NTFS, else its
    // location (low 32 bits each); 0 without a volume.
    static DWORD GetFolderId(const CCorvessaDoc& document, const CFileRecord& record);

    BOOL IsRootItem(HTREEITEM item) const;
    BOOL IsTypeFolder(HTREEITEM item) const;
    // TRUE when walking up from item reaches ancestor in one step or more.
    BOOL IsDescendant(HTREEITEM item, HTREEITEM ancestor) const;
    CFileRecordList* GetRootList();
    CFileRecordList* GetTypeList(HTREEITEM item);
    void FillChildren(HTREEITEM item, DWORD id);
    void AddExpandMarker(HTREEITEM item, DWORD id, int firstOnly);
    void ShowItemList(HTREEITEM item);
    CString GetItemPath(HTREEITEM item) const;
    HTREEITEM FindChildById(HTREEITEM item, DWORD id) const;
    HTREEITEM FindChildByName(HTREEITEM item, LPCSTR name) const;
    void DeleteChildren(HTREEITEM item);

    HTREEITEM GetNormalRoot() const { return m_normalRoot; }
    HTREEITEM GetLostDataRoot() const { return m_lostDataRoot; }

protected:
    afx_msg LRESULT OnOpenFolder(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGoToRoot(WPARAM wParam, LPARAM lParam);
    afx_msg void OnItemexpanding(NMHDR* header, LRESULT* result);
    afx_msg void OnSelchanged(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool IsLostDataMode() const;
    // The list of the root or a type folder; null for a folder.
    CFileRecordList* GetOwnList(HTREEITEM item);
    // Step 3 of the fill: every shown folder record of the list as a child.
    void InsertFolderChildren(HTREEITEM item, CFileRecordList& list, bool firstOnly);
    void InsertPlaceholder(HTREEITEM item);

    HTREEITEM m_normalRoot = nullptr;
    HTREEITEM m_lostDataRoot = nullptr;
    CImageList m_images;
    HIMAGELIST m_previousImages = nullptr;
    bool m_imagesAttached = false;
};
