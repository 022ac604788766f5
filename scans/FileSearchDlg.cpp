#include "scans/FileSearchDlg.h"

#include "resources/resource.h"

CFileSearchDlg::CFileSearchDlg(UINT templateId, FolderWalkKind kind, TextIds ids)
    : CFolderScanDlg(templateId, kind, kSearchTimer), m_ids(ids)
{
}

CIndexDatSearchDlg::CIndexDatSearchDlg()
    : CFileSearchDlg(IDD_INDEX_DAT_SEARCH, FolderWalkKind::IndexDat, {IDC_INDEXDAT_FOUND, IDC_INDEXDAT_DELETED})
{
}

CMailboxSearchDlg::CMailboxSearchDlg()
    : CFileSearchDlg(IDD_MAILBOX_SEARCH, FolderWalkKind::MailStores, {IDC_MAILSEARCH_FOUND, IDC_MAILSEARCH_DELETED})
{
}

void CFileSearchDlg::WriteTexts()
{
    SetDlgItemText(m_ids.found, m_foundText);
    SetDlgItemText(m_ids.deleted, m_deletedFilesText);
    SetDlgItemText(IDC_SEARCH_CHECKED, m_checkedText);
    SetDlgItemText(IDC_WALK_PATH, m_pathText);
}

void CFileSearchDlg::ShowCounts(const CFolderWalkCounts& counts)
{
    m_counts = counts;
    const bool mail = m_kind == FolderWalkKind::MailStores;
    m_foundText.Format("%d", mail ? counts.mailFound : counts.indexDatLive);
    m_deletedFilesText.Format("%d", mail ? counts.mailDeleted : counts.indexDatDeleted);
    m_checkedText.Format("%d", counts.checked);
    if (m_hWnd)
        WriteTexts();
}

void CFileSearchDlg::AddListLine(const std::string& name)
{
    m_listLines.push_back(name);
    if (m_hWnd)
        ::SendDlgItemMessage(m_hWnd, IDC_SEARCH_LIST, LB_ADDSTRING, 0, (LPARAM)name.c_str());
}
