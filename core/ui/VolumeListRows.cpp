#include "core/ui/VolumeListRows.h"

#include "platform/afx/ui/ListCtrl.h"

int CVolumeListRows::AppendRow(const VolumeRow& row)
{
    if (!m_list || !m_list->GetSafeHwnd())
        return -1;
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT;
    item.iItem = m_list->GetItemCount();
    item.pszText = const_cast<LPSTR>(row.text.c_str());
    item.iImage = row.image;
    item.iIndent = row.indent;
    int index = m_list->InsertItem(&item);
    if (index < 0)
        return -1;
    m_list->SetItemText(index, 1, row.fsName.c_str());
    m_list->SetItemText(index, 2, row.start.c_str());
    m_list->SetItemText(index, 3, row.length.c_str());
    return index;
}
