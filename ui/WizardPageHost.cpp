/*
 * Keeps an ordered list of wizard pages and shows one of them at a time over a placeholder
 * control. AddPage asks the derived class for a page object, creates its window and places it,
 * still hidden. Switching goes through HideEntry and ShowEntry, which call the page's hooks, set
 * the shown flag and then tell the derived class. Pages end through RemovePage or the host's own
 * WM_DESTROY, and both run the closing hooks while the page window still exists.
 */
#include "ui/WizardPageHost.h"

void WizardPageEntry::Show()
{
    if (host)
        host->ShowPage(templateId);
}

void WizardPageEntry::Hide()
{
    if (host)
        host->HideShownPage();
}

CWizardPageHost::CWizardPageHost(int placeholderId, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_placeholderId(placeholderId)
{
}

CWizardPageHost::CWizardPageHost(int placeholderId, LPCSTR templateName, CWnd* parent)
    : CDialog(templateName, parent), m_placeholderId(placeholderId)
{
}

CWizardPageHost::~CWizardPageHost()
{
    // Pages whose windows are already gone are only deleted.
    for (auto& entry : m_pages) {
        // After a normal window destruction OnDestroy has already emptied the list, and this loop
        // finds nothing.
        delete entry->page;
        entry->page = nullptr;
    }
}

BEGIN_MESSAGE_MAP(CWizardPageHost, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CWizardPageHost::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Lets Tab and the dialog manager's searches go into the child page's controls.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return TRUE;
}

WizardPageEntry* CWizardPageHost::AddPage(UINT templateId, DWORD user1, DWORD user2, DWORD user3)
{
    auto owned = std::make_unique<WizardPageEntry>();
    WizardPageEntry* entry = owned.get();
    entry->templateId = templateId;
    entry->host = this;
    entry->user1 = user1;
    entry->user2 = user2;
    entry->user3 = user3;
    // The entry joins the list before the page exists, so FindEntry already finds it during
    // CreatePage; both failure paths below take it off again.
    m_pages.push_back(std::move(owned));

    entry->page = CreatePage(templateId);
    if (!entry->page) {
        m_pages.pop_back();
        return nullptr;
    }
    if (!entry->page->Create(templateId, this)) {
        // The entry holds a raw pointer, so popping it would not free the page.
        delete entry->page;
        m_pages.pop_back();
        return nullptr;
    }
    if (CWnd* placeholder = GetDlgItem(m_placeholderId)) {
        RECT r{};
        placeholder->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, but a child window is positioned in its parent's
        // client coordinates.
        POINT topLeft{r.left, r.top};
        ::ScreenToClient(m_hWnd, &topLeft);
        entry->page->SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    entry->page->EnableWindow(TRUE);
    entry->page->OnPageCreated();
    // Set last: until then DestroyEntryPage skips this entry and its closing hooks.
    entry->created = TRUE;
    return entry;
}

void CWizardPageHost::DestroyEntryPage(WizardPageEntry& entry)
{
    if (!entry.created)
        return;
    // Cleared before the hooks run, so a nested call for the same entry returns at the check
    // above. The deactivating hook also runs for a page that was not on show.
    entry.created = FALSE;
    CWizardPage* page = entry.page;
    page->OnPageDeactivating();
    page->OnPageClosing();
    page->DestroyWindow();
    delete page;
    entry.page = nullptr;
}

void CWizardPageHost::RemovePage(WizardPageEntry* entry)
{
    if (!entry)
        return;
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->get() != entry)
            continue;
        DestroyEntryPage(*entry);
        // Null by now for a created page; this frees a page whose entry was not yet marked as
        // created.
        delete entry->page;
        entry->page = nullptr;
        // Frees the entry too, so the caller's pointer is dead afterwards. A pointer that is not
        // in the list changes nothing.
        m_pages.erase(it);
        return;
    }
}

void CWizardPageHost::HideEntry(WizardPageEntry& entry)
{
    if (entry.page) {
        entry.page->OnPageDeactivating();
        entry.page->ShowWindow(SW_HIDE);
    }
    entry.shown = FALSE;
    OnPageShown(entry.templateId, FALSE);
}

void CWizardPageHost::ShowEntry(WizardPageEntry& entry)
{
    if (entry.page) {
        entry.page->ShowWindow(SW_SHOW);
        ::RedrawWindow(entry.page->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        entry.page->OnPageActivated();
        // The page's first tab stop takes the focus unless the page placed it.
        HWND page = entry.page->m_hWnd;
        HWND focus = ::GetFocus();
        if (page && ::IsWindow(page) && (!focus || !::IsChild(page, focus))) {
            if (HWND first = ::GetNextDlgTabItem(page, nullptr, FALSE))
                ::SendMessage(page, WM_NEXTDLGCTL, (WPARAM)first, TRUE);
        }
    }
    // Set after OnPageActivated, so GetShownEntry does not yet return this entry inside that hook.
    entry.shown = TRUE;
    OnPageShown(entry.templateId, TRUE);
}

void CWizardPageHost::ShowPage(UINT templateId)
{
    WizardPageEntry* target = nullptr;
    WizardPageEntry* shown = nullptr;
    // One pass finds both entries, the first match winning. They may be the same one, which is
    // then hidden and shown again; an unknown id just hides the current page.
    for (auto& entry : m_pages) {
        if (!target && entry->templateId == templateId)
            target = entry.get();
        if (!shown && entry->shown)
            shown = entry.get();
    }
    if (shown)
        HideEntry(*shown);
    if (target)
        ShowEntry(*target);
}

void CWizardPageHost::HideShownPage()
{
    if (WizardPageEntry* shown = GetShownEntry())
        HideEntry(*shown);
}

void CWizardPageHost::ShowFirstPage()
{
    if (!m_pages.empty())
        ShowPage(m_pages.front()->templateId);
}

void CWizardPageHost::ShowNextPage()
{
    if (m_pages.empty())
        return;
    auto it = m_pages.begin();
    while (it != m_pages.end() && !(*it)->shown)
        ++it;
    // With nothing shown, or the last page shown, the walk starts again at the front.
    if (it == m_pages.end() || std::next(it) == m_pages.end()) {
        ShowPage(m_pages.front()->templateId);
        return;
    }
    // Show the next entry itself, even when an earlier entry has the same id.
    WizardPageEntry& current = **it;
    WizardPageEntry& next = **std::next(it);
    HideEntry(current);
    ShowEntry(next);
}

WizardPageEntry* CWizardPageHost::GetShownEntry()
{
    for (auto& entry : m_pages)
        if (entry->shown)
            return entry.get();
    return nullptr;
}

WizardPageEntry* CWizardPageHost::FindEntry(UINT templateId)
{
    for (auto& entry : m_pages)
        if (entry->templateId == templateId)
            return entry.get();
    return nullptr;
}

void CWizardPageHost::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children are destroyed, so the hooks still see live
    // page windows.
    for (auto& entry : m_pages) {
        DestroyEntryPage(*entry);
        delete entry->page;
        entry->page = nullptr;
    }
    m_pages.clear();
    CDialog::OnDestroy();
}
