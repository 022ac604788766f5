// Stand-in for the Previewer until the preview subsystem exists: a modeless
// window that shows the record's name and size.
#pragma once

#include "engine/FileRecord.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;

class CPreviewerDlg : public CDialog {
public:
    static constexpr UINT IDD = 298;

    explicit CPreviewerDlg(CWnd* parent = nullptr);
    ~CPreviewerDlg() override;

    int m_shown = 0;
    CCorvessaDoc* m_document = nullptr;
    CFileRecord m_record;
    DWORD m_option = 0;
    // The text shown last (name and size).
    CString m_text;

protected:
    void OnCancel() override;
};

// Shows the record's display name and size in the Previewer.
void ShowItemPreview(CPreviewerDlg* previewer, const CFileRecord* record, CCorvessaDoc* document);
