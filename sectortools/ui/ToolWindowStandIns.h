// Stand-ins for the list view's tool windows until the sector tools have
// them: modeless windows that show the name of the record (or records) they
// were given, and nothing for none.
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

// The file hex view: a record, its display name and its size text.
class CHexViewDlg : public CToolWindowStandIn {
public:
    explicit CHexViewDlg(CWnd* parent = nullptr);
    void SetSource(const CFileRecord* record, const CString& name, const CString& size);
};

class CSectorCompareDlg : public CToolWindowStandIn {
public:
    explicit CSectorCompareDlg(CWnd* parent = nullptr);
    void LoadSources(const CFileRecord* first, const CString& firstName, const CFileRecord* second,
                     const CString& secondName);
    const CFileRecord* m_second = nullptr;
};
