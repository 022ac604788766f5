// The wizard's main window: a modal dialog that starts the recovery engine,
// sizes itself to its background picture and shows one page at a time. Pages
// report a button or the end of their work by sending WM_COMMAND with wParam
// 0 and lParam = the command; the frame picks the next page from its
// navigation table and keeps a short history for Back.
#pragma once

#include "wizard/WizardModes.h"

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"
#include "ui/WizardPageHost.h"

// Commands every page may send.
enum : int {
    WIZARD_CMD_HELP = 1008,
    WIZARD_CMD_BACK = 1018,
    WIZARD_CMD_DONE = 1037,
};

// Caption strings.
#define IDS_WIZARD_CAPTION 61380
#define IDS_WIZARD_CAPTION_SOURCE 61381

class CWizardFrameDlg : public CWizardPageHost {
public:
    explicit CWizardFrameDlg(CWnd* parent = nullptr);
    ~CWizardFrameDlg() override;

    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    CWizardPage* CreatePage(UINT templateId) override { return CreateWizardPage(templateId); }
    void OnPageShown(UINT, BOOL) override {}

    // A new page object for the template id (no parent), null for any other id.
    CWizardPage* CreateWizardPage(UINT pageId);
    // 1 when the page was created and shown; 0 leaves the previous page on show.
    int ShowWizardPage(int pageId, int push);
    // Drops the top history entry and shows the one below it; always 1.
    int GoBack();
    // The current source: "model firmware" of a physical drive, else the source path.
    static CString GetSourceText();
    void UpdateTitle(int pageId);

    int GetCurrentPageId() const { return m_currentPageId; }
    int GetHistoryCount() const { return m_historyCount; }
    int GetHistoryEntry(int index) const
    {
        return index >= 0 && index < kHistorySize ? m_history[index] : 0;
    }
    WizardPageEntry* GetCurrentEntry() const { return m_currentEntry; }
    CBitmap& GetBackground() { return m_background; }
    HICON GetIcon() const { return m_icon; }

    static constexpr int kHistorySize = 10;
    static constexpr int kMainMenuPage = 141;

    // The non-client sizes used when GetWindowInfo is not offered.
    static constexpr int kDefaultSideBorder = 3;
    static constexpr int kDefaultBottomBorder = 3;
    static constexpr int kDefaultTop = 22;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void SizeToBackground();
    void ReleasePages();
    void PushHistory(int pageId);
    BOOL Navigate(int command);

    WizardPageEntry* m_currentEntry = nullptr;
    int m_currentPageId = 0;
    int m_history[kHistorySize] = {};
    int m_historyCount = 0;
    CBitmap m_background;
    CStatic m_placeholder;
    HICON m_icon = nullptr;
};


