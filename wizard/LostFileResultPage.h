// Page 255: the results of the lost-data and lost-drive tasks, the result
// folder tree beside an owner-data list of the shown folder's records, sorted
// as the other result pages sort, with preview and recovery of the checked rows.
#pragma once

#include "ui/ColorControls.h"
#include "ui/ResultFolderTree.h"
#include "ui/SkinButton.h"
#include "wizard/ResultListPage.h"

class CLostFileResultPage : public CResultListPage {
public:
    static constexpr UINT IDD = 255;

    explicit CLostFileResultPage(CWnd* parent = nullptr);
    ~CLostFileResultPage() override;

    BOOL OnInitDialog() override;

    // Sorts the document's current list with the shared state and shows it.
    void RefreshList();
    CFileRecord* GetRecordAt(int row) { return ShownRecordAt(row); }
    // The type mode of the document's type and date filter (the page filters nothing).
    int GetTypeFilterMode() const;
    void GetColumnText(const CFileRecord* record, int field, char* text, int textSize) override;

    CResultFolderTree& GetTree() { return m_tree; }

protected:
    // The document's current list.
    CFileRecordList* ShownList() const override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnTreeListChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPreview();
    afx_msg void OnDone();
    DECLARE_MESSAGE_MAP()

    CResultFolderTree m_tree;
    CSkinButton m_logo;
    CSkinButton m_recover;
    CSkinButton m_help;
    CSkinButton m_done;
    CSkinButton m_preview;
    CColorStatic m_message;
    CSkinButton m_unused;

private:
    void DisableItemButtons();
};
