/*
 * Draws a push button with a caption and a bitmap in one of four layouts, and tracks mouse, focus
 * and enabled state to choose its frame, colours and picture. The message handlers only set state
 * fields and then call RedrawNow; DrawItem reads those fields and does the painting. The first
 * mouse move over the button takes the mouse capture, so that a later move outside can be noticed
 * and the button made flat again. Clicks are reported by the button-up handler itself, as
 * BN_CLICKED sent to the parent.
 */
#include "ui/FlatBitmapButton.h"

#include "platform/afx/ui/Dc.h"

#include <algorithm>

namespace {

// Along one axis: where a bitmap of size `image` goes in `space` pixels
// starting at `start`, and which part of it shows.
void Centre(int start, int space, int image, int& dest, int& source, int& length)
{
    // An image of 16 in a space of 20 starting at 2 goes to 4 and shows whole. An image of 30 in
    // the same space starts at 2 and shows its middle 20 pixels, from 5 on. A negative space gives
    // a negative length, which DrawItem takes as nothing to draw.
    if (image <= space) {
        dest = start + (space - image) / 2;
        source = 0;
        length = image;
    } else {
        dest = start;
        source = (image - space) / 2;
        length = space;
    }
}

// From the start of the space, cropped at its end.
void FromStart(int start, int space, int image, int& dest, int& source, int& length)
{
    // A space of 45 and an image of 60 show the first 45 pixels. The space is negative when the
    // caption is wider than the button; the length is then held at 0.
    dest = start;
    source = 0;
    length = std::max(0, std::min(space, image));
}

} // namespace

BEGIN_MESSAGE_MAP(CFlatBitmapButton, CButton)
    ON_WM_CREATE()
    ON_WM_ENABLE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CFlatBitmapButton::~CFlatBitmapButton()
{
    DeleteBitmaps();
}

void CFlatBitmapButton::DeleteBitmaps()
{
    m_normal.DeleteObject();
    m_hotBitmap.DeleteObject();
    m_disabledBitmap.DeleteObject();
    m_fourth.DeleteObject();
}

// The normal bitmap is required; an id of 0 leaves the hot or disabled one empty. Without a hot
// bitmap DrawItem uses the normal one, and without a disabled bitmap a disabled button shows just
// its caption. On failure, bitmaps loaded up to that point stay loaded.
BOOL CFlatBitmapButton::LoadBitmaps(UINT normalId, UINT hotId, UINT disabledId)
{
    DeleteBitmaps();
    if (!m_normal.LoadBitmap(normalId & 0xFFFF))
        return FALSE;
    if (hotId && !m_hotBitmap.LoadBitmap(hotId & 0xFFFF))
        return FALSE;
    if (disabledId && !m_disabledBitmap.LoadBitmap(disabledId & 0xFFFF))
        return FALSE;
    return TRUE;
}

// Paints before it returns, without erasing the background first, so callers set the fields
// DrawItem reads before calling it.
void CFlatBitmapButton::RedrawNow()
{
    Invalidate(FALSE);
    UpdateWindow();
}

void CFlatBitmapButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    UINT format = DT_SINGLELINE;
    switch (m_layout) {
    case CAPTION_THEN_BITMAP:
    case BITMAP_THEN_CAPTION:
        format |= DT_VCENTER;
        break;
    case BITMAP_ABOVE:
        format |= DT_BOTTOM | DT_CENTER;
        break;
    default:
        format |= DT_CENTER;
        break;
    }

    RECT rect = item->rcItem;
    switch (m_frameState) {
    case FRAME_SUNKEN:
        dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        break;
    case FRAME_RAISED:
        dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
        break;
    default:
        // The flat state still draws a frame, in the face colour, to cover a raised or sunken one
        // left from the last paint.
        dc->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNFACE));
        break;
    }
    rect.left += 5;
    rect.right -= 5;
    rect.top += 2;
    rect.bottom -= 2;

    COLORREF textColor;
    CBitmap* bitmap;
    // Later choices override earlier ones: focus sets text colour and bitmap, hot changes only the
    // bitmap, and disabled replaces the bitmap whatever the rest says. The one-pixel shift for a
    // pressed button applies only while it is enabled.
    if (m_focus) {
        // A COLORREF holds blue in its third byte, so this is pure blue.
        textColor = 0xFF0000;
        bitmap = m_hotBitmap.GetSafeHandle() ? &m_hotBitmap : &m_normal;
    } else {
        textColor = ::GetSysColor(COLOR_WINDOWFRAME);
        bitmap = &m_normal;
    }
    if (m_hot)
        bitmap = m_hotBitmap.GetSafeHandle() ? &m_hotBitmap : &m_normal;
    if (m_disabled)
        bitmap = &m_disabledBitmap;
    else if (m_pressed)
        ::OffsetRect(&rect, 1, 1);

    CString caption;
    GetWindowText(caption);
    const CSize extent = dc->GetTextExtent(caption);
    RECT textRect = rect;

    BITMAP info{};
    if (bitmap->GetSafeHandle() && bitmap->GetBitmap(&info)) {
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        int x = 0, y = 0, sx = 0, sy = 0, cx = 0, cy = 0;
        switch (m_layout) {
        case CAPTION_THEN_BITMAP:
            // With rect.left at 5, a width of 90 and a caption 40 wide, the bitmap starts at 50
            // and has 45 pixels left.
            FromStart(rect.left + extent.cx + 5, width - extent.cx - 5, info.bmWidth, x, sx, cx);
            Centre(rect.top, height, info.bmHeight, y, sy, cy);
            break;
        case BITMAP_THEN_CAPTION:
            // Moves the caption past the bitmap. Without a bitmap this is not reached, and the
            // caption starts at the left edge.
            textRect.left += info.bmWidth + 5;
            FromStart(rect.left, width, info.bmWidth, x, sx, cx);
            Centre(rect.top, height, info.bmHeight, y, sy, cy);
            break;
        case BITMAP_ABOVE:
            Centre(rect.left, width, info.bmWidth, x, sx, cx);
            FromStart(rect.top, height, info.bmHeight, y, sy, cy);
            break;
        default:
            Centre(rect.left, width, info.bmWidth, x, sx, cx);
            FromStart(rect.top + extent.cy + 5, height - extent.cy - 5, info.bmHeight, y, sy, cy);
            break;
        }
        if (cx > 0 && cy > 0) {
            CDC memory;
            if (memory.CreateCompatibleDC(dc)) {
                CBitmap* old = memory.SelectObject(bitmap);
                dc->BitBlt(x, y, cx, cy, &memory, sx, sy, SRCCOPY);
                // A bitmap can be selected into only one device context at a time, so it is taken
                // out again before memory goes away.
                memory.SelectObject(old);
            }
        }
    }

    if (m_disabled) {
        // Engraved look: a highlight copy one pixel down and right, then the caption in shadow
        // colour on top. The order matters, as the second covers the first.
        RECT shadow = textRect;
        ::OffsetRect(&shadow, 1, 1);
        dc->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(caption, &shadow, format);
        dc->SetTextColor(::GetSysColor(COLOR_BTNSHADOW));
        dc->DrawText(caption, &textRect, format);
    } else {
        dc->SetTextColor(textColor);
        dc->DrawText(caption, &textRect, format);
    }
    dc->RestoreDC(saved);
}

void CFlatBitmapButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // Covers a button taken over from a dialog template, whose WM_CREATE has already passed, so
    // OnCreate doesn't run for it.
    m_disabled = IsWindowEnabled() ? 0 : 1;
}

int CFlatBitmapButton::OnCreate(LPCREATESTRUCT create)
{
    const int result = CButton::OnCreate(create);
    m_disabled = (create->style & WS_DISABLED) ? 1 : 0;
    return result;
}

void CFlatBitmapButton::OnEnable(BOOL enable)
{
    CButton::OnEnable(enable);
    // DrawItem goes by m_disabled and not by the state in the draw request, so the field has to
    // follow the window here.
    m_disabled = enable ? 0 : 1;
}

void CFlatBitmapButton::OnMouseMove(UINT flags, CPoint point)
{
    CButton::OnMouseMove(flags, point);
    // m_tracking means the capture was taken by an earlier move. Until the pointer leaves, further
    // moves change nothing and cause no repaint.
    if (m_tracking) {
        if (::GetCapture() == m_hWnd && m_frameState != FRAME_FLAT) {
            RECT client{};
            GetClientRect(&client);
            // PtInRect leaves out the right and bottom edges: in a client area 100 wide, x = 99 is
            // inside and x = 100 has left.
            if (!::PtInRect(&client, POINT{point.x, point.y})) {
                m_pressed = 0;
                m_hot = 0;
                m_frameState = FRAME_FLAT;
                RedrawNow();
                m_tracking = 0;
                ::ReleaseCapture();
            }
        }
        return;
    }
    ::SetCapture(m_hWnd);
    m_tracking = 1;
    // The pointer may arrive with the left button already held down, in which case the button
    // shows sunken at once.
    m_pressed = (flags & MK_LBUTTON) ? 1 : 0;
    m_frameState = m_pressed ? FRAME_SUNKEN : FRAME_RAISED;
    m_hot = 1;
    RedrawNow();
}

void CFlatBitmapButton::OnLButtonDown(UINT flags, CPoint point)
{
    // Set before SetFocus, because OnSetFocus runs inside that call and reads m_pressed to choose
    // the sunken frame. That handler also repaints, so the branch without focus needs no redraw of
    // its own.
    m_pressed = 1;
    m_hot = 0;
    if (m_focus) {
        m_frameState = FRAME_SUNKEN;
        CButton::OnLButtonDown(flags, point);
        RedrawNow();
    } else {
        SetFocus();
    }
}

void CFlatBitmapButton::OnLButtonUp(UINT, CPoint)
{
    // Cleared before SetFocus for the same reason as in OnLButtonDown: OnSetFocus then picks the
    // raised frame.
    m_pressed = 0;
    m_hot = 1;
    if (m_focus) {
        m_frameState = FRAME_RAISED;
        RedrawNow();
    } else {
        SetFocus();
    }
    // Sent wherever the button was released.
    HWND self = m_hWnd;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, (WPARAM)MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)self);
}

void CFlatBitmapButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Windows sends this in place of the second button-down. The second button-up still goes to
    // OnLButtonUp, so a double click reports BN_CLICKED twice.
    m_pressed = 1;
    if (m_focus) {
        m_frameState = FRAME_SUNKEN;
        RedrawNow();
        CButton::OnLButtonDblClk(flags, point);
        m_frameState = FRAME_FLAT;
    } else {
        SetFocus();
    }
}

void CFlatBitmapButton::OnSetFocus(CWnd* previous)
{
    CButton::OnSetFocus(previous);
    // Focus gained by a click finds m_pressed set and sinks the frame; focus gained from the
    // keyboard raises it.
    m_frameState = m_pressed ? FRAME_SUNKEN : FRAME_RAISED;
    m_focus = 1;
    m_hot = 1;
    RedrawNow();
}

void CFlatBitmapButton::OnKillFocus(CWnd* next)
{
    CButton::OnKillFocus(next);
    m_frameState = FRAME_FLAT;
    m_focus = 0;
    m_hot = 0;
    RedrawNow();
}
