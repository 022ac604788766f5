// The two file searches over the whole folder tree (timer 1, start command
// 1004), each listing what it finds in list box 1075: CIndexDatSearchDlg
// (template 435) collects the live and deleted INDEX.DAT files (list lines
// on volumes other than NTFS); CMailboxSearchDlg (template 290) the mail
// stores told by content and the AL-Mail mailbox folders.
#pragma once

#include "scans/FolderWalkDlg.h"

#include <vector>

#define IDC_SEARCH_LIST 1075
#define IDC_SEARCH_CHECKED 1002
#define IDC_INDEXDAT_FOUND 1511
#define IDC_INDEXDAT_DELETED 1512
#define IDC_MAILSEARCH_FOUND 1003
#define IDC_MAILSEARCH_DELETED 1005

class CFileSearchDlg : public CFolderScanDlg {
public:
    static const UINT_PTR kSearchTimer = 1;

    CString m_foundText;
    CString m_checkedText;
    std::vector<std::string> m_listLines;

    void ShowCounts(const CFolderWalkCounts& counts) override;
    void AddListLine(const std::string& name) override;

protected:
    struct TextIds {
        UINT found;
        UINT deleted;
    };
    CFileSearchDlg(UINT templateId, FolderWalkKind kind, TextIds ids);
    void WriteTexts() override;

    TextIds m_ids;
};

class CIndexDatSearchDlg : public CFileSearchDlg {
public:
    CIndexDatSearchDlg();
};

class CMailboxSearchDlg : public CFileSearchDlg {
public:
    CMailboxSearchDlg();
};
