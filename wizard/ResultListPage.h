// CResultListPage: what the result pages with an owner-data list of records
// share: the list with its check boxes and the shell's icons, its columns,
// rows and cell texts asked for by the list, the sort by a clicked column
// with the shared sort state, type-ahead, and recovery of the checked rows.
// A page says which list it shows and how a cell reads.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/ImageList.h"
#include "ui/CheckListCtrl.h"
#include "ui/WizardPage.h"
#include "wizard/ResultListRows.h"
#include "wizard/ResultPreview.h"

class CCorvessaDoc;

class CResultListPage : public CWizardPage {
public:
    CResultListPage(UINT templateId, CWnd* parent);

    // The shared sort column = column, then the list sorted again and shown.
    void SetSortColumn(int columnId);
    virtual void GetColumnText(const CFileRecord* record, int columnId, char* text, int textSize) = 0;

    CCheckListCtrl& GetList() { return m_list; }
    CPreviewerDlg& GetPreviewer() { return m_previewer; }
    int IsPreviewerCreated() const { return m_previewerCreated; }

protected:
    // The records the list shows; none without a document or a list.
    virtual CFileRecordList* ShownList() const = 0;
    // After the shown list was sorted and shown again.
    virtual void OnListShown() {}

    // The list's image lists and the first `shownColumns` result columns.
    void PrepareListImages();
    void InsertListColumns(int shownColumns);
    // Sorts the shown list with the shared state and shows it; false without one.
    bool SortAndShowList();
    CFileRecord* ShownRecordAt(int row) const;
    // The images, the system lists lent to the list, and the previewer, let go.
    void ReleaseListAndPreviewer();

    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnRecoverSelected();
    DECLARE_MESSAGE_MAP()

protected:
    CCorvessaDoc* m_document = nullptr;
    CCheckListCtrl m_list;
    CSystemImageLists m_systemImages;
    CImageList m_largeImages;
    CImageList m_smallImages;
    CPreviewerDlg m_previewer;
    int m_previewerCreated = 0;
    CResultColumns m_columns;
};
