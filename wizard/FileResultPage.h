// Page 231: what a deleted-file scan found, in an owner-data list with check
// boxes, sortable by every column, with type-ahead, the type and date
// filter, a preview and recovery of the checked rows.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/ImageList.h"
#include "ui/CheckListCtrl.h"
#include "ui/ColorControls.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"
#include "wizard/ResultPreview.h"
#include "wizard/ResultListRows.h"

class CCorvessaDoc;

// Column ids of the result lists.
enum : int {
    RESULT_COLUMN_NAME = 0,
    RESULT_COLUMN_SIZE = 1,
    RESULT_COLUMN_TYPE = 2,
    RESULT_COLUMN_MODIFIED = 3,
    RESULT_COLUMN_FOLDER = 4,
    RESULT_COLUMN_STATE = 5,
    RESULT_COLUMN_COUNT = 6,
};

class CFileResultPage : public CWizardPage {
public:
    static constexpr UINT IDD = 231;

    explicit CFileResultPage(CWnd* parent = nullptr);
    ~CFileResultPage() override;

    BOOL OnInitDialog() override;

    // 1, or 0 without a document or a current list.
    int BuildShownList();
    void SortAndShow();
    void GetColumnText(const CFileRecord* record, int columnId, char* text, int textSize);
    // Folders first, "." then "..", the column, then the names; the key's
    static int ResultColumnToRecordColumn(int columnId);
    // The shared sort column = column, then sorted again.
    void SetSortColumn(int columnId);

    CFileRecordList* GetShownList() const { return m_shownList; }
    CCheckListCtrl& GetList() { return m_list; }
    CPreviewerDlg& GetPreviewer() { return m_previewer; }
    int IsPreviewerCreated() const { return m_previewerCreated; }

    // The column id of each inserted position.
    static int s_columnMap[RESULT_COLUMN_COUNT];

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnPreview();
    afx_msg void OnRecoverSelected();
    afx_msg void OnFilter();
    afx_msg void OnDone();
    afx_msg void OnHelpButton();
    DECLARE_MESSAGE_MAP()

    CSystemImageLists m_systemImages;
    CImageList m_largeImages;
    CImageList m_smallImages;
    CCorvessaDoc* m_document = nullptr;
    CPreviewerDlg m_previewer;
    int m_previewerCreated = 0;
    int m_columnCount = 0;
    int m_lastSortedColumn = -1;
    CFileRecordList* m_lastSortedList = nullptr;
    CFileRecordList* m_shownList = nullptr;
    CSkinButton m_done;
    CSkinButton m_filter;
    CSkinButton m_logo;
    CSkinButton m_recover;
    CSkinButton m_help;
    CSkinButton m_preview;
    CSkinButton m_unused;
    CColorStatic m_message;
    CCheckListCtrl m_list;

private:
    void FreeShownCopy();
    void SetItemButtons();
    CFileRecord* RecordAt(int item);
    void SendCommand(int command);
};
