/*
 * Draws an owner-drawn button from bitmaps and turns raw mouse messages into hover, press and
 * click. Three flags carry the state: m_tracking from button down to button up, m_pressed while
 * the pointer is on the shape during that time, and m_hover after an entry without a press. The
 * mouse handlers set them and invalidate, and DrawItem picks the bitmap from them. HitTest decides
 * what is on the shape by comparing the down bitmap with the key colour taken from the up bitmap,
 * so LoadBitmaps has to run first.
 */
#include "ui/SkinButton.h"

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Sound.h"
#include "ui/PageUtilities.h"

namespace {

// The pixel of a bitmap read through a memory DC; black when it cannot be selected.
COLORREF BitmapPixel(CBitmap& bitmap, int x, int y)
{
    if (!bitmap.GetSafeHandle())
        return RGB(0, 0, 0);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!memory)
        return RGB(0, 0, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap.GetSafeHandle());
    COLORREF colour = old ? ::GetPixel(memory, x, y) : RGB(0, 0, 0);
    // The bitmap must leave the DC before the DC is deleted, or it could not be selected elsewhere
    // or deleted later.
    if (old)
        ::SelectObject(memory, old);
    ::DeleteDC(memory);
    return colour;
}

BOOL LoadNamed(CBitmap& bitmap, LPCSTR name)
{
    // A name may be a real string or a 16-bit id packed into the pointer, as SetBitmapIds passes
    // it; the two need different overloads.
    return IS_INTRESOURCE(name) ? bitmap.LoadBitmap((UINT)(ULONG_PTR)name) : bitmap.LoadBitmap(name);
}

} // namespace

CSkinButton::CSkinButton() = default;

CSkinButton::~CSkinButton()
{
    DeleteBitmaps();
}

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CREATE()
END_MESSAGE_MAP()

void CSkinButton::DeleteBitmaps()
{
    m_bmpUp.DeleteObject();
    m_bmpDown.DeleteObject();
    m_bmpHover.DeleteObject();
    m_bmpDisabled.DeleteObject();
}

BOOL CSkinButton::SetBitmapIds(UINT up, UINT down, UINT hover, UINT disabled)
{
    auto name = [](UINT id) { return id ? MAKEINTRESOURCE((WORD)id) : (LPCSTR) nullptr; };
    return LoadBitmaps(name(up), name(down), name(hover), name(disabled));
}

BOOL CSkinButton::LoadBitmaps(LPCSTR up, LPCSTR down, LPCSTR hover, LPCSTR disabled)
{
    // The old set goes first, so a failed load leaves an empty slot instead of a bitmap from the
    // previous set.
    DeleteBitmaps();
    if (!up || !LoadNamed(m_bmpUp, up))
        return FALSE;
    BOOL result = TRUE;
    // HitTest reads the shape from the down bitmap. When that fails to load, the mask is switched
    // off and the whole client area becomes live. A failed hover or disabled bitmap only makes the
    // result FALSE.
    if (down && !LoadNamed(m_bmpDown, down)) {
        m_useMask = 0;
        result = FALSE;
    }
    if (hover && !LoadNamed(m_bmpHover, hover))
        result = FALSE;
    if (disabled && !LoadNamed(m_bmpDisabled, disabled))
        result = FALSE;
    // The top left pixel of the up bitmap is taken as the surround, so that corner must lie
    // outside the painted face.
    m_maskColor = BitmapPixel(m_bmpUp, 0, 0);
    return result;
}

BOOL CSkinButton::LoadBitmapsFromCaption()
{
    CString caption;
    GetWindowText(caption);
    CString up = caption + "U", down = caption + "D", hover = caption + "F";
    LoadBitmaps(up, down, hover, nullptr);
    // Only the up bitmap decides success here. A caption "Next" asks for "NextU", "NextD" and
    // "NextF", and the last two may be absent.
    if (!m_bmpUp.GetSafeHandle())
        return FALSE;
    SizeToBitmap();
    return TRUE;
}

void CSkinButton::SizeToBitmap()
{
    SizeWindowToBitmap(*this, m_bmpUp);
}

void CSkinButton::SetToolTip(int enable, LPCSTR text)
{
    m_toolTipOn = enable;
    if (enable != 1) {
        if (m_toolTip.GetSafeHwnd())
            m_toolTip.Activate(FALSE);
        return;
    }
    // A null text keeps the one set before, so a tip can be switched on again without repeating
    // it.
    if (text)
        m_toolTipText = text;
    if (!m_toolTip.GetSafeHwnd())
        m_toolTip.Create(this, TTS_ALWAYSTIP);
    if (!m_toolTip.GetSafeHwnd())
        return;
    // The button is registered as a tool once; later calls only replace the text, so the count
    // stays at one.
    if (m_toolTip.GetToolCount() == 0)
        m_toolTip.AddTool(this, m_toolTipText);
    else
        m_toolTip.UpdateTipText(m_toolTipText, this);
    m_toolTip.Activate(TRUE);
    m_toolTip.SetDelayTime(TTDT_AUTOMATIC, 250);
}

BOOL CSkinButton::HitTest(int x, int y) const
{
    RECT client{};
    GetClientRect(&client);
    // Right and bottom are exclusive: a client 360 wide accepts x from 0 to 359. Captured mouse
    // messages can bring points outside, negative ones included.
    if (x < client.left || y < client.top || x >= client.right || y >= client.bottom)
        return FALSE;
    if (!m_useMask)
        return TRUE;
    // Beyond the bitmap the read answers CLR_INVALID, which counts as on the button.
    return BitmapPixel(const_cast<CBitmap&>(m_bmpDown), x, y) != m_maskColor;
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    // The order of the tests is the priority: disabled, then tracking, then hover. During a press
    // m_hover is ignored, so dragging off the shape shows the up bitmap, not the hover one.
    CBitmap* chosen;
    if (!IsWindowEnabled())
        chosen = &m_bmpDisabled;
    else if (m_tracking)
        chosen = m_pressed ? &m_bmpDown : &m_bmpUp;
    else if (m_hover)
        chosen = &m_bmpHover;
    else
        chosen = &m_bmpUp;
    // Without a bitmap nothing is painted, not even the focus rectangle, and since OnEraseBkgnd
    // does not erase, the earlier pixels stay.
    if (!chosen->GetSafeHandle())
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(chosen);
    const RECT& r = item->rcItem;
    dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    // The keyboard focus shows as Windows shows it on a push button.
    if (item->itemState & ODS_FOCUS) {
        RECT focus = r;
        ::InflateRect(&focus, -3, -3);
        dc->DrawFocusRect(&focus);
    }
}

void CSkinButton::PlaySkinSound(UINT id)
{
    CWinApp* app = AfxGetApp();
    ::PlaySound(MAKEINTRESOURCE(id), app ? (HMODULE)app->m_hInstance : nullptr, SND_RESOURCE | SND_ASYNC);
}

void CSkinButton::OnLButtonDown(UINT, CPoint point)
{
    if (!m_mouseEnabled)
        return;
    // Tracking and capture start even for a press on the surround, so that a drag onto the shape
    // can still become a click and the release arrives from outside the window.
    m_tracking = 1;
    ::SetCapture(m_hWnd);
    if (HitTest(point.x, point.y)) {
        m_pressed = 1;
        Invalidate(TRUE);
        PlaySkinSound(kPressSound);
    } else {
        m_pressed = 0;
        Invalidate(TRUE);
    }
}

void CSkinButton::OnMouseMove(UINT, CPoint point)
{
    if (!m_mouseEnabled)
        return;
    BOOL hit = HitTest(point.x, point.y);
    if (m_tracking) {
        int pressed = hit ? 1 : 0;
        // Acting only on a change gives one sound for each return to the shape, not one for each
        // move.
        if (pressed != m_pressed) {
            m_pressed = pressed;
            if (pressed)
                PlaySkinSound(kPressSound);
            Invalidate(TRUE);
        }
        return;
    }
    // The surround still belongs to the window, so no leave message comes when the pointer moves
    // onto it; hover has to be ended here.
    if (!hit) {
        if (m_hover) {
            m_hover = 0;
            Invalidate(TRUE);
        }
        return;
    }
    if (m_hover)
        return;
    PlaySkinSound(kEnterSound);
    // The handle is copied because the check after the send must not read a member of an object
    // that may be gone.
    HWND self = m_hWnd;
    NMHDR header{m_hWnd, (UINT_PTR)GetDlgCtrlID(), (UINT)NM_SETFOCUS};
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, (WPARAM)header.idFrom, (LPARAM)&header);
    // The parent may have destroyed this button in its answer.
    if (!::IsWindow(self))
        return;
    m_hover = 1;
    // A leave request is used up once delivered, so it is made again on each entry.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    ::_TrackMouseEvent(&track);
    Invalidate(TRUE);
}

void CSkinButton::OnMouseLeave()
{
    m_hover = 0;
    Invalidate(TRUE);
}

void CSkinButton::OnLButtonUp(UINT, CPoint point)
{
    if (!m_mouseEnabled)
        return;
    ::ReleaseCapture();
    // State is reset before the parent is told, as nothing may touch the button after that send.
    // m_hover is left alone, so a release on the shape can show the hover bitmap again.
    m_tracking = 0;
    m_pressed = 0;
    Invalidate(TRUE);
    if (HitTest(point.x, point.y)) {
        // The page's last act: the frame may destroy this button inside the send.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, (WPARAM)MAKEWPARAM(GetDlgCtrlID(), 0), 0);
    }
}

void CSkinButton::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_SPACE) {
        m_pressed = 1;
        Invalidate(TRUE);
    }
    CButton::OnKeyDown(key, repeat, flags);
}

void CSkinButton::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_SPACE) {
        m_pressed = 0;
        Invalidate(TRUE);
    }
    CButton::OnKeyUp(key, repeat, flags);
}

BOOL CSkinButton::OnEraseBkgnd(CDC*)
{
    // Claiming the erase as done avoids a flash of background before DrawItem copies the bitmap.
    return TRUE;
}

LRESULT CSkinButton::OnNcHitTest(CPoint)
{
    // The surround answers as client area too, so its moves and presses reach the handlers, which
    // do the shape test themselves.
    return HTCLIENT;
}

int CSkinButton::OnCreate(LPCREATESTRUCT create)
{
    return CButton::OnCreate(create) == -1 ? -1 : 0;
}
