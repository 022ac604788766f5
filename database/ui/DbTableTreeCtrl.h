// The tree of found database objects with check boxes: a bold root for the
// normal and one for the deleted objects, each object under its root sorted
// by name. A root is checked while any object under it is.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/TreeCtrl.h"

#include <vector>

class CCorvessaDoc;
class CFileRecordList;

// Sent to the parent when the selection changes; wParam: the selected
// object's CFileRecord, 0 for a root.
#define WM_DBOBJECT_SELECTED (WM_USER + 123)

#define IDS_DB_TREE_NORMAL_ROOT 61402
#define IDS_DB_TREE_DELETED_ROOT 61403

class CDbTableTreeCtrl : public CTreeCtrl {
public:
    static constexpr DWORD_PTR kNormalRootData = 0;
    static constexpr DWORD_PTR kDeletedRootData = 1;
    static constexpr DWORD_PTR kNormalBase = 0x40000000;
    static constexpr DWORD_PTR kDeletedBase = 0x80000000;

    CDbTableTreeCtrl();
    ~CDbTableTreeCtrl() override;

    CCorvessaDoc* m_document = nullptr;

    bool Populate();
    bool Fill();
    // The checked normal objects in index order, then the deleted ones.
    bool GetCheckedObjects(CFileRecordList& list) const;
    void ToggleCheck(HTREEITEM item);
    void SetCheckRecursive(HTREEITEM item, int state);
    void AddObjects(HTREEITEM parent, CFileRecordList& list, DWORD_PTR base);

    bool HasCheckedObject() const { return m_normalChecked || m_deletedChecked; }
    HTREEITEM GetNormalRoot() const { return m_normalRoot; }
    HTREEITEM GetDeletedRoot() const { return m_deletedRoot; }
    // 1 unchecked, 2 checked (the state image).
    int GetCheckState(HTREEITEM item) const;

    CImageList m_icons;
    CImageList m_checkImages;
    HTREEITEM m_normalRoot = nullptr;
    HTREEITEM m_deletedRoot = nullptr;
    bool m_normalChecked = false;
    bool m_deletedChecked = false;
    int m_normalCount = 0;
    int m_deletedCount = 0;
    std::vector<BYTE> m_normalFlags;
    std::vector<BYTE> m_deletedFlags;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnSelChanged(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void ShowCheck(HTREEITEM item, int state);
    CFileRecordList* ListOf(DWORD_PTR data) const;
};
