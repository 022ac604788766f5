// The list view's sector save command (its Tools menu).
#include "wizard/CorvessaView.h"

#include "sectortools/ui/SectorSaveDlg.h"

void CCorvessaView::OnSectorSave()
{
    CSectorSaveDlg dialog(this);
    dialog.m_document = GetDoc();
    dialog.DoModal();
}
