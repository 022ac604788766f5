// Page 255: the results of the lost-data and lost-drive tasks, the result
// folder tree beside an owner-data list of the shown folder's records, sorted
// as the other result pages sort, with preview and recovery of the checked rows.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/ImageList.h"
#include "ui/CheckListCtrl.h"
#include "ui/ColorControls.h"
#include "ui/ResultFolderTree.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"
#include "wizard/FileResultPage.h"
#include "wizard/ResultPreview.h"
#include "wizard/ResultListRows.h"

class CCorvessaDoc;

class CLostFileResultPage : public CWizardPage {
public:
    static constexpr UINT IDD = 255;

    explicit CLostFileResultPage(CWnd* parent = nullptr);
    ~CLostFileResultPage() override;

    BOOL OnInitDialog() override;

    // Sorts the document's current list with the shared state and shows it.
    void RefreshList();
    // The shared sort column = column; the direction stays.
    void SetSortColumn(int column);
    CFileRecord* GetRecordAt(int row);
    // The type mode of the document's type and date filter (the page filters nothing).
    int GetTypeFilterMode() const;
    void GetColumnText(const CFileRecord* record, int field, char* text, int textSize);

    CCheckListCtrl& GetList() { return m_list; }
    CResultFolderTree& GetTree() { return m_tree; }
    CPreviewerDlg& GetPreviewer() { return m_previewer; }
    int IsPreviewerCreated() const { return m_previewerCreated; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnTreeListChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPreview();
    afx_msg void OnRecoverSelected();
    afx_msg void OnDone();
    DECLARE_MESSAGE_MAP()

    CImageList m_largeImages;
    CImageList m_smallImages;
    CSystemImageLists m_systemImages;
    CFileRecordList* m_lastSortedList = nullptr;
    int m_lastSortedColumn = -1;
    CResultFolderTree m_tree;
    CSkinButton m_logo;
    CSkinButton m_recover;
    CSkinButton m_help;
    CSkinButton m_done;
    CSkinButton m_preview;
    CColorStatic m_message;
    CCheckListCtrl m_list;
    CSkinButton m_unused;
    CCorvessaDoc* m_document = nullptr;
    CPreviewerDlg m_previewer;
    int m_previewerCreated = 0;
    int m_columnCount = 0;
    int m_columnMap[RESULT_COLUMN_COUNT] = {0, 1, 2, 3, 4, 5};

private:
    CFileRecordList* CurrentList() const;
    void DisableItemButtons();
};
