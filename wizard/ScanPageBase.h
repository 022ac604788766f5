// What the scan pages share: the start by timer 8 once the page is visible,
// the start command 1028 posted to the page itself, the cancel flag set by
// Cancel 1594 and Escape, Help, the hidden logo and the partner page (803),
// and the steps the scan loops take (one pumped message each).
#pragma once

#include "ui/SkinButton.h"
#include "ui/WizardPage.h"
#include "wizard/DeletedFileScans.h"

#include <cstdint>

class CCorvessaDoc;
class CDiskVolume;
class CRecoveryEngine;

// Controls and commands of the scan pages.
enum : UINT {
    IDC_SCAN_START = 1028,
    IDC_SCAN_MESSAGE = 1031,
    IDC_SCAN_PROGRESS = 1032,
    IDC_SCAN_FOLDER = 1039,
    IDC_SCAN_ANIMATION = 2058,
    IDC_SCAN_CANCEL = 1594,
    IDC_PAGE_HELP = 1008,
    IDC_PAGE_LOGO = 1007,
};

const UINT SCAN_START_TIMER = 8;

class CScanPageBase : public CWizardPage, protected IScanSteps {
public:
    CScanPageBase(UINT templateId, CWnd* parent);

    BOOL OnInitDialog() override;
    // Cancel 1594 and Escape: the running scan stops at its next step.
    void OnCancel() override { m_cancelFlag = 1; }

    int32_t m_cancelFlag = 0;
    CCorvessaDoc* m_document = nullptr;
    CRecoveryEngine* m_engine = nullptr;
    CDiskVolume* m_volume = nullptr;
    CSkinButton m_cancel;
    CSkinButton m_logo;
    CSkinButton m_help;

protected:
    // The scan of the page, run inside the start command; the page sends
    // 1028 to its parent afterwards.
    virtual void RunScan() = 0;
    // Places the message static's text and colours (positions differ by page).
    void SetUpMessage(CWnd& message, int x, int y, int width, int height);
    // One message passed on; true once cancelled.
    bool Step() override;
    // The whole second now, from the system clock.
    static LONGLONG CurrentSecond();

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnStartCommand();
    afx_msg void OnCancelButton() { OnCancel(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
};
