// The list view's side of the sector tools: the sector save command (its
// Tools menu) and what a pane's change of the shown record redoes: the
// preview of it and the history viewer are shown again.
#include "wizard/CorvessaView.h"

#include "sectortools/ui/SectorSaveDlg.h"

void CCorvessaView::OnSectorSave()
{
    CSectorSaveDlg dialog(this);
    dialog.m_document = GetDoc();
    dialog.DoModal();
}

void CCorvessaView::OnShownRecordChanged(const CFileRecord* record)
{
    if (record && m_previewer.m_hWnd && m_previewer.IsWindowVisible() && m_previewer.m_preview.m_record == record)
        m_previewer.ShowItemPreview();
    if (record)
        RefreshHistoryViewer();
}
