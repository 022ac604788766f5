// A status bar that draws every pane itself, off-screen: a text or number
// (own font and colours, optionally scrolling or tiled), a bitmap (aligned,
// stretched, tiled or scrolling) or a progress bar placed over the pane. Each
// pane has an enabled and a disabled look; pane settings can be stashed and
// restored; mouse input on the bar goes on to the owner.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/StatusBar.h"
#include "platform/winui/Gdi.h"
#include "ui/TextProgressCtrl.h"

#include <map>
#include <memory>
#include <vector>

// Pane kinds and drawing flags (low 20 bits: text-drawing flags, or for
// bitmaps 1 centre, 2 right, 4 centre vertically, 8 bottom).
enum : DWORD {
    PANE_DRAW_FLAGS = 0x000FFFFF,
    PANE_KIND_MASK = 0x00F00000,
    PANE_TEXT = 0x00100000,
    PANE_NUMBER = 0x00200000,
    PANE_BITMAP = 0x00400000,
    PANE_PROGRESS = 0x00800000,
    PANE_SCROLL_X = 0x01000000,
    PANE_SCROLL_Y = 0x02000000,
    PANE_ANIMATED = 0x0F000000,
    PANE_TILE = 0x10000000,
    PANE_STRETCH = 0x20000000,
    PANE_SMOOTH_PROGRESS = 0x40000000,
};

#define PANE_STATUS_TIMER 20000

class CStatusPaneInfo {
public:
    CStatusPaneInfo();
    virtual ~CStatusPaneInfo();
    CStatusPaneInfo(const CStatusPaneInfo& other);
    CStatusPaneInfo& operator=(const CStatusPaneInfo& other);

    // disabled (COLORREF)-1: the menu colour (text: with each channel halved).
    void SetTextColors(COLORREF enabled, COLORREF disabled);
    void SetBkColors(COLORREF enabled, COLORREF disabled);
    void SetTexts(const CString& enabled, const CString& disabled);
    void SetNumbers(int enabled, int disabled);
    void SetFont(LPCSTR faceName, int pointSizeTenths);
    // A progress pane gets its control once (in parent); other kinds lose it.
    void SetFlags(DWORD flags, CWnd* parent);
    void Reset();

    COLORREF m_textColor[2];
    COLORREF m_bkColor[2];
    CString m_paneText[2];
    std::unique_ptr<CTextProgressCtrl> m_progress;
    LOGFONT m_font{};
    DWORD m_paneFlags = PANE_TEXT;
    int m_scrollX = 0;
    int m_scrollY = 0;
};

class CPaneStatusBar : public CStatusBar {
public:
    CPaneStatusBar();
    ~CPaneStatusBar() override;

    BOOL Create(CWnd* owner, const UINT* indicatorIds, int count, UINT firstPaneStyle);
    // The framework's indicators; every pane gets the default look.
    BOOL SetIndicators(const UINT* ids, int count);

    CStatusPaneInfo* GetPaneInfoAt(int index);
    int GetPaneCount() const { return (int)m_panes.size(); }
    UINT SetPaneStyleAt(int index, UINT style);
    int SetPaneWidthAt(int index, int width);
    UINT GetPaneStyleAt(int index) const;
    int GetPaneWidthAt(int index) const;
    UINT GetPaneIdAt(int index) const;

    void StashPane(int index);
    void RestorePane(int index);
    bool IsPaneStashed(int index) const { return m_stashed.count(index) != 0; }

    void SetProgressInfo(const CString& question, const CString& text);
    void ResetProgressTime();
    int AskCancel(int index);

    // The pane under point, else -1 (a dialog owner's client coordinates).
    int HitTest(POINT point) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::unique_ptr<CStatusPaneInfo>> m_panes;
    std::map<int, std::unique_ptr<CStatusPaneInfo>> m_stashed;
    CWnd* m_owner = nullptr;
    CString m_progressQuestion;
    CString m_progressText;
    LONG m_progressStart = 0;
    UINT_PTR m_timerId = 0;
    // Whether the last paint drew the size grip.
    bool m_gripDrawn = false;

private:
    void Paint();
    void DrawTextPane(CDC& dc, CStatusPaneInfo& pane, int index, int look, RECT r);
    void DrawBitmapPane(CDC& dc, CStatusPaneInfo& pane, int look, RECT r);
    void DrawGrip(CDC& dc);
};
