// Pages 250 and 761 of the e-mail task: the messages the scan page found,
// shown and recovered through the e-mail screen, with the page's buttons
// and the screen's context menus in place of a menu bar.
#pragma once

#include "mail/recovery/EmailRecoverUI.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CMailResultPage : public CWizardPage, public CEmailRecoverUI {
public:
    static constexpr UINT IDC_PREVIEW = 1065;
    static constexpr UINT IDC_RECOVER = 1059;
    static constexpr UINT IDC_DONE = 1037;

    explicit CMailResultPage(UINT templateId = 250, CWnd* parent = nullptr);
    ~CMailResultPage() override;

    BOOL OnInitDialog() override;
    // Esc stops a running display or save and leaves the page shown.
    void OnCancel() override;

    // The screen's slots.
    CCorvessaDoc* GetDocument() override;
    void* GetMailFile() override;
    void OnScanProgress(DWORD, ULONGLONG, ULONGLONG) override {}
    void OnScanPosition(ULONGLONG) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnStatusText(UINT, int) override {}
    CWnd* GetOwnerWindow() override { return this; }
    void SetProgress(ULONGLONG, ULONGLONG) override {}

    // Preview and Recover by the selection and the viewer.
    void RefreshButtons();

    CSkinButton m_previewButton;
    CSkinButton m_logoButton;
    CSkinButton m_recoverButton;
    CSkinButton m_helpButton;
    CSkinButton m_doneButton;
    CSkinButton m_backButton;
    int m_viewerOpen = 0;
    int m_pstReopened = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Stop();
    void OnSelectionChanged(NMHDR* header, LRESULT* result);
};
