#include "ui/PaneStatusBar.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/WinApp.h"

#include <cstdio>

namespace {

COLORREF Halved(COLORREF c)
{
    return RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2);
}

// One marquee step: the offset grows by 1 and restarts once it passes the extent.
void Step(int& offset, int extent, int reset)
{
    ++offset;
    if (offset > extent)
        offset = reset;
}

void DestroyProgress(std::unique_ptr<CTextProgressCtrl>& progress)
{
    if (progress && progress->m_hWnd)
        progress->DestroyWindow();
    progress.reset();
}

} // namespace

CStatusPaneInfo::CStatusPaneInfo()
{
    Reset();
}

CStatusPaneInfo::~CStatusPaneInfo()
{
    DestroyProgress(m_progress);
}

CStatusPaneInfo::CStatusPaneInfo(const CStatusPaneInfo& other)
{
    *this = other;
}

CStatusPaneInfo& CStatusPaneInfo::operator=(const CStatusPaneInfo& other)
{
    if (this == &other)
        return *this;
    for (int look = 0; look < 2; ++look) {
        m_textColor[look] = other.m_textColor[look];
        m_bkColor[look] = other.m_bkColor[look];
        m_paneText[look] = other.m_paneText[look];
    }
    m_font = other.m_font;
    m_paneFlags = other.m_paneFlags;
    m_scrollX = other.m_scrollX;
    m_scrollY = other.m_scrollY;
    // A copy never owns a control.
    DestroyProgress(m_progress);
    return *this;
}

void CStatusPaneInfo::Reset()
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    m_bkColor[0] = m_bkColor[1] = face;
    m_textColor[1] = ::GetSysColor(COLOR_BTNTEXT);
    m_textColor[0] = Halved(face);
    m_paneText[0].Empty();
    m_paneText[1].Empty();
    m_font = LOGFONT{};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &m_font);
    m_paneFlags = PANE_TEXT;
    m_scrollX = m_scrollY = 0;
    DestroyProgress(m_progress);
}

void CStatusPaneInfo::SetTextColors(COLORREF enabled, COLORREF disabled)
{
    m_textColor[1] = enabled;
    m_textColor[0] = disabled == (COLORREF)-1 ? Halved(::GetSysColor(COLOR_MENU)) : disabled;
}

void CStatusPaneInfo::SetBkColors(COLORREF enabled, COLORREF disabled)
{
    m_bkColor[1] = enabled;
    m_bkColor[0] = disabled == (COLORREF)-1 ? ::GetSysColor(COLOR_MENU) : disabled;
}

void CStatusPaneInfo::SetTexts(const CString& enabled, const CString& disabled)
{
    m_paneText[1] = enabled;
    m_paneText[0] = disabled;
}

void CStatusPaneInfo::SetNumbers(int enabled, int disabled)
{
    char text[2][16];
    std::snprintf(text[1], sizeof text[1], "%d", enabled);
    std::snprintf(text[0], sizeof text[0], "%d", disabled);
    SetTexts(text[1], text[0]);
}

void CStatusPaneInfo::SetFont(LPCSTR faceName, int pointSizeTenths)
{
    CFont font;
    if (font.CreatePointFont(pointSizeTenths, faceName))
        font.GetLogFont(&m_font);
}

void CStatusPaneInfo::SetFlags(DWORD flags, CWnd* parent)
{
    m_paneFlags = flags;
    if ((flags & PANE_KIND_MASK) == PANE_PROGRESS) {
        if (!m_progress && parent) {
            auto progress = std::make_unique<CTextProgressCtrl>();
            const DWORD style = WS_CHILD | WS_VISIBLE | ((flags & PANE_SMOOTH_PROGRESS) ? PBS_SMOOTH : 0);
            if (progress->Create(style, RECT{0, 0, 0, 0}, parent, 1))
                m_progress = std::move(progress);
        }
    } else {
        DestroyProgress(m_progress);
    }
}

CPaneStatusBar::CPaneStatusBar() = default;

CPaneStatusBar::~CPaneStatusBar()
{
    // Progress controls are children of the bar: gone with it.
    m_stashed.clear();
    m_panes.clear();
}

BOOL CPaneStatusBar::Create(CWnd* owner, const UINT* indicatorIds, int count, UINT firstPaneStyle)
{
    m_owner = owner;
    if (!CStatusBar::Create(owner, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !SetIndicators(indicatorIds, count)) {
        AfxMessageBox("Unable to create Statusbar.");
        return FALSE;
    }
    if (count > 0)
        SetPaneStyleAt(0, firstPaneStyle);
    return TRUE;
}

BOOL CPaneStatusBar::SetIndicators(const UINT* ids, int count)
{
    const BOOL set = CStatusBar::SetIndicators(ids, count);
    m_panes.clear();
    for (int i = 0; i < count; ++i)
        m_panes.push_back(std::make_unique<CStatusPaneInfo>());
    return set;
}

CStatusPaneInfo* CPaneStatusBar::GetPaneInfoAt(int index)
{
    return index >= 0 && (size_t)index < m_panes.size() ? m_panes[(size_t)index].get() : nullptr;
}

UINT CPaneStatusBar::SetPaneStyleAt(int index, UINT style)
{
    UINT id = 0, old = 0;
    int width = 0;
    GetPaneInfo(index, id, old, width);
    SetPaneInfo(index, id, style, width);
    return old;
}

int CPaneStatusBar::SetPaneWidthAt(int index, int width)
{
    UINT id = 0, style = 0;
    int old = 0;
    GetPaneInfo(index, id, style, old);
    SetPaneInfo(index, id, style, width);
    return old;
}

UINT CPaneStatusBar::GetPaneStyleAt(int index) const
{
    UINT id = 0, style = 0;
    int width = 0;
    GetPaneInfo(index, id, style, width);
    return style;
}

int CPaneStatusBar::GetPaneWidthAt(int index) const
{
    UINT id = 0, style = 0;
    int width = 0;
    GetPaneInfo(index, id, style, width);
    return width;
}

UINT CPaneStatusBar::GetPaneIdAt(int index) const
{
    UINT id = 0, style = 0;
    int width = 0;
    GetPaneInfo(index, id, style, width);
    return id;
}

void CPaneStatusBar::StashPane(int index)
{
    CStatusPaneInfo* pane = GetPaneInfoAt(index);
    if (pane && !m_stashed.count(index))
        m_stashed[index] = std::make_unique<CStatusPaneInfo>(*pane);
}

void CPaneStatusBar::RestorePane(int index)
{
    auto it = m_stashed.find(index);
    if (it != m_stashed.end()) {
        if (CStatusPaneInfo* pane = GetPaneInfoAt(index))
            *pane = *it->second;
        m_stashed.erase(it);
    }
    if (m_hWnd)
        Invalidate();
}

void CPaneStatusBar::SetProgressInfo(const CString& question, const CString& text)
{
    m_progressQuestion = question;
    m_progressText = text;
    m_progressStart = CurrentUnixSeconds();
}

void CPaneStatusBar::ResetProgressTime()
{
    m_progressStart = CurrentUnixSeconds();
}

int CPaneStatusBar::AskCancel(int index)
{
    CStatusPaneInfo* pane = GetPaneInfoAt(index);
    return pane && pane->m_progress ? pane->m_progress->AskCancel() : 0;
}

int CPaneStatusBar::HitTest(POINT point) const
{
    if (m_owner && m_owner->m_hWnd && dynamic_cast<CDialog*>(m_owner))
        ::MapWindowPoints(m_owner->m_hWnd, m_hWnd, &point, 1);
    for (int i = 0; i < (int)m_panes.size(); ++i) {
        RECT r{};
        GetItemRect(i, &r);
        if (::PtInRect(&r, point))
            return i;
    }
    return -1;
}

void CPaneStatusBar::DrawTextPane(CDC& dc, CStatusPaneInfo& pane, int index, int look, RECT r)
{
    CString text = pane.m_paneText[look];
    if (text.IsEmpty())
        text = GetPaneText(index);
    if (text.IsEmpty())
        return;
    CFont font;
    font.CreateFontIndirect(&pane.m_font);
    CFont* oldFont = font.m_hObject ? dc.SelectObject(&font) : nullptr;
    dc.SetTextColor(pane.m_textColor[look]);
    dc.SetBkMode(TRANSPARENT);
    const DWORD flags = pane.m_paneFlags;
    UINT format = flags & PANE_DRAW_FLAGS;
    if (flags & PANE_SCROLL_X)
        format &= ~(UINT)(DT_CENTER | DT_RIGHT);
    const bool tiled = (flags & PANE_TILE) != 0;
    if (tiled)
        text += "  ";
    const CSize extent = dc.GetTextExtent(text);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (flags & PANE_SCROLL_X) {
        Step(pane.m_scrollX, extent.cx, tiled ? 1 : -width);
        r.left -= pane.m_scrollX;
    }
    if (flags & PANE_SCROLL_Y) {
        Step(pane.m_scrollY, extent.cy, tiled ? 1 : -height);
        r.top -= pane.m_scrollY;
    }
    if (!tiled || extent.cx <= 0 || extent.cy <= 0) {
        dc.DrawText(text, &r, format);
    } else {
        const bool across = (flags & PANE_SCROLL_X) != 0, down = (flags & PANE_SCROLL_Y) != 0;
        for (int y = r.top; y < r.bottom; y += extent.cy) {
            for (int x = r.left; x < r.right; x += extent.cx) {
                RECT cell{x, y, x + extent.cx, y + extent.cy};
                dc.DrawText(text, &cell, format);
                if (!across)
                    break;
            }
            if (!down)
                break;
        }
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}

void CPaneStatusBar::DrawBitmapPane(CDC& dc, CStatusPaneInfo& pane, int look, RECT r)
{
    const CString& name = pane.m_paneText[look];
    if (name.IsEmpty())
        return;
    CBitmap bitmap;
    BITMAP info{};
    if (!bitmap.LoadBitmap(name.GetString()) || !bitmap.GetBitmap(&info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = source.SelectObject(&bitmap);
    const int bw = info.bmWidth, bh = info.bmHeight;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const DWORD flags = pane.m_paneFlags;
    const bool tiled = (flags & PANE_TILE) != 0;
    const bool across = (flags & PANE_SCROLL_X) != 0, down = (flags & PANE_SCROLL_Y) != 0;
    if (across) {
        Step(pane.m_scrollX, bw, tiled ? 1 : -width);
        r.left -= pane.m_scrollX;
    }
    if (down) {
        Step(pane.m_scrollY, bh, tiled ? 1 : -height);
        r.top -= pane.m_scrollY;
    }
    if (tiled) {
        // Horizontal scrolling alone: one row; vertical alone: one column; else a grid.
        const bool row = across && !down, column = down && !across;
        for (int y = r.top; y < r.bottom; y += bh) {
            for (int x = r.left; x < r.right; x += bw) {
                dc.BitBlt((int)x, (int)y, bw, bh, &source, 0, 0, SRCCOPY);
                if (column)
                    break;
            }
            if (row)
                break;
        }
    } else if (across || down) {
        dc.BitBlt(r.left, r.top, bw, bh, &source, 0, 0, SRCCOPY);
    } else if (flags & PANE_STRETCH) {
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchBlt(r.left, r.top, width, height, &source, 0, 0, bw, bh, SRCCOPY);
    } else {
        int x = r.left, y = r.top;
        if (flags & 2)
            x = r.right - bw;
        else if (flags & 1)
            x = r.left + (width - bw) / 2;
        if (flags & 8)
            y = r.bottom - bh;
        else if (flags & 4)
            y = r.top + (height - bh) / 2;
        dc.BitBlt((int)x, (int)y, bw, bh, &source, 0, 0, SRCCOPY);
    }
    source.SelectObject(old);
}

void CPaneStatusBar::DrawGrip(CDC& dc)
{
    RECT window{};
    GetWindowRect(&window);
    const int right = window.right - window.left, bottom = window.bottom - window.top;
    CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc.SelectObject(&dark);
    for (int i = 1; i <= 17; ++i) {
        if (i % 4 == 2)
            continue;
        dc.SelectObject(i % 4 == 1 ? &light : &dark);
        dc.MoveTo(right - i, bottom);
        dc.LineTo(right, bottom - i);
    }
    dc.SelectObject(old);
}

void CPaneStatusBar::Paint()
{
    CPaintDC paint(this);
    RECT client{};
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0)
        return;
    CDC dc;
    CBitmap canvas;
    if (!dc.CreateCompatibleDC(&paint) || !canvas.CreateCompatibleBitmap(&paint, w, h))
        return;
    CBitmap* oldCanvas = dc.SelectObject(&canvas);
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);

    bool animated = false;
    for (int i = 0; i < (int)m_panes.size(); ++i) {
        CStatusPaneInfo& pane = *m_panes[(size_t)i];
        RECT r{};
        GetItemRect(i, &r);
        const UINT style = GetPaneStyleAt(i);
        if (style & SBPS_POPOUT)
            dc.Draw3dRect(&r, light, dark);
        else if (!(style & SBPS_NOBORDERS))
            dc.Draw3dRect(&r, dark, light);
        const int look = (style & SBPS_DISABLED) ? 0 : 1;
        ::InflateRect(&r, -1, -1);
        dc.FillSolidRect(&r, pane.m_bkColor[look]);
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(&r);
        switch (pane.m_paneFlags & PANE_KIND_MASK) {
        case PANE_BITMAP:
            DrawBitmapPane(dc, pane, look, r);
            break;
        case PANE_PROGRESS:
            if (pane.m_progress && pane.m_progress->m_hWnd) {
                ::InflateRect(&r, 1, 1);
                pane.m_progress->m_startTime = m_progressStart;
                pane.m_progress->SetCancelQuestion(m_progressQuestion);
                pane.m_progress->SetWindowText(m_progressText);
                pane.m_progress->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                              SWP_NOZORDER | SWP_NOREDRAW);
            }
            break;
        default:
            DrawTextPane(dc, pane, i, look, r);
            break;
        }
        dc.RestoreDC(saved);
        if (pane.m_paneFlags & PANE_ANIMATED)
            animated = true;
    }

    if (animated && !m_timerId) {
        m_timerId = SetTimer(PANE_STATUS_TIMER, 100);
    } else if (!animated && m_timerId) {
        KillTimer(m_timerId);
        m_timerId = 0;
    }

    HWND parent = ::GetParent(m_hWnd);
    m_gripDrawn = !(parent && ::IsZoomed(parent));
    if (m_gripDrawn)
        DrawGrip(dc);

    paint.BitBlt(0, 0, w, h, &dc, 0, 0, SRCCOPY);
    dc.SelectObject(oldCanvas);
}

LRESULT CPaneStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_TIMER:
        if (m_timerId && wParam == m_timerId) {
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (m_timerId) {
            KillTimer(m_timerId);
            m_timerId = 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (m_owner && m_owner->m_hWnd)
            m_owner->SendMessage(message, wParam, lParam);
        break;
    default:
        break;
    }
    return CStatusBar::WindowProc(message, wParam, lParam);
}
