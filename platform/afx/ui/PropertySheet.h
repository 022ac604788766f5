// CPropertySheet and CPropertyPage over the layer's property sheets.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/PropertySheet.h"

#include <cstddef>
#include <string>
#include <vector>

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    explicit CPropertyPage(LPCSTR templateName);
    // A template given as bytes (kept by the caller).
    CPropertyPage(const void* templ, size_t size);

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    // Enables (or, when no page is left changed, disables) the sheet's Apply button.
    void SetModified(BOOL changed = TRUE);

    CPropertySheet* m_pSheet = nullptr;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    friend class CPropertySheet;
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool m_changed = false;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(LPCSTR caption = "", CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return (int)m_pages.size(); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    // While the sheet runs: the page shown; before: the page it starts with.
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    // IDOK when closed by OK (or after Apply), IDCANCEL otherwise, -1 on failure.
    virtual INT_PTR DoModal();

    PROPSHEETHEADER m_psh{};

private:
    friend class CPropertyPage;
    std::string m_caption;
    CWnd* m_pParentWnd = nullptr;
    std::vector<CPropertyPage*> m_pages;
    UINT m_startPage = 0;
};
