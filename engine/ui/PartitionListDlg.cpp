#include "engine/ui/PartitionListDlg.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "core/ui/PartitionRows.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"

CPartitionListDlg::CPartitionListDlg(CWnd* parent) : CDialog(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CPartitionListDlg, CDialog)
    ON_NOTIFY(NM_DBLCLK, CPartitionListDlg::kListId, OnListDoubleClick)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CPartitionListDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kListId, m_list);
}

BOOL CPartitionListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_images.Attach(m_list);
    RECT client{};
    m_list.GetClientRect(&client);
    InsertPartitionColumns(m_list, client.right - client.left);
    FillPartitionRows(m_list, m_partitions, m_volume ? m_volume->m_sectorSize : 512, EmptyPartitionText::Empty);
    return TRUE;
}

void CPartitionListDlg::TakeSelectedRow()
{
    int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    m_chosenIndex = (int)m_list.GetItemData(row);
    EndDialog(IDOK);
}

void CPartitionListDlg::OnOK()
{
    TakeSelectedRow();
}

void CPartitionListDlg::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    TakeSelectedRow();
    *result = 0;
}

void CPartitionListDlg::OnDestroy()
{
    m_images.Detach(m_list);
    CDialog::OnDestroy();
}

int RunPartitionListDialog(DialogRequest& request)
{
    CPartitionListDlg dialog;
    dialog.m_partitions = static_cast<CPartitionList*>(request.list);
    dialog.m_volume = static_cast<CDiskVolume*>(request.volume);
    if (dialog.DoModal() != IDOK || !dialog.m_partitions || dialog.m_chosenIndex < 0 ||
        dialog.m_chosenIndex >= dialog.m_partitions->GetCount())
        return IDCANCEL;
    request.choice = 0;
    request.selected = dialog.m_chosenIndex;
    return IDOK;
}
