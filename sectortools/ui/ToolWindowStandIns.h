// Stand-in for the list view's cluster hex window until the sector tools
// have it: a modeless window that shows the text it was given.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dialog.h"

class CCorvessaDoc;
class CFileRecord;
class CWnd;

class CToolWindowStandIn : public CDialog {
public:
    CToolWindowStandIn(UINT templateId, CWnd* parent) : CDialog(templateId, parent), m_templateId(templateId) {}
    ~CToolWindowStandIn() override;

    // Created from the template on first use, then shown and activated.
    BOOL ShowTool(CWnd* parent);
    // The record's display name (none: empty), redrawn when shown.
    void SetRecordText(const CString& text);
    const CString& GetText() const { return m_text; }
    BOOL IsCreated() const { return m_hWnd != nullptr; }

    CCorvessaDoc* m_document = nullptr;
    CWnd* m_view = nullptr;
    const CFileRecord* m_record = nullptr;

protected:
    // The close box hides the window; it lives as long as its view.
    void OnCancel() override;
    CString m_text;
    UINT m_templateId;
};

class CClusterHexDlg : public CToolWindowStandIn {
public:
    explicit CClusterHexDlg(CWnd* parent = nullptr);
    // The cluster the sector editor was sent to last (0 none).
    DWORD m_cluster = 0;
};
