// Page 248 of the mail tasks: the mail stores the drive scan found, in an
// owner-data list sortable by every column as the result pages sort; Next
// opens the chosen store through the document's entry reader and goes on to
// the mail scan.
#pragma once

#include "engine/FileRecordList.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "ui/ColorControls.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"
#include "wizard/FileResultPage.h"
#include "wizard/ResultListRows.h"

class CCorvessaDoc;

class CMailStoreListPage : public CWizardPage {
public:
    static constexpr UINT IDD = 248;
    static constexpr UINT kNextCommand = 1057;
    static constexpr int kListId = 1034;
    static constexpr int kMessageId = 1038;

    explicit CMailStoreListPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Sorts the list shown with the shared column and direction and shows it.
    void RefreshList();
    // The list shown becomes the document's current list.
    void FillList();
    // The shared sort column = column; the direction stays.
    void SetSortColumn(int column);
    // Null without a list shown or past its end.
    CFileRecord* GetRecordAt(int row);
    // Opens the focused row's store and sends Next; nothing without one or
    // when the store does not open.
    void Next();

    CListCtrl& GetList() { return m_list; }
    CFileRecordList* GetShownList() const { return m_shownList; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnNext() { Next(); }
    DECLARE_MESSAGE_MAP()

private:
    CSystemImageLists m_systemImages;
    CImageList m_largeImages;
    CImageList m_smallImages;
    CResultColumns m_columns;
    // The document's list; never deleted here.
    CFileRecordList* m_shownList = nullptr;
    CSkinButton m_next;
    CSkinButton m_back;
    CSkinButton m_logo;
    CSkinButton m_help;
    CColorStatic m_message;
    CListCtrl m_list;
    CSkinButton m_unused;
};
