#include "wizard/PartitionChoiceDlg.h"

#include "core/DiskVolume.h"
#include "core/PartitionList.h"
#include "core/ui/PartitionRows.h"
#include "engine/ui/PartitionListDlg.h"
#include "platform/afx/ui/DataExchange.h"

CPartitionChoiceDlg::CPartitionChoiceDlg(CWnd* parent) : CDialog(kTemplate, parent) {}

BEGIN_MESSAGE_MAP(CPartitionChoiceDlg, CDialog)
    ON_COMMAND(CPartitionChoiceDlg::kSearchSectorsCommand, OnSearchSectors)
    ON_NOTIFY(LVN_ITEMCHANGED, CPartitionChoiceDlg::kListId, OnListItemChanged)
    ON_NOTIFY(NM_DBLCLK, CPartitionChoiceDlg::kListId, OnListDoubleClick)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CPartitionChoiceDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kListId, m_list);
}

BOOL CPartitionChoiceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_reading = PARTITION_READ_BY_FILE_SYSTEM;
    m_images.Attach(m_list);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    RECT client{};
    m_list.GetClientRect(&client);
    InsertPartitionColumns(m_list, client.right - client.left);
    FillPartitionRows(m_list, m_partitions, m_volume ? m_volume->m_sectorSize : 512, EmptyPartitionText::None);
    // Nothing is selected yet, so nothing can be opened by its file system.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    return TRUE;
}

int CPartitionChoiceDlg::SelectedEntry() const
{
    int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || !m_partitions)
        return -1;
    int entry = (int)m_list.GetItemData(row);
    return entry >= 0 && entry < m_partitions->GetCount() ? entry : -1;
}

bool CPartitionChoiceDlg::HasFileSystem(int entry) const
{
    return entry >= 0 && m_partitions && m_partitions->GetAt(entry).m_fsCode != 0;
}

void CPartitionChoiceDlg::Accept()
{
    int entry = SelectedEntry();
    if (entry < 0)
        return;
    m_chosenIndex = entry;
    EndDialog(IDOK);
}

void CPartitionChoiceDlg::OnOK()
{
    // Enter reaches here even while OK is disabled.
    if (!HasFileSystem(SelectedEntry()))
        return;
    m_reading = PARTITION_READ_BY_FILE_SYSTEM;
    Accept();
}

void CPartitionChoiceDlg::OnSearchSectors()
{
    if (SelectedEntry() < 0)
        return;
    m_reading = PARTITION_SEARCH_SECTORS;
    Accept();
}

void CPartitionChoiceDlg::OnListItemChanged(NMHDR*, LRESULT* result)
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(HasFileSystem(SelectedEntry()));
    *result = 0;
}

void CPartitionChoiceDlg::OnListDoubleClick(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
    // A double click beside the rows chooses nothing.
    if (activate->iItem < 0 || activate->iItem >= m_list.GetItemCount())
        return;
    if (!HasFileSystem(SelectedEntry()))
        return;
    m_reading = PARTITION_READ_BY_FILE_SYSTEM;
    Accept();
}

void CPartitionChoiceDlg::OnDestroy()
{
    m_images.Detach(m_list);
    CDialog::OnDestroy();
}

int RunPartitionChoiceDialog(DialogRequest& request)
{
    CPartitionChoiceDlg dialog;
    dialog.m_partitions = static_cast<CPartitionList*>(request.list);
    dialog.m_volume = static_cast<CDiskVolume*>(request.volume);
    if (dialog.DoModal() != IDOK || dialog.m_chosenIndex < 0)
        return IDCANCEL;
    request.choice = dialog.m_reading;
    request.selected = dialog.m_chosenIndex;
    return IDOK;
}

int CPartitionDialogFactory::RunModal(UINT templateId, DialogRequest& request)
{
    if (templateId == CPartitionChoiceDlg::kTemplate)
        return RunPartitionChoiceDialog(request);
    if (templateId == CPartitionListDlg::kTemplate)
        return RunPartitionListDialog(request);
    return RunNext(templateId, request);
}

void InstallPartitionDialogs()
{
    static CPartitionDialogFactory factory;
    factory.Install();
}
