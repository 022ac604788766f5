// The list view's FAT copy choices (its Tools menu): the copy followed when
// found files are read, shown for the focused file, and the copy followed
// when FAT folders are listed.
#include "wizard/CorvessaView.h"

#include "engine/CorvessaDoc.h"
#include "sectortools/ui/FatCopyListDlg.h"
#include "sectortools/ui/FolderFatCopyDlg.h"

void CCorvessaView::OnFatCopyForFiles()
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc)
        return;
    CFatCopyListDlg dialog(this);
    dialog.m_engine = &doc->m_engine;
    dialog.m_record = GetFocusedRecord();
    dialog.DoModal();
}

void CCorvessaView::OnFatCopyForFolders()
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc)
        return;
    CFolderFatCopyDlg dialog(this);
    dialog.m_engine = &doc->m_engine;
    dialog.DoModal();
}
