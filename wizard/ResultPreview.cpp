#include "wizard/ResultPreview.h"

void OpenPreviewer(CPreviewerDlg& previewer, CFileRecord* record, CCorvessaDoc* document)
{
    if (!previewer.m_hWnd)
        return;
    previewer.m_open = 1;
    previewer.m_preview.m_record = record;
    previewer.m_preview.m_document = document;
    previewer.m_preview.m_spare = 0;
    previewer.m_preview.m_extentCount = 0;
    previewer.m_preview.m_extents = nullptr;
    previewer.ShowWindow(SW_SHOW);
    previewer.ShowItemPreview();
}

void ClearPreviewer(CPreviewerDlg& previewer)
{
    previewer.m_preview.m_record = nullptr;
    previewer.m_preview.ClearItem();
    previewer.m_preview.ReleasePicture();
    if (previewer.m_preview.m_hWnd)
        previewer.m_preview.Invalidate(FALSE);
    previewer.m_record = nullptr;
    if (previewer.m_infoEdit.m_hWnd)
        previewer.m_infoEdit.SetWindowText("");
    previewer.ClearTree();
}
