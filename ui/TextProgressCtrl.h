// A progress bar that paints itself: a filled and an empty part in colours
// of its own and a centred text that changes colour where the bar ends. The
// text is a percentage, the window text, counts, the elapsed time and an
// estimate of the time still needed, by display mode. A double click asks
// whether to stop and sets the caller's cancel flag.
#pragma once

#include "core/ProgressTarget.h"
#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dc.h"
#include "platform/win32/Win32Types.h"

// Texts of modes 2 to 4.
#define IDS_PROGRESS_PERCENT_REMAINING 61435 // "経過時間: %d%%, 残り時間: %s"
#define IDS_PROGRESS_FILES_TIMES 61436       // "進捗:%d/%d ﾌｧｲﾙ(%d%%),経過時間:%s,残り時間:%s"

// Display modes.
enum : int {
    TEXT_PROGRESS_PERCENT = 1,          // "45%", or "text(45%)"
    TEXT_PROGRESS_REMAINING = 2,        // percentage and remaining time
    TEXT_PROGRESS_FILES = 3,            // counts, percentage, elapsed and remaining time
    TEXT_PROGRESS_FILES_ESTIMATE = 4,   // as 3 with EstimateRemaining's estimate
    TEXT_PROGRESS_COUNTS = 5,           // "pos/upper (p%)"
};

class CTextProgressCtrl : public CProgressCtrl, public CProgressTarget {
public:
    CTextProgressCtrl();
    ~CTextProgressCtrl() override;

    // Makes the control's own window (its class takes double clicks).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Range and position. SetRange: 0 without a window, else upper (no redraw).
    int SetRange(int lower, int upper) override;
    void GetRange(int& lower, int& upper) const;
    // The previous position; -1 without a window or with an empty range.
    int SetPos(int pos) override;
    int GetPos() const { return m_pos; }
    int StepIt();
    int OffsetPos(int delta);
    int SetStep(int step);

    // Text.
    void SetDisplayMode(int mode) override;
    int GetDisplayMode() const { return m_displayMode; }
    void ShowText(BOOL show);
    void SetText(LPCSTR text, BOOL redraw) override;
    // Unless frozen: the string becomes the window text at once; the loaded
    // string, empty when frozen.
    CString SetTextById(UINT stringId);
    // While set the text setters leave the window text alone.
    void FreezeText(BOOL freeze) { m_freezeText = freeze ? 1 : 0; }

    // Colours.
    CTextProgressCtrl& SetBarColor(COLORREF color);
    COLORREF GetBarColor() const { return m_barColor; }
    CTextProgressCtrl& SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_bkColor; }
    CTextProgressCtrl& SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    CTextProgressCtrl& SetTextOnBarColor(COLORREF color);
    COLORREF GetTextOnBarColor() const { return m_textOnBarColor; }

    // Times. The repaint timer keeps the elapsed and remaining times going;
    // the texts are "H:MM:SS" while it runs and empty otherwise.
    void StartTimer(UINT interval);
    void StopTimer();
    CString GetElapsedText() const;
    CString GetRemainingText() const;
    // Remaining seconds = elapsed x (total - done) / done for 0 < done < total, else 0.
    void EstimateRemaining(ULONGLONG total, ULONGLONG done);
    DWORD GetRemainingEstimate() const { return m_remainingEstimate; }

    // Stop question: without a flag 1; else the Yes/No answer, also stored in the flag.
    CTextProgressCtrl& SetCancelFlag(int* flag);
    int AskCancel();
    void SetCancelQuestion(const CString& text) { m_cancelQuestion = text; }

    // The text of the last paint (empty when none was drawn).
    const CString& GetDrawnText() const { return m_drawnText; }
    int GetBarWidth() const { return m_barWidth; }
    int GetPaintCount() const { return m_paintCount; }

    int* m_cancelFlag = nullptr;
    UINT_PTR m_timerId = 121;
    int m_timerRunning = 0;
    CString m_cancelQuestion;
    LONG m_startTime = 0;
    int m_freezeText = 0;
    DWORD m_remainingEstimate = 0;
    int m_pos = 0;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    CString m_text;
    int m_showText = 1;
    int m_displayMode = TEXT_PROGRESS_REMAINING;
    int m_barWidth = -1;
    COLORREF m_barColor;
    COLORREF m_bkColor;
    COLORREF m_textColor = 0;
    COLORREF m_textOnBarColor;
    LONG m_elapsed = 0;
    LONG m_remaining = 0;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CString ShownText(double fraction) const;
    void RedrawNow();

    // Painted at once at most this often; in between the window is only invalidated.
    static const ULONGLONG kRedrawIntervalMs = 40;

    HFONT m_font = nullptr;
    CString m_drawnText;
    int m_paintCount = 0;
    bool m_redrawn = false;
    ULONGLONG m_lastRedraw = 0;
};

// Seconds since 1970 by the system clock.
LONG CurrentUnixSeconds();
