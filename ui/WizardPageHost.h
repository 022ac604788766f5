// A dialog that creates wizard pages from template ids, places them over a
// placeholder control and shows one at a time.
#pragma once

#include "ui/WizardPage.h"

#include <list>
#include <memory>

class CWizardPageHost;

// One page as the host tracks it. The host's list owns the entry, and the host deletes the page
// through the raw pointer.
struct WizardPageEntry {
    BOOL created = FALSE;
    BOOL shown = FALSE;
    UINT templateId = 0;
    CWizardPage* page = nullptr;
    CWizardPageHost* host = nullptr;
    // Kept as passed to AddPage; the host itself does not read them.
    DWORD user1 = 0;
    DWORD user2 = 0;
    DWORD user3 = 0;

    void Show();
    void Hide();
    CWizardPage* GetPage() const { return page; }
};

class CWizardPageHost : public CDialog {
public:
    CWizardPageHost(int placeholderId, UINT templateId, CWnd* parent);
    CWizardPageHost(int placeholderId, LPCSTR templateName, CWnd* parent);
    ~CWizardPageHost() override;

    // Returns a page made with new, which the host later deletes, or null to make AddPage fail.
    virtual CWizardPage* CreatePage(UINT templateId) = 0;
    // Called after the shown flag has changed. Removing a visible page does not call it.
    virtual void OnPageShown(UINT templateId, BOOL shown) = 0;

    WizardPageEntry* AddPage(UINT templateId, DWORD user1 = 0, DWORD user2 = 0, DWORD user3 = 0);
    void RemovePage(WizardPageEntry* entry);
    void ShowPage(UINT templateId);
    void HideShownPage();
    void ShowFirstPage();
    void ShowNextPage();
    WizardPageEntry* GetShownEntry();
    WizardPageEntry* FindEntry(UINT templateId);
    size_t GetPageCount() const { return m_pages.size(); }

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    int m_placeholderId;

private:
    void DestroyEntryPage(WizardPageEntry& entry);
    void HideEntry(WizardPageEntry& entry);
    void ShowEntry(WizardPageEntry& entry);

    // Entries keep their address while others come and go, so a pointer from AddPage holds until
    // its own entry is removed.
    std::list<std::unique_ptr<WizardPageEntry>> m_pages;
};
