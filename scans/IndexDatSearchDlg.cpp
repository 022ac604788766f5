#include "scans/IndexDatSearchDlg.h"

#include "resources/resource.h"

CIndexDatSearchDlg::CIndexDatSearchDlg() : CFolderScanDlg(IDD_INDEX_DAT_SEARCH, FolderWalkKind::IndexDat, kSearchTimer)
{
}

void CIndexDatSearchDlg::WriteTexts()
{
    SetDlgItemText(IDC_INDEXDAT_FOUND, m_foundText);
    SetDlgItemText(IDC_INDEXDAT_DELETED, m_deletedFilesText);
    SetDlgItemText(IDC_INDEXDAT_CHECKED, m_checkedText);
    SetDlgItemText(IDC_WALK_PATH, m_pathText);
}

void CIndexDatSearchDlg::ShowCounts(const CFolderWalkCounts& counts)
{
    m_counts = counts;
    m_foundText.Format("%d", counts.indexDatLive);
    m_deletedFilesText.Format("%d", counts.indexDatDeleted);
    m_checkedText.Format("%d", counts.checked);
    if (m_hWnd)
        WriteTexts();
}

void CIndexDatSearchDlg::AddListLine(const std::string& name)
{
    m_listLines.push_back(name);
    if (m_hWnd)
        ::SendDlgItemMessage(m_hWnd, IDC_INDEXDAT_LIST, LB_ADDSTRING, 0, (LPARAM)name.c_str());
}
