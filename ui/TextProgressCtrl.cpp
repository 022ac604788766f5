#include "ui/TextProgressCtrl.h"

#include "core/ElapsedTime.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "ui/OffscreenDC.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr char kClassName[] = "CorvessaTextProgress";

void RegisterOwnClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = kClassName;
    registered = RegisterClass(&wc) != 0;
}

CString TimeText(LONG seconds)
{
    char text[kElapsedTimeTextSize];
    FormatElapsedTime(seconds, text);
    return CString(text);
}

CString FormatId(UINT id, ...)
{
    std::string format = LoadStringText(id);
    CString text;
    va_list args;
    va_start(args, id);
    text.FormatV(format.c_str(), args);
    va_end(args);
    return text;
}

} // namespace

LONG CurrentUnixSeconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    FileTimeToUnixTime(now, &seconds, &nanoseconds);
    return (LONG)seconds;
}

BEGIN_MESSAGE_MAP(CTextProgressCtrl, CProgressCtrl)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETTEXT()
    ON_WM_GETTEXT()
    ON_MESSAGE(WM_SETFONT, OnSetFont)
    ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

CTextProgressCtrl::CTextProgressCtrl()
    : m_barColor(GetSysColor(COLOR_HIGHLIGHT)), m_bkColor(GetSysColor(COLOR_BTNFACE)),
      m_textOnBarColor(GetSysColor(COLOR_WINDOW))
{
}

CTextProgressCtrl::~CTextProgressCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CTextProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    RegisterOwnClass();
    return CWnd::Create(kClassName, nullptr, style, rect, parent, id);
}

int CTextProgressCtrl::SetRange(int lower, int upper)
{
    if (!m_hWnd)
        return 0;
    m_lower = lower;
    m_upper = upper;
    return upper;
}

void CTextProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

void CTextProgressCtrl::RedrawNow()
{
    if (!m_hWnd)
        return;
    // A bar that changes faster than the eye follows (a file bar that runs
    // from 0 to 100 for every small file) is painted at once only so often;
    // a change in between is painted with the window's next paint.
    const ULONGLONG now = GetTickCount64();
    if (m_redrawn && now - m_lastRedraw < kRedrawIntervalMs) {
        Invalidate();
        return;
    }
    m_redrawn = true;
    m_lastRedraw = now;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int CTextProgressCtrl::SetPos(int pos)
{
    if (!m_hWnd || m_upper == m_lower)
        return -1;
    const int previous = m_pos;
    m_pos = pos;
    if (pos == 0) {
        RedrawNow();
        return 0;
    }
    if (m_displayMode != TEXT_PROGRESS_COUNTS) {
        RECT client;
        GetClientRect(&client);
        const int width =
            (int)((double)(client.right - client.left) * (double)(pos - m_lower) / (double)(m_upper - m_lower));
        if (width == m_barWidth)
            return previous;
        m_barWidth = width;
        RedrawNow();
    } else if (pos != previous) {
        RedrawNow();
    }
    return previous;
}

int CTextProgressCtrl::StepIt()
{
    return SetPos(m_pos + m_step);
}

int CTextProgressCtrl::OffsetPos(int delta)
{
    return SetPos(m_pos + delta);
}

int CTextProgressCtrl::SetStep(int step)
{
    const int previous = m_step;
    m_step = step;
    return previous;
}

void CTextProgressCtrl::SetDisplayMode(int mode)
{
    m_displayMode = mode;
    if (m_hWnd)
        Invalidate();
}

void CTextProgressCtrl::ShowText(BOOL show)
{
    const int value = show ? 1 : 0;
    if (m_hWnd && value != m_showText)
        Invalidate();
    m_showText = value;
}

void CTextProgressCtrl::SetText(LPCSTR text, BOOL redraw)
{
    m_text = text ? text : "";
    m_showText = 1;
    if (redraw && !m_freezeText && m_hWnd) {
        SetWindowText(m_text);
        RedrawNow();
    }
}

CString CTextProgressCtrl::SetTextById(UINT stringId)
{
    if (m_freezeText)
        return CString();
    CString text(LoadStringText(stringId));
    if (m_hWnd) {
        SetWindowText(text);
        RedrawNow();
    }
    return text;
}

CTextProgressCtrl& CTextProgressCtrl::SetBarColor(COLORREF color)
{
    m_barColor = color;
    return *this;
}

CTextProgressCtrl& CTextProgressCtrl::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    return *this;
}

CTextProgressCtrl& CTextProgressCtrl::SetTextColor(COLORREF color)
{
    m_textColor = color;
    return *this;
}

CTextProgressCtrl& CTextProgressCtrl::SetTextOnBarColor(COLORREF color)
{
    m_textOnBarColor = color;
    return *this;
}

void CTextProgressCtrl::StartTimer(UINT interval)
{
    m_timerRunning = m_hWnd && CWnd::SetTimer(m_timerId, interval) != 0 ? 1 : 0;
    m_startTime = CurrentUnixSeconds();
}

void CTextProgressCtrl::StopTimer()
{
    if (m_timerRunning && m_hWnd)
        CWnd::KillTimer(m_timerId);
    m_timerRunning = 0;
}

CString CTextProgressCtrl::GetElapsedText() const
{
    return m_timerRunning ? TimeText(m_elapsed) : CString();
}

CString CTextProgressCtrl::GetRemainingText() const
{
    return m_timerRunning ? TimeText(m_remaining) : CString();
}

void CTextProgressCtrl::EstimateRemaining(ULONGLONG total, ULONGLONG done)
{
    if (done == 0 || done >= total) {
        m_remainingEstimate = 0;
        return;
    }
    const ULONGLONG elapsed = (ULONGLONG)(LONGLONG)(CurrentUnixSeconds() - m_startTime);
    m_remainingEstimate = (DWORD)(elapsed * (total - done) / done);
}

CTextProgressCtrl& CTextProgressCtrl::SetCancelFlag(int* flag)
{
    m_cancelFlag = flag;
    return *this;
}

int CTextProgressCtrl::AskCancel()
{
    if (!m_cancelFlag)
        return 1;
    const int stop = AfxMessageBox(m_cancelQuestion, MB_YESNO) == IDYES ? 1 : 0;
    *m_cancelFlag = stop;
    return stop;
}

CString CTextProgressCtrl::ShownText(double fraction) const
{
    const int percent = (int)(fraction * 100.0);
    CString text;
    switch (m_displayMode) {
    case TEXT_PROGRESS_PERCENT: {
        CString p;
        p.Format("%d%%", percent);
        if (m_text.IsEmpty())
            return p;
        text.Format("%s(%s)", (const char*)m_text, (const char*)p);
        return text;
    }
    case TEXT_PROGRESS_REMAINING:
    case TEXT_PROGRESS_FILES:
    case TEXT_PROGRESS_FILES_ESTIMATE: {
        CString times;
        if (m_displayMode == TEXT_PROGRESS_REMAINING)
            times = FormatId(IDS_PROGRESS_PERCENT_REMAINING, percent, (const char*)TimeText(m_remaining));
        else
            times = FormatId(IDS_PROGRESS_FILES_TIMES, m_pos, m_upper, percent, (const char*)TimeText(m_elapsed),
                             (const char*)TimeText(m_displayMode == TEXT_PROGRESS_FILES ? m_remaining
                                                                                         : (LONG)m_remainingEstimate));
        if (m_text.IsEmpty())
            return times;
        text.Format("%s (%s)", (const char*)m_text, (const char*)times);
        return text;
    }
    case TEXT_PROGRESS_COUNTS:
        text.Format("%d/%d (%d%%)", m_pos, m_upper, percent);
        return text;
    default:
        return m_text;
    }
}

BOOL CTextProgressCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CTextProgressCtrl::OnPaint()
{
    CPaintDC paint(this);
    COffscreenDC dc(&paint);
    ++m_paintCount;
    m_drawnText.Empty();
    if (!dc.IsValid() || m_lower >= m_upper)
        return;

    RECT client;
    GetClientRect(&client);
    double fraction = (double)(m_pos - m_lower) / (double)(m_upper - m_lower);
    if (fraction > 1.0)
        fraction = 1.0;
    if (fraction < 0.0)
        fraction = 0.0;

    RECT filled = client;
    filled.right = client.left + (int)((double)(client.right - client.left) * fraction);
    RECT empty = client;
    empty.left = filled.right;
    dc.FillSolidRect(&filled, m_barColor);
    dc.FillSolidRect(&empty, m_bkColor);

    if (m_timerRunning) {
        m_elapsed = CurrentUnixSeconds() - m_startTime;
        m_remaining = fraction != 0.0 ? (LONG)((double)m_elapsed * (1.0 - fraction) / fraction + 0.5) : 0;
    }
    if (!m_showText)
        return;

    m_drawnText = ShownText(fraction);
    HFONT font = m_font ? m_font : (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ oldFont = dc.SelectObject((HGDIOBJ)font);
    dc.SetBkMode(TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    RECT textRect = client;

    int saved = dc.SaveDC();
    dc.IntersectClipRect(&filled);
    dc.SetTextColor(m_textOnBarColor);
    dc.DrawText(m_drawnText, &textRect, format);
    dc.RestoreDC(saved);

    saved = dc.SaveDC();
    dc.IntersectClipRect(&empty);
    dc.SetTextColor(m_textColor);
    textRect = client;
    dc.DrawText(m_drawnText, &textRect, format);
    dc.RestoreDC(saved);
    dc.SelectObject(oldFont);
}

void CTextProgressCtrl::OnSize(UINT type, int cx, int cy)
{
    CProgressCtrl::OnSize(type, cx, cy);
    m_barWidth = -1;
}

void CTextProgressCtrl::OnTimer(UINT_PTR id)
{
    if (id == m_timerId && ::IsWindowVisible(m_hWnd)) {
        Invalidate();
        return;
    }
    CProgressCtrl::OnTimer(id);
}

void CTextProgressCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    AskCancel();
    CProgressCtrl::OnLButtonDblClk(flags, point);
}

LRESULT CTextProgressCtrl::OnSetText(WPARAM, LPARAM lParam)
{
    LRESULT result = Default();
    const char* text = (const char*)lParam;
    if ((text && m_text != text) || (!text && !m_text.IsEmpty())) {
        m_text = text ? text : "";
        Invalidate();
    }
    return result;
}

LRESULT CTextProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam)
{
    char* buffer = (char*)lParam;
    const size_t size = (size_t)wParam;
    if (!buffer || size == 0)
        return 0;
    size_t count = (size_t)m_text.GetLength();
    if (count > size - 1)
        count = size - 1;
    memcpy(buffer, m_text.GetString(), count);
    buffer[count] = 0;
    return (LRESULT)count;
}

LRESULT CTextProgressCtrl::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    m_font = (HFONT)wParam;
    if (LOWORD(lParam) && m_hWnd)
        Invalidate();
    return 0;
}

LRESULT CTextProgressCtrl::OnGetFont(WPARAM, LPARAM)
{
    return (LRESULT)m_font;
}
