// The FAT copy followed when FAT folders are listed (template 211): one row
// for "no FAT copy" and one per copy in memory; the current choice selected.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"

class CRecoveryEngine;

class CFolderFatCopyDlg : public CDialog {
public:
    explicit CFolderFatCopyDlg(CWnd* parent = nullptr);
    ~CFolderFatCopyDlg() override;

    CListCtrl m_list;
    CRecoveryEngine* m_engine = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_largeImages;
    CImageList m_smallImages;
};
