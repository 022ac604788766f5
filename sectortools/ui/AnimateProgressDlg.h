// CAnimateProgressDlg (template 247): a modeless wait window with an
// animation, one line of text and a progress bar, shown while a sector tool
// loads its data.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#define IDD_ANIMATE_PROGRESS 247
#define IDC_ANIMATE_PLACE 1254
#define IDC_ANIMATE_TEXT 1038
#define IDC_ANIMATE_BAR 1280
#define IDC_ANIMATE_CONTROL 1001
#define IDR_WAIT_ANIMATION 248

class CAnimateProgressDlg : public CDialog {
public:
    explicit CAnimateProgressDlg(CWnd* parent);
    ~CAnimateProgressDlg() override;

    // Keeps the text's string id (-1: none) and creates the window modeless.
    BOOL Create(int textId);
    BOOL OnInitDialog() override;
    // Hides the progress bar. Returns 1.
    BOOL HideProgressBar();

    CWnd* m_parent;
    UINT m_templateId = IDD_ANIMATE_PROGRESS;
    CAnimateCtrl m_animation;
    CRect m_placeRect;
    int m_textId = -1;
    CProgressCtrl m_progress;
};
