/*
 * Static controls that behave as links. The base class supplies the link font, colours, hand
 * cursor and opening of the target; the two derived classes decide how mouse messages change the
 * colour. A press shows the active colour and asks for a leave message, a release inside opens the
 * target, and leaving restores the resting colour. The handlers only store m_linkColor and
 * invalidate; the colour reaches the screen when CtlColor passes it to the DC.
 */
#include "ui/HyperLink.h"

#include "platform/win32/Modules.h"
#include "platform/winui/WinResources.h"
#include "resources/resource.h"
#include "ui/ControlTip.h"
#include "ui/PageUtilities.h"

namespace {

// The cursor of "winhlp32.exe" that shows a pointing hand.
constexpr UINT kHelpModuleHandCursor = 106;

// The type is a number in the low bits, not a set of flags. SS_LEFT is 0, so only a masked
// comparison can recognise it.
BOOL IsTextStatic(DWORD style)
{
    DWORD type = style & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
}

} // namespace

HCURSOR LoadLinkHandCursor()
{
    if (HMODULE module = ::LoadLibrary("winhlp32.exe")) {
        HCURSOR cursor = ::LoadCursor((HINSTANCE)module, MAKEINTRESOURCE(kHelpModuleHandCursor));
        // The cursor belongs to the module, so a copy is needed that outlives FreeLibrary.
        HCURSOR copy = cursor ? (HCURSOR)::CopyIcon((HICON)cursor) : nullptr;
        ::FreeLibrary(module);
        if (copy)
            return copy;
    }
    // No help program on this system: the program carries its own hand.
    return ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_HAND_LINK));
}

// ---------------------------------------------------------------------------

CLinkStatic::CLinkStatic() : m_linkColor(RGB(0, 0, 255)) {}

CLinkStatic::~CLinkStatic() = default;

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
    ON_WM_NCHITTEST()
    ON_WM_SETCURSOR()
    ON_WM_MOUSELEAVE()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HBRUSH CLinkStatic::CtlColor(CDC* dc, UINT)
{
    if (!IsTextStatic(GetStyle()))
        return nullptr;
    // The font is built once, on the first call, from the control's current font, or from the
    // default GUI font if it has none.
    if (!m_linkFont.GetSafeHandle()) {
        LOGFONT font{};
        HFONT current = (HFONT)SendMessage(WM_GETFONT);
        if (!current || !::GetObject(current, sizeof font, &font))
            ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        font.lfUnderline = (BYTE)m_underline;
        m_linkFont.CreateFontIndirect(&font);
    }
    // The layer draws a text static in the window's font, not in the DC's.
    if ((HFONT)SendMessage(WM_GETFONT) != (HFONT)m_linkFont)
        SendMessage(WM_SETFONT, (WPARAM)(HFONT)m_linkFont, FALSE);
    dc->SelectObject(&m_linkFont);
    dc->SetTextColor(m_linkColor);
    dc->SetBkMode(TRANSPARENT);
    // With the null brush and transparent text, whatever lies behind the control stays visible.
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
}

BOOL CLinkStatic::OpenTarget()
{
    HINSTANCE result = OpenWithShell(m_url, SW_SHOWNORMAL);
    // Shell calls report success with a value above 32; anything up to 32 is an error code.
    if ((INT_PTR)result <= 32) {
        ::MessageBeep(0xFFFFFFFF);
        return FALSE;
    }
    return TRUE;
}

void CLinkStatic::SetCurrentColor(COLORREF color)
{
    // Mouse moves call this repeatedly, so an unchanged colour must not cause a repaint.
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    Invalidate();
}

COLORREF CLinkStatic::RestingColor() const
{
    return m_visited ? ClassValues().visited : ClassValues().link;
}

BOOL CLinkStatic::IsInside(CPoint point) const
{
    return IsInClientArea(*this, point);
}

// Windows cancels the tracking once it has sent WM_MOUSELEAVE, so the mouse handlers ask again
// each time.
void CLinkStatic::TrackLeave()
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = HOVER_DEFAULT;
    ::_TrackMouseEvent(&track);
}

// A static without SS_NOTIFY would answer HTTRANSPARENT, and the mouse messages would go to the
// window beneath.
LRESULT CLinkStatic::OnNcHitTest(CPoint)
{
    return HTCLIENT;
}

BOOL CLinkStatic::OnSetCursor(CWnd*, UINT, UINT)
{
    HyperLinkClassValues& values = ClassValues();
    // cursorTried limits loading to one attempt, so a failure is not repeated at each mouse move.
    if (!values.cursor && !values.cursorTried) {
        values.cursor = LoadLinkHandCursor();
        values.cursorTried = 1;
    }
    if (!values.cursor)
        return FALSE;
    ::SetCursor(values.cursor);
    return TRUE;
}

void CLinkStatic::SetClassColors(COLORREF link, COLORREF visited, COLORREF hover)
{
    HyperLinkClassValues& values = ClassValues();
    values.link = link;
    values.visited = visited;
    values.hover = hover;
    m_linkColor = link;
}

void CLinkStatic::OnMouseLeave()
{
    SetCurrentColor(RestingColor());
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHyperLink, CLinkStatic)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CHyperLink::SetToolTip(int enable)
{
    m_tipOn = enable;
    EnableControlTip(m_tip, *this, enable, m_url, false);
}

int CHyperLink::OnCreate(LPCREATESTRUCT)
{
    int result = (int)Default();
    // A tip switched on before the window existed is set up here, once creation has succeeded.
    if (result != -1 && m_tipOn == 1)
        SetToolTip(1);
    return result;
}

void CHyperLink::OnLButtonDown(UINT flags, CPoint point)
{
    if (IsInside(point)) {
        m_linkColor = Values().active;
        Invalidate();
        TrackLeave();
    }
    RelayToControlTip(m_tip, m_hWnd, WM_LBUTTONDOWN, flags, point);
}

void CHyperLink::OnLButtonUp(UINT, CPoint point)
{
    if (!IsInside(point))
        return;
    // Opening the target may let the window be destroyed, and this object with it. The local
    // handle can be tested without touching a member.
    HWND self = m_hWnd;
    if (!OpenTarget() || !::IsWindow(self))
        return;
    m_linkColor = Values().visited;
    // From now on RestingColor answers the visited colour, so a later mouse leave keeps it.
    m_visited = 1;
    Invalidate();
}

void CHyperLink::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_trackMouse)
        return;
    if (IsInside(point))
        TrackLeave();
    RelayMoveToControlTip(m_tip, m_hWnd, m_tipShown, flags, point);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHyperLink2, CLinkStatic)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CHyperLink2::OnLButtonDown(UINT, CPoint point)
{
    if (!IsInside(point))
        return;
    m_linkColor = Values().active;
    Invalidate();
    TrackLeave();
}

void CHyperLink2::OnLButtonUp(UINT, CPoint point)
{
    if (!IsInside(point))
        return;
    HWND self = m_hWnd;
    // m_visited and m_linkColor stay as they are, so the colour next changes on a move or leave.
    if (OpenTarget() && ::IsWindow(self))
        Invalidate();
}

void CHyperLink2::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_trackMouse)
        return;
    if (IsInside(point)) {
        // Moving with the left button held keeps the active colour instead of falling back to
        // hover.
        SetCurrentColor((flags & MK_LBUTTON) ? Values().active : Values().hover);
        TrackLeave();
    } else {
        SetCurrentColor(RestingColor());
    }
    if (!m_tipShown && IsControlOwnerActive(m_hWnd))
        m_tipShown = 1;
}
