// Pages whose own classes are not built yet. Each shows its Japanese title and the
// frame's standard buttons (Help, Back, Done), which send their commands to
// the frame. When a page's own class lands, its class here is deleted and
// the page factory includes the new header instead.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "ui/SkinButton.h"
#include "ui/WizardPage.h"

class CStandInPage : public CWizardPage {
public:
    CStandInPage(UINT templateId, CWnd* parent, LPCSTR title);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Page client positions of the standard buttons.
    static constexpr POINT kHelpPosition{682, 13};
    static constexpr POINT kBackPosition{420, 495};
    static constexpr POINT kDonePosition{590, 495};
    static constexpr int kTitleId = 1900;
    // The title of page N is string kTitleStringBase + N.
    static constexpr UINT kTitleStringBase = 3000;

protected:
    CString m_title;
    CStatic m_titleText;
    CSkinButton m_help;
    CSkinButton m_back;
    CSkinButton m_done;
};

#define WIZARD_STAND_IN_PAGE(Class)                                                                                    \
    class Class : public CStandInPage {                                                                                \
    public:                                                                                                            \
        explicit Class(CWnd* parent = nullptr);                                                                        \
    };

WIZARD_STAND_IN_PAGE(CMailScanPage)         // 249

#undef WIZARD_STAND_IN_PAGE

// One class on two templates (250 and 761).
class CMailResultPage : public CStandInPage {
public:
    CMailResultPage(UINT templateId, CWnd* parent = nullptr);
};
