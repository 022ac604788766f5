#include "platform/afx/ui/PropertySheet.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// CPropertyPage

CPropertyPage::CPropertyPage(UINT templateId, UINT) : CDialog(templateId) {}

CPropertyPage::CPropertyPage(LPCSTR templateName) : CDialog(templateName) {}

CPropertyPage::CPropertyPage(const void* templ, size_t size)
{
    InitModalIndirect(templ, size);
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* psp = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    if (!page || !page->SubclassWindow(hwnd))
        return TRUE;
    CPropertySheet* sheet = page->m_pSheet;
    if (sheet && !sheet->m_hWnd)
        sheet->Attach(::GetParent(hwnd));
    return page->OnInitDialog();
}

BOOL CPropertyPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY && lParam) {
        auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (m_pSheet && n->hwndFrom == m_pSheet->m_hWnd) {
            LRESULT r = 0;
            switch (n->code) {
            case PSN_SETACTIVE: r = OnSetActive() ? 0 : -1; break;
            case PSN_KILLACTIVE: r = OnKillActive() ? FALSE : TRUE; break;
            case PSN_APPLY: r = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; break;
            case PSN_RESET: OnReset(); break;
            default: return CDialog::OnWndMsg(message, wParam, lParam, result);
            }
            if (m_hWnd)
                ::SetWindowLongPtr(m_hWnd, DWLP_MSGRESULT, r);
            *result = r;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    m_changed = false;
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

// A page does not end the sheet; OK and Cancel are the sheet's buttons.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL changed)
{
    m_changed = changed != FALSE;
    if (!m_pSheet || !m_pSheet->m_hWnd)
        return;
    bool any = std::any_of(m_pSheet->m_pages.begin(), m_pSheet->m_pages.end(),
                           [](const CPropertyPage* p) { return p->m_changed; });
    ::SendMessage(m_pSheet->m_hWnd, any ? PSM_CHANGED : PSM_UNCHANGED, (WPARAM)m_hWnd, 0);
}

// ---------------------------------------------------------------------------
// CPropertySheet

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption ? caption : ""), m_pParentWnd(parent), m_startPage(selectPage)
{
}

CPropertySheet::~CPropertySheet()
{
    Detach();
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page && GetPageIndex(page) < 0) {
        page->m_pSheet = this;
        m_pages.push_back(page);
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && (size_t)index < m_pages.size() ? m_pages[(size_t)index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : (int)(it - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const
{
    if (!m_hWnd)
        return (int)m_startPage;
    HWND current = (HWND)::SendMessage(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0);
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (current && m_pages[i]->m_hWnd == current)
            return (int)i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!GetPage(index))
        return FALSE;
    if (!m_hWnd) {
        m_startPage = (UINT)index;
        return TRUE;
    }
    return ::SendMessage(m_hWnd, PSM_SETCURSEL, (WPARAM)index, 0) != 0;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page)
{
    return SetActivePage(GetPageIndex(page));
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_pages.empty() || m_hWnd)
        return -1;
    AfxInstallWindowHooks();
    std::vector<std::vector<BYTE>> copies;
    std::vector<PROPSHEETPAGE> psp(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const void* data = nullptr;
        size_t size = 0;
        if (!m_pages[i]->FindTemplate(&data, &size))
            return -1;
        psp[i] = PROPSHEETPAGE{};
        psp[i].dwSize = sizeof(PROPSHEETPAGE);
        psp[i].dwFlags = PSP_DLGINDIRECT;
        psp[i].pResource = data;
        psp[i].resourceSize = size;
        psp[i].pfnDlgProc = CPropertyPage::PageProc;
        psp[i].lParam = (LPARAM)m_pages[i];
        m_pages[i]->m_changed = false;
    }
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd())
            parent = main->m_hWnd;
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags |= PSH_PROPSHEETPAGE;
    m_psh.hwndParent = parent;
    m_psh.pszCaption = m_caption.c_str();
    m_psh.nPages = (UINT)psp.size();
    m_psh.nStartPage = m_startPage < psp.size() ? m_startPage : 0;
    m_psh.ppsp = psp.data();
    m_psh.phpage = nullptr;
    INT_PTR r = ::PropertySheet(&m_psh);
    m_psh.ppsp = nullptr;
    Detach();
    if (r < 0)
        return -1;
    return r ? IDOK : IDCANCEL;
}
