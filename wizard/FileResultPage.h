// Page 231: what a deleted-file scan found, in an owner-data list with check
// boxes, sortable by every column, with type-ahead, the type and date
// filter, a preview and recovery of the checked rows.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"
#include "ui/ColorControls.h"
#include "ui/SkinButton.h"
#include "wizard/ResultListPage.h"

class CFileResultPage : public CResultListPage {
public:
    static constexpr UINT IDD = 231;

    explicit CFileResultPage(CWnd* parent = nullptr);
    ~CFileResultPage() override;

    BOOL OnInitDialog() override;

    // 1, or 0 without a document or a current list.
    int BuildShownList();
    void SortAndShow();
    void GetColumnText(const CFileRecord* record, int columnId, char* text, int textSize) override;
    // Folders first, "." then "..", the column, then the names; the key's
    static int ResultColumnToRecordColumn(int columnId);

    CFileRecordList* GetShownList() const { return m_shownList; }

protected:
    CFileRecordList* ShownList() const override { return m_shownList; }
    void OnListShown() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnPreview();
    afx_msg void OnFilter();
    afx_msg void OnDone();
    afx_msg void OnHelpButton();
    DECLARE_MESSAGE_MAP()

    CFileRecordList* m_shownList = nullptr;
    CSkinButton m_done;
    CSkinButton m_filter;
    CSkinButton m_logo;
    CSkinButton m_recover;
    CSkinButton m_help;
    CSkinButton m_preview;
    CSkinButton m_unused;
    CColorStatic m_message;

private:
    void FreeShownCopy();
    void SetItemButtons();
    void SendCommand(int command);
};
