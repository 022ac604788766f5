#include "platform/afx/ui/Dialog.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"

#include <algorithm>
#include <vector>

namespace {
thread_local std::vector<CDialog*> t_modal;
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

BOOL CDialog::InitModalIndirect(const void* templ, size_t size, CWnd* parent)
{
    m_lpDialogTemplate = templ;
    m_templateSize = size;
    m_pParentWnd = parent;
    return templ != nullptr;
}

bool CDialog::FindTemplate(const void** data, size_t* size) const
{
    if (m_lpDialogTemplate) {
        *data = m_lpDialogTemplate;
        *size = m_templateSize;
        return true;
    }
    return m_lpszTemplateName && winui::FindDialogTemplate(nullptr, m_lpszTemplateName, data, size);
}

CDialog* CDialog::OutermostModal()
{
    return t_modal.empty() ? nullptr : t_modal.front();
}

INT_PTR CDialog::DoModal()
{
    const void* data = nullptr;
    size_t size = 0;
    if (!FindTemplate(&data, &size))
        return -1;
    AfxInstallWindowHooks();
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd(); main && main != this)
            parent = main->m_hWnd;
    m_nModalResult = -1;
    m_modal = true;
    t_modal.push_back(this);
    struct Pop {
        CDialog* self;
        ~Pop() { t_modal.erase(std::remove(t_modal.begin(), t_modal.end(), self), t_modal.end()); }
    } pop{this};
    Creating() = this;
    INT_PTR r = ::DialogBoxIndirectParam(nullptr, data, size, parent, nullptr, 0);
    Creating() = nullptr;
    m_modal = false;
    if (r != -1)
        m_nModalResult = r;
    return r;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    return Create(MAKEINTRESOURCE(templateId), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent)
{
    m_lpszTemplateName = templateName;
    const void* data = nullptr;
    size_t size = 0;
    if (!FindTemplate(&data, &size))
        return FALSE;
    return CreateIndirect(data, size, parent);
}

BOOL CDialog::CreateIndirect(const void* templ, size_t size, CWnd* parent)
{
    AfxInstallWindowHooks();
    m_pParentWnd = parent;
    Creating() = this;
    HWND h = ::CreateDialogIndirectParam(nullptr, templ, size, parent ? parent->m_hWnd : nullptr, nullptr, 0);
    Creating() = nullptr;
    return h != nullptr;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        RECT before{};
        ::GetWindowRect(m_hWnd, &before);
        DWORD styleBefore = GetStyle();
        Default();
        *result = OnInitDialog();
        if (m_hWnd && ::IsWindow(m_hWnd))
            CenterIfNotPlaced(before, styleBefore);
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

bool CDialog::CheckAutoCenter() const
{
    const void* data = nullptr;
    size_t size = 0;
    DialogTemplate t;
    if (!FindTemplate(&data, &size) || !ParseDialogTemplate(data, size, t))
        return false;
    // A template that places itself, or that the layer centres, is left alone.
    return !(t.style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) && t.x == 0 && t.y == 0;
}

void CDialog::CenterIfNotPlaced(const RECT& before, DWORD styleBefore)
{
    // Only a hidden pop-up that WM_INITDIALOG did not move; a modeless one
    // too, which would otherwise stand at its owner's corner where no window
    // manager places it.
    if ((styleBefore & WS_VISIBLE) || (GetStyle() & (WS_VISIBLE | WS_CHILD)))
        return;
    RECT now{};
    ::GetWindowRect(m_hWnd, &now);
    if (now.left != before.left || now.top != before.top)
        return;
    if (!CheckAutoCenter())
        return;
    CenterWindow();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (m_hWnd)
        ::EndDialog(m_hWnd, result);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (CWnd::PreTranslateMessage(msg))
        return TRUE;
    return PreTranslateInput(msg);
}
