// CDialog: modal (DoModal runs the layer's modal loop) and modeless (Create) dialogs.
#pragma once

#include "platform/afx/ui/Wnd.h"

#include <cstddef>

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);

    // A template given as bytes instead of a resource (kept by the caller).
    BOOL InitModalIndirect(const void* templ, size_t size, CWnd* parent = nullptr);
    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(const void* templ, size_t size, CWnd* parent = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
    DWORD GetDefID() const { return (DWORD)SendMessage(DM_GETDEFID, 0, 0); }
    void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void GotoDlgCtrl(CWnd* control) { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, (WPARAM)control->m_hWnd, 1); }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The running modal dialogs of the thread, outermost first.
    static CDialog* OutermostModal();

    INT_PTR m_nModalResult = -1;

protected:
    LPCSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;
    const void* m_lpDialogTemplate = nullptr;
    size_t m_templateSize = 0;
    bool m_modal = false;

    bool FindTemplate(const void** data, size_t* size) const;
    // True when the template leaves the position open: no DS_CENTER,
    // DS_CENTERMOUSE or DS_ABSALIGN, and x and y 0.
    virtual bool CheckAutoCenter() const;
    // After WM_INITDIALOG: centres a dialog the template and OnInitDialog left unplaced.
    void CenterIfNotPlaced(const RECT& before, DWORD styleBefore);
    DECLARE_MESSAGE_MAP()
};
