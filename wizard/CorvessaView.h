// The recovered-file list view of the advanced window: a report-style,
// owner-data list whose rows are the records of the document's current list,
// with columns by content kind, row icons (FAT-chain marks on FAT volumes),
// header sorting, type-ahead, renaming and opening of folders.
#pragma once

#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/Menu.h"
#include "platform/afx/ui/View.h"

class CCorvessaDoc;
class CFileRecord;
class CFileRecordList;

// The framework document of the advanced window: it holds the run's one
// application document (not owned).
class CResultDocument : public CDocument {
public:
    explicit CResultDocument(CCorvessaDoc* doc = nullptr) : m_doc(doc) {}
    CCorvessaDoc* m_doc;
};

// View modes (command ids).
enum : UINT {
    VIEW_MODE_DETAILS = 59411,
    VIEW_MODE_THUMBNAILS = 33003,
};

// Commands of the list's context menu.
enum : UINT {
    ID_LIST_PREVIEW = 32960,
    ID_LIST_OPEN = 57603,
    ID_LIST_SELECT_ALL = 32969,
    ID_LIST_RENAME = 2051,
    ID_LIST_CLUSTER_CHAIN = 32835,
    ID_LIST_DETAILS = 32814,
    ID_LIST_RECOVER_SELECTED = 32968,
    ID_LIST_PROPERTIES = 32807,
    ID_LIST_DB_RECORDS = 32933,
};

class CCorvessaView : public CListView {
    DECLARE_DYNCREATE(CCorvessaView)
public:
    static const int MAX_COLUMNS = 14;
    static const int ICON_COUNT = 18;

    CCorvessaView() = default;
    ~CCorvessaView() override;

    // Report mode, selection always shown, label editing, owner data.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;

    // The process-wide sort column (a record column, 0 the name at start) and
    // direction (1 ascending at start, 2 descending).
    static int& SortColumn();
    static int& SortDirection();

    // The application document, or null.
    CCorvessaDoc* GetDoc() const;
    // The record at a row, through the list's sorted view; null without a
    // document or current list, or out of range.
    CFileRecord* GetListItem(int index) const;
    int GetSourceKind() const;
    void Fill(int column);
    void RefillIfSource();
    void Refill();
    void ShowNoList();
    // One cell: empty without a current list or a volume.
    void GetColumnText(const CFileRecord* record, int column, char* text, int textSize);
    // The row's image index in the view's icon lists.
    int GetItemImage(const CFileRecord* record);
    // The image index of icon resource id (-1 for an id not in the list).
    static int IconIndex(UINT iconId);

    // The folder tree beside the view, told of opened folders (message 1147).
    void SetFolderTree(CWnd* tree) { m_folderTree = tree; }
    // Opens the focused row (Enter: the first selected).
    void OpenFocused(bool firstSelected);
    // Enables and disables the items of the list popup by the selection.
    void PrepareListMenu(CMenu& popup);

    int GetShownColumnCount() const { return m_shownColumns; }
    int GetShownColumn(int position) const { return position >= 0 && position < m_shownColumns ? m_columnMap[position] : -1; }
    UINT GetViewMode() const { return m_viewMode; }
    // Set by the rename command: the next Enter is not an open.
    void SkipNextEnter() { m_skipEnter = 1; }

protected:
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* header, LRESULT* result);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnDestroy();
    // The record-list dialog over the selected database object; its choice
    // becomes the object's definition.
    afx_msg void OnDbRecordList();
    DECLARE_MESSAGE_MAP()

private:
    void BuildColumns();
    void AddColumn(int column);
    void BuildImageLists();
    int FatItemIcon(const CFileRecord& record);

    UINT m_viewMode = VIEW_MODE_DETAILS;
    int m_firstTime = 1;
    int m_shownColumns = 0;
    int m_columnMap[MAX_COLUMNS] = {};
    const CFileRecordList* m_lastList = nullptr;
    int m_lastColumn = -1;
    int m_skipEnter = 0;
    CImageList m_largeIcons;
    CImageList m_smallIcons;
    CWnd* m_folderTree = nullptr;
};
