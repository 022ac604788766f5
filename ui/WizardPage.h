// The base of every wizard page: a child dialog that paints the frame's
// background bitmap and draws framed and white panels over it.
#pragma once

#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"

class CDC;

class CWizardPage : public CDialog {
public:
    CWizardPage(UINT templateId, CWnd* parent);
    CWizardPage(LPCSTR templateName, CWnd* parent);

    // The bitmap belongs to the host; the page only paints it.
    int SetBackground(CBitmap* bitmap);
    // Inclusive corners are kept (right = left + width - 1); 0 when full.
    int AddFrameRect(int left, int top, int width, int height);
    int AddWhiteRect(int left, int top, int width, int height);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // Enter and Escape inside a page reach the page's OnOK and OnCancel,
    // never the frame: they must not end the wizard.
    BOOL PreTranslateMessage(MSG* msg) override;

    virtual void OnPageActivated() {}
    virtual void OnPageDeactivating() {}
    virtual void OnPageCreated() {}
    virtual void OnPageClosing() {}

    UINT GetTemplateId() const { return m_templateId; }

    static constexpr int kMaxFramedAreas = 5;
    static constexpr int kMaxWhiteAreas = 2;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    CBitmap* m_background = nullptr;
    int m_framedCount = 0;
    int m_whiteCount = 0;
    RECT m_framedAreas[kMaxFramedAreas] = {};
    RECT m_whiteAreas[kMaxWhiteAreas] = {};
    UINT m_templateId = 0;
};

// The frame drawn around a page panel; the panel itself is left as it is.
void DrawPageAreaFrame(CDC* dc, const RECT& area);
// Four strips of width `band` inside `rect`.
void FillFrameBand(CDC* dc, const RECT& rect, CBrush* brush, int band);
