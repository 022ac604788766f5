#include "wizard/PreviewerDlg.h"

#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"

#include <cstdio>

namespace {
const int IDC_PREVIEW_TEXT = 1001;
}

CPreviewerDlg::CPreviewerDlg(CWnd* parent) : CDialog(IDD, parent)
{
}

CPreviewerDlg::~CPreviewerDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

void CPreviewerDlg::OnCancel()
{
    // The close box hides the window; it lives as long as its page.
    m_shown = 0;
    ShowWindow(SW_HIDE);
}

void ShowItemPreview(CPreviewerDlg* previewer, const CFileRecord* record, CCorvessaDoc* document)
{
    if (!previewer || !record)
        return;
    char size[64];
    FormatSizeText(record->m_size, size, sizeof size);
    const char* name = document ? document->GetDisplayName(record) : record->GetName();
    previewer->m_text.Format("%s\r\n%s", name ? name : "", size);
    if (previewer->m_hWnd)
        previewer->SetDlgItemText(IDC_PREVIEW_TEXT, previewer->m_text);
}
