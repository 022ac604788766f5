/*
 * Shows the FAT copies as rows and stores the one double-clicked in the engine the caller has set.
 */
#include "sectortools/ui/FolderFatCopyDlg.h"

#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/DataExchange.h"
#include "resources/resource.h"
#include "sectortools/ui/FatCopyListDlg.h"

BEGIN_MESSAGE_MAP(CFolderFatCopyDlg, CDialog)
ON_NOTIFY(NM_DBLCLK, IDC_FAT_COPY_ROWS, OnDoubleClick)
END_MESSAGE_MAP()

CFolderFatCopyDlg::CFolderFatCopyDlg(CWnd* parent) : CDialog(IDD_FOLDER_FAT_COPY, parent) {}

// The window goes in the destructor body, while the image lists still exist; as later members they
// are destroyed before m_list.
CFolderFatCopyDlg::~CFolderFatCopyDlg()
{
    if (m_list.m_hWnd)
        m_list.DestroyWindow();
}

void CFolderFatCopyDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FAT_COPY_ROWS, m_list);
}

BOOL CFolderFatCopyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const int copies = FatCopiesOf(m_engine);
    if (copies <= 0) {
        // Nothing to choose from: the dialog closes at once and the stored choice stays.
        EndDialog(IDOK);
        return FALSE;
    }
    FillFatCopyRows(m_list, m_largeImages, m_smallImages, copies, [](int) { return 1; });
    // Row 0 stands for -1, no copy, so copy 1 is on row 2.
    const int row = m_engine->m_chainFatCopy + 1;
    if (row >= 0 && row <= copies) {
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.EnsureVisible(row, FALSE);
    }
    return TRUE;
}

void CFolderFatCopyDlg::OnDoubleClick(NMHDR*, LRESULT* result)
{
    int copy = -1;
    if (m_engine && ChosenFatCopyRow(m_list, copy)) {
        m_engine->m_chainFatCopy = copy;
        EndDialog(IDOK);
    }
    if (result)
        *result = 0;
}
