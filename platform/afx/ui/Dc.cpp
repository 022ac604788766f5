// CDC and the window DCs.
#include "platform/afx/ui/Dc.h"

#include <memory>
#include <unordered_map>

// The paint, client and window DCs detach in their own destructors, so DeleteDC finds no handle
// here and does nothing for them.
CDC::~CDC()
{
    if (!m_temporary)
        DeleteDC();
}

// Answers the same object for the same handle while the map holds it. With 256 entries, the next
// new handle clears the whole map and ends every temporary given out before on this thread, so the
// pointer is for short use only.
CDC* CDC::FromHandle(HDC dc)
{
    if (!dc)
        return nullptr;
    // Temporaries per thread; the oldest set is dropped past a few hundred.
    thread_local std::unordered_map<HDC, std::unique_ptr<CDC>> map;
    auto it = map.find(dc);
    if (it != map.end())
        return it->second.get();
    if (map.size() >= 256)
        map.clear();
    auto t = std::make_unique<CDC>();
    t->m_hDC = t->m_hAttribDC = dc;
    t->m_temporary = true;
    CDC* raw = t.get();
    map.emplace(dc, std::move(t));
    return raw;
}

BOOL CDC::Attach(HDC dc)
{
    // A second handle is refused, since taking it would lose the one already held.
    if (!dc || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return dc;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Detach runs first, so both members are null afterwards and a second call answers FALSE.
    return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    // A null dc asks for a memory DC compatible with the screen.
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

CWnd* CDC::GetWindow() const
{
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, palette ? (HPALETTE)palette->m_hObject : nullptr, forceBackground));
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    // Preset so that a failed call answers (0, 0) and not stray values.
    POINT old{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return CPoint(old.x, old.y);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return CPoint(old.x, old.y);
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    POINT old{0, 0};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
    return CPoint(old.x, old.y);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    // As the framework does it: an opaque ExtTextOut with no text; the
    // background colour is set to color and stays so.
    ::SetBkColor(m_hDC, color);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    // Turns a size into edges: x 2 and cx 10 give left 2 and right 12, with column 12 itself left
    // unpainted.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

// The top and left lines stop one pixel short, which gives the top-right and bottom-left corners
// to bottomRight. For (2, 2, 10, 8) the top line covers x 2 to 10, and the right line is column
// 11.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old.x, old.y);
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    SIZE size{0, 0};
    ::GetTextExtentPoint32(m_hDC, text, count, &size);
    return CSize(size);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    // The handle is dropped before EndPaint so that the base destructor does not call DeleteDC on
    // a DC from BeginPaint.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
