// CIndexDatSearchDlg (template 435; timer 1, start command 1004): the walk
// of the whole folder tree collecting the live and deleted INDEX.DAT files
// into the document's two lists. On volumes other than NTFS each live file
// found gets a line in list box 1075.
#pragma once

#include "scans/FolderWalkDlg.h"

#define IDC_INDEXDAT_LIST 1075
#define IDC_INDEXDAT_FOUND 1511
#define IDC_INDEXDAT_DELETED 1512
#define IDC_INDEXDAT_CHECKED 1002

class CIndexDatSearchDlg : public CFolderScanDlg {
public:
    static const UINT_PTR kSearchTimer = 1;

    CIndexDatSearchDlg();

    CString m_foundText;
    CString m_checkedText;
    std::vector<std::string> m_listLines;

    void ShowCounts(const CFolderWalkCounts& counts) override;
    void AddListLine(const std::string& name) override;

protected:
    void WriteTexts() override;
};
