/*
 * Implements a push button or check box that paints itself and can carry an icon or bitmap pair, a
 * tooltip, a drop-down menu or a link. The window is switched to owner-draw when it is attached,
 * and its former type survives in flags. Mouse and focus messages maintain the hover flag, while
 * DrawItem works out the pressed, focused and disabled flags at each paint, before the drawing
 * helpers read them. DrawItem then layers background, border, image, caption and focus rectangle
 * in that order. The button owns the image, cursor and menu handles it holds and frees them on
 * replacement or destruction. The themed class swaps in its own background and border steps.
 */
#include "ui/ImageButton.h"

#include "platform/win32/Launcher.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Modules.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/MenuDefs.h"
#include "ui/ThemeApi.h"

#include <cstring>

#ifndef WM_SYSCOLORCHANGE
// Defined here only when the platform headers leave it out; the message map below needs it.
#define WM_SYSCOLORCHANGE 0x0015
#endif

namespace {

HINSTANCE ResourceInstance()
{
    return GetProgramModuleHandle();
}

// Width and height of an icon: twice its hot spot. False when it cannot be read.
bool IconSize(HICON icon, DWORD* width, DWORD* height)
{
    // Windows reports the centre of an icon as its hot spot, so a 32 by 32 icon gives 16 and 16,
    // doubled back to 32.
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return false;
    *width = info.xHotspot * 2;
    *height = info.yHotspot * 2;
    // GetIconInfo hands out new copies of the two bitmaps, and the caller has to delete them or
    // they leak at each call.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return true;
}

// A monochrome mask of bitmap (transparent pixels 1); the transparent pixels
// of the bitmap itself become black. Null on failure.
HBITMAP MakeMask(HBITMAP bitmap, int width, int height, COLORREF transparent)
{
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!mask)
        return nullptr;
    // The screen DC serves only as the model for the two memory DCs, so it is released at once.
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen);
    HDC dst = CreateCompatibleDC(screen);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!src || !dst) {
        if (src)
            DeleteDC(src);
        if (dst)
            DeleteDC(dst);
        DeleteObject(mask);
        return nullptr;
    }
    // A bitmap can be selected into one DC at a time, so the caller must not have it selected
    // anywhere when this runs.
    HGDIOBJ oldSrc = SelectObject(src, bitmap);
    HGDIOBJ oldDst = SelectObject(dst, mask);
    // Colour to mono: pixels of the background colour become 1.
    SetBkColor(src, transparent);
    // With magenta as the transparent colour, a magenta pixel gives 1 in the mask and any other
    // pixel gives 0.
    BOOL ok = BitBlt(dst, 0, 0, width, height, src, 0, 0, SRCCOPY);
    // Mono to colour: 1 gives the background (black), 0 the text colour (white).
    SetTextColor(src, RGB(255, 255, 255));
    SetBkColor(src, RGB(0, 0, 0));
    // Where the mask is 1 the pixel is ANDed with black and becomes 0; where it is 0 it is ANDed
    // with white and stays as it was. DrawBitmapImage depends on those black pixels when it ORs
    // the bitmap onto the button.
    ok = ok && BitBlt(src, 0, 0, width, height, dst, 0, 0, SRCAND);
    // Both bitmaps must leave their DCs before they can be deleted or selected into another DC.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    if (!ok) {
        DeleteObject(mask);
        return nullptr;
    }
    return mask;
}

// Centres size within extent: start 0, extent 100 and size 32 give 34 to 66. A larger size sticks
// out on both sides, so extent 20 and size 32 give -6 to 26.
void CenterIn(LONG start, LONG extent, DWORD size, LONG* low, LONG* high)
{
    *low = start + (extent - (LONG)size) / 2;
    *high = *low + (LONG)size;
}

} // namespace

// The reflected entries bring the parent's click and colour notifications back to the button. The
// click entry is the _EX form, whose handler decides by its return value whether the parent sees
// the click as well.
BEGIN_MESSAGE_MAP(CImageButton, CButton)
    ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
    ON_WM_GETDLGCODE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
    ON_WM_ACTIVATE()
    ON_WM_CANCELMODE()
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
    ON_WM_ENABLE()
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CImageButton::CImageButton()
{
    // No window exists yet, so there is nothing to redraw.
    ResetColors(FALSE);
}

CImageButton::~CImageButton()
{
    DropParentBackground();
    FreeImages(TRUE);
    if (m_cursor) {
        DestroyCursor(m_cursor);
        m_cursor = nullptr;
    }
    if (m_popupMenu) {
        DestroyMenu(m_popupMenu);
        m_popupMenu = nullptr;
    }
    // The tip was created with the button as its parent, so it goes before the button's own window
    // does.
    if (m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CImageButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CButton::Create(caption, style, rect, parent, id))
        return FALSE;
    // Records the requested type in m_checkBox and m_default and turns the new window owner-drawn,
    // as for a control that is subclassed.
    PreSubclassWindow();
    return TRUE;
}

void CImageButton::RedrawIf(BOOL redraw)
{
    // Setters may be called before the window exists; the new value then simply shows at the first
    // paint.
    if (redraw && m_hWnd)
        Invalidate();
}

// ----- images -----

DWORD CImageButton::SetIconIds(int idIn, int idOut, int width, int height)
{
    HICON in = (HICON)LoadImage(ResourceInstance(), MAKEINTRESOURCE(idIn), IMAGE_ICON, width, height,
                                LR_DEFAULTCOLOR);
    HICON out = idOut ? (HICON)LoadImage(ResourceInstance(), MAKEINTRESOURCE(idOut), IMAGE_ICON, width, height,
                                         LR_DEFAULTCOLOR)
                      : nullptr;
    return SetIcons(in, out);
}

DWORD CImageButton::SetIcons(HICON iconIn, HICON iconOut)
{
    // Icons and bitmaps are both dropped, so the button never holds the two kinds together. The
    // handles passed in must not be ones it already holds, because those are destroyed here.
    FreeImages(TRUE);
    if (!iconIn)
        return kDone;
    HICON icons[2] = {iconIn, iconOut};
    for (int i = 0; i < 2; ++i) {
        if (!icons[i])
            continue;
        m_icons[i].icon = icons[i];
        if (!IconSize(icons[i], &m_icons[i].width, &m_icons[i].height)) {
            // The second icon is not in the slots yet: the button owns it all the same.
            if (i == 1)
                DestroyIcon(iconOut);
            m_icons[1].icon = nullptr;
            FreeImages(TRUE);
            return kLoadFailed;
        }
    }
    return kDone;
}

DWORD CImageButton::SetBitmapIds(int idIn, COLORREF transparentIn, int idOut, COLORREF transparentOut)
{
    // A size of 0 by 0 without LR_DEFAULTSIZE keeps the bitmap's own size.
    HBITMAP in = (HBITMAP)LoadImage(ResourceInstance(), MAKEINTRESOURCE(idIn), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    HBITMAP out = idOut ? (HBITMAP)LoadImage(ResourceInstance(), MAKEINTRESOURCE(idOut), IMAGE_BITMAP, 0, 0,
                                             LR_DEFAULTCOLOR)
                        : nullptr;
    return SetBitmapHandles(in, transparentIn, out, transparentOut);
}

// Takes over both handles and derives size and mask for each. Without a first bitmap the button
// ends up with no image, and a second one passed along is deleted.
DWORD CImageButton::SetBitmapHandles(HBITMAP bitmapIn, COLORREF transparentIn, HBITMAP bitmapOut,
                                     COLORREF transparentOut)
{
    FreeImages(TRUE);
    if (!bitmapIn) {
        if (bitmapOut)
            DeleteObject(bitmapOut);
        return kDone;
    }
    HBITMAP bitmaps[2] = {bitmapIn, bitmapOut};
    COLORREF transparent[2] = {transparentIn, transparentOut};
    for (int i = 0; i < 2; ++i) {
        if (!bitmaps[i])
            continue;
        // Both handles belong to the button from here on.
        m_bitmaps[0].bitmap = bitmapIn;
        // Both slots are filled before the first check, so FreeImages also deletes the bitmap that
        // the loop has not reached when a step fails.
        m_bitmaps[1].bitmap = bitmapOut;
        BITMAP info{};
        // GetObject returns 0 for a handle that is not a bitmap. Sizes of zero or less are refused
        // because they are stored unsigned below.
        if (!GetObject(bitmaps[i], sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
            FreeImages(TRUE);
            return kLoadFailed;
        }
        m_bitmaps[i].width = (DWORD)info.bmWidth;
        m_bitmaps[i].height = (DWORD)info.bmHeight;
        m_bitmaps[i].transparent = transparent[i];
        // MakeMask also changes the bitmap itself, turning its transparent pixels black.
        m_bitmaps[i].mask = MakeMask(bitmaps[i], info.bmWidth, info.bmHeight, transparent[i]);
        if (!m_bitmaps[i].mask) {
            FreeImages(TRUE);
            return kMaskFailed;
        }
    }
    RedrawIf(TRUE);
    return kDone;
}

// With destroy FALSE the handles are only forgotten and stay alive.
void CImageButton::FreeImages(BOOL destroy)
{
    if (destroy) {
        for (IconSlot& s : m_icons)
            if (s.icon)
                DestroyIcon(s.icon);
        for (BitmapSlot& s : m_bitmaps) {
            if (s.bitmap)
                DeleteObject(s.bitmap);
            if (s.mask)
                DeleteObject(s.mask);
        }
    }
    // The emptied slots keep a second call from deleting anything twice, and DrawItem takes a null
    // handle in slot 0 as "no image".
    for (IconSlot& s : m_icons)
        s = IconSlot{};
    for (BitmapSlot& s : m_bitmaps)
        s = BitmapSlot{};
}

// ----- looks and behaviour -----

DWORD CImageButton::SetFlat(BOOL flat, BOOL redraw)
{
    m_flat = flat;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetFlatBorder(BOOL on, BOOL redraw)
{
    m_flatBorder = on;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetFocusWhenFlat(BOOL on, BOOL redraw)
{
    // Matters for flat buttons; one that is not flat shows its focus rectangle whatever this says.
    m_focusWhenFlat = on;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetTrackInactive(BOOL on)
{
    // When on, OnMouseMove starts a hover even if no window of this thread is active.
    m_trackInactive = on;
    return kDone;
}

DWORD CImageButton::SetImageAlign(BYTE align, BOOL redraw)
{
    // PlaceImage knows 0 for the left side, 1 for the top and 2 for the right side.
    if (align > 2)
        return kBadAlign;
    m_imageAlign = align;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetChecked(BOOL checked, BOOL redraw)
{
    // On a button that is not a check box the call changes nothing and still returns kDone. The
    // type becomes known in PreSubclassWindow, so the state can be set only after the window is
    // attached.
    if (m_checkBox) {
        m_checked = checked != 0;
        RedrawIf(redraw);
    }
    return kDone;
}

DWORD CImageButton::ResetColors(BOOL redraw)
{
    // The system colours are copied as plain values, so a later change of them shows only after
    // another call.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF text = GetSysColor(COLOR_BTNTEXT);
    m_stateColors[kBkIn] = m_stateColors[kBkOut] = m_stateColors[kBkFocus] = face;
    m_stateColors[kTextIn] = m_stateColors[kTextOut] = m_stateColors[kTextFocus] = text;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetStateColor(BYTE index, COLORREF color, BOOL redraw)
{
    if (index >= kColorCount)
        return kBadColorIndex;
    m_stateColors[index] = color;
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::GetStateColor(BYTE index, COLORREF* color) const
{
    if (index >= kColorCount)
        return kBadColorIndex;
    if (color)
        *color = m_stateColors[index];
    return kDone;
}

DWORD CImageButton::SetBkColor(COLORREF color, BOOL redraw)
{
    // The text colours keep their values.
    m_stateColors[kBkIn] = m_stateColors[kBkOut] = m_stateColors[kBkFocus] = color;
    RedrawIf(redraw);
    return kDone;
}

// DT_VCENTER works only together with DT_SINGLELINE, so DrawCaption can pass the whole text
// rectangle and skip its own measuring. DT_NOPREFIX shows an ampersand as it is. The flag also
// leaves out the border DrawItem would draw round a pressed button.
DWORD CImageButton::SetSingleLineText()
{
    m_textFormat = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX | DT_END_ELLIPSIS;
    m_singleLine = TRUE;
    return kDone;
}

DWORD CImageButton::SetTransparent(BOOL redraw)
{
    m_transparent = TRUE;
    // Dropping the stored copy makes the next paint fetch the parent's picture again, so a
    // repeated call serves as a refresh.
    DropParentBackground();
    RedrawIf(redraw);
    return kDone;
}

DWORD CImageButton::SetCursorId(int id, BOOL redraw)
{
    // The old cursor goes first, so after id 0 or a failed load OnSetCursor falls back to the
    // default one.
    if (m_cursor) {
        DestroyCursor(m_cursor);
        m_cursor = nullptr;
    }
    if (id == 0)
        return kDone;
    m_cursor = (HCURSOR)LoadImage(ResourceInstance(), MAKEINTRESOURCE(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR);
    RedrawIf(redraw);
    return m_cursor ? kDone : kLoadFailed;
}

DWORD CImageButton::SetUrl(LPCSTR text)
{
    // Zeroing the whole buffer also supplies the terminator for the copy below. An empty m_url
    // means the button has no link.
    memset(m_url, 0, sizeof m_url);
    if (!text)
        return kDone;
    // At most 259 bytes, never half of a double-byte character.
    size_t n = 0;
    while (text[n] && n < (size_t)kUrlSize - 1) {
        size_t step = IsDBCSLeadByte((BYTE)text[n]) && text[n + 1] ? 2 : 1;
        // After 258 bytes a double-byte character would make 260, over the limit of 259, so the
        // text ends at 258. A single byte would still fit.
        if (n + step > (size_t)kUrlSize - 1)
            break;
        n += step;
    }
    memcpy(m_url, text, n);
    return kDone;
}

DWORD CImageButton::SetPopupMenu(int menuId, HWND ownerWindow, BOOL redraw)
{
    // The old menu is gone before the new one is loaded, so a failed load leaves the button
    // without a menu.
    if (m_popupMenu) {
        DestroyMenu(m_popupMenu);
        m_popupMenu = nullptr;
        m_menuOwner = nullptr;
        m_menuShown = FALSE;
    }
    if (menuId == 0) {
        RedrawIf(redraw);
        return kDone;
    }
    m_popupMenu = LoadMenu(ResourceInstance(), MAKEINTRESOURCE(menuId));
    if (!m_popupMenu)
        return kLoadFailed;
    // This window is handed to TrackPopupMenu and receives the menu's commands.
    m_menuOwner = ownerWindow;
    RedrawIf(redraw);
    return kDone;
}

// ----- tooltip -----

void CImageButton::CreateTip()
{
    // PreTranslateMessage calls this for each message, so an existing tip is left alone.
    if (m_tip.GetSafeHwnd())
        return;
    m_tip.Create(this);
    // The tip stays off until SetTipText gives it a text and decides whether it is active.
    m_tip.Activate(FALSE);
    // Setting a maximum width also lets the tip break its text into several lines.
    m_tip.SetMaxTipWidth(400);
}

void CImageButton::SetTipText(LPCSTR text, BOOL activate)
{
    if (!text)
        return;
    CreateTip();
    if (!m_tip.GetSafeHwnd())
        return;
    // The button is registered once as tool 1; later calls only replace the text. The tool's
    // rectangle is the client area at the time of the first call.
    if (m_tip.GetToolCount() == 0) {
        CRect client;
        GetClientRect(&client);
        m_tip.AddTool(this, text, &client, 1);
    }
    m_tip.UpdateTipText(text, this, 1);
    m_tip.Activate(activate);
}

void CImageButton::SetTipTextById(int stringId, BOOL activate)
{
    std::string text = LoadStringText((UINT)stringId);
    // A missing or empty string leaves the present tip as it is.
    if (text.empty())
        return;
    SetTipText(text.c_str(), activate);
}

void CImageButton::EnableTip(BOOL on)
{
    if (m_tip.GetSafeHwnd() && m_tip.GetToolCount() > 0)
        m_tip.Activate(on);
}

// ----- messages -----

void CImageButton::PreSubclassWindow()
{
    // The type must be read before ModifyStyle below overwrites it. BS_AUTOCHECKBOX is 3 and has
    // bit 2 set, so it counts as a check box; BS_DEFPUSHBUTTON is 1 and sets m_default.
    // BS_OWNERDRAW is 11 and has the bit too, hence the extra test. A second run finds
    // BS_OWNERDRAW and leaves both flags unchanged.
    UINT style = GetButtonStyle();
    UINT type = style & BS_TYPEMASK;
    // The check-box types have the value-2 bit; an owner-drawn button stays a push button.
    if ((style & BS_CHECKBOX) && type != BS_OWNERDRAW)
        m_checkBox = TRUE;
    if (type == BS_DEFPUSHBUTTON)
        m_default = TRUE;
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

BOOL CImageButton::PreTranslateMessage(MSG* msg)
{
    // The tip window is made on the first message that passes through here. It learns about the
    // mouse only from the messages relayed to it.
    CreateTip();
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

LRESULT CImageButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CButton::DefWindowProc(message, wParam, lParam);
}

// Dialogs send BM_SETSTYLE to move the default button, which would end the owner drawing if it
// went through as it is. For BS_DEFPUSHBUTTON, m_default becomes TRUE and the style passed on is
// BS_OWNERDRAW with the other bits kept. Types other than the two push-button ones do not touch
// m_default.
LRESULT CImageButton::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    UINT type = (UINT)wParam & BS_TYPEMASK;
    if (type == BS_DEFPUSHBUTTON)
        m_default = TRUE;
    else if (type == BS_PUSHBUTTON)
        m_default = FALSE;
    return DefWindowProc(BM_SETSTYLE, (wParam & ~(WPARAM)BS_TYPEMASK) | BS_OWNERDRAW, lParam);
}

UINT CImageButton::OnGetDlgCode()
{
    UINT code = CButton::OnGetDlgCode();
    // The dialog manager asks for these codes to find the default button, and the owner-draw type
    // alone does not tell it, so the answer comes from m_default.
    code |= m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return code;
}

void CImageButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Turns the second press of a fast pair into an ordinary press, so a check box clicked twice
    // quickly toggles twice.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CImageButton::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CImageButton::OnLButtonUp(UINT, CPoint point)
{
    HWND self = m_hWnd;
    // The default handling sends the click notification synchronously, so OnClicked and the
    // parent's handler have run by the time this returns. The handle is saved beforehand to test
    // whether the window survived.
    Default();
    // The click may have destroyed the button.
    if (!::IsWindow(self) || FromHandlePermanent(self) != this || !IsWindowVisible())
        return;
    CRect client;
    GetClientRect(&client);
    if (!PtInRect(&client, point))
        return;
    // Sent after the click, and only for a release inside the button. The id field is 0 and wParam
    // holds the code, so the parent has to tell buttons apart by the window handle.
    NMHDR hdr{self, 0, kReleaseNotify};
    if (HWND parent = ::GetParent(self))
        ::SendMessage(parent, WM_NOTIFY, kReleaseNotify, (LPARAM)&hdr);
}

BOOL CImageButton::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return (BOOL)Default();
}

void CImageButton::OnMouseMove(UINT flags, CPoint point)
{
    Default();
    // WindowFromPoint wants screen coordinates. The test is needed because a button that has
    // captured the mouse also gets moves from outside its area.
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    HWND under = ::WindowFromPoint(screen);
    // The left button went down elsewhere and was dragged here, so the button does not light up.
    if ((flags & MK_LBUTTON) && !m_hover)
        return;
    if (!m_flat)
        return;
    if (under == m_hWnd && (m_trackInactive || ::GetActiveWindow() != nullptr)) {
        // The leave request works once, so it is made again at the start of each hover. Testing
        // m_hover also avoids a repaint for every move.
        if (!m_hover) {
            m_hover = TRUE;
            Invalidate();
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = HOVER_DEFAULT;
            _TrackMouseEvent(&track);
        }
    } else {
        EndHover();
    }
}

// Several messages can end the same hover; the m_hover test makes the later ones do nothing.
void CImageButton::EndHover()
{
    if (m_flat && m_hover) {
        m_hover = FALSE;
        Invalidate();
    }
}

void CImageButton::OnMouseLeave()
{
    EndHover();
    Default();
}

void CImageButton::OnKillFocus(CWnd*)
{
    Default();
    EndHover();
}

void CImageButton::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
    EndHover();
}

void CImageButton::OnCancelMode()
{
    Default();
    EndHover();
}

LRESULT CImageButton::OnSysColorChange(WPARAM, LPARAM)
{
    LRESULT r = Default();
    // The stored copy of the parent still has the old colours; the next transparent paint takes a
    // new one.
    DropParentBackground();
    return r;
}

void CImageButton::OnEnable(BOOL enable)
{
    Default();
    if (enable)
        return;
    // A disabled window gets no more mouse messages that could end the hover.
    EndHover();
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return;
    // Keyboard focus must not stay on a disabled window. The search can come back with null or
    // with this button itself, and then the parent gets the focus.
    HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE);
    ::SetFocus(next && next != m_hWnd ? next : parent);
}

// Does one thing per click, in a fixed order: a check box toggles, otherwise a menu opens,
// otherwise the link is opened. A check box therefore ignores a menu or link set on it.
BOOL CImageButton::OnClicked()
{
    if (m_checkBox) {
        m_checked = !m_checked;
        Invalidate();
    } else if (m_popupMenu) {
        HMENU sub = GetSubMenu(m_popupMenu, 0);
        HWND self = m_hWnd;
        // DrawItem shows the button pressed while this is set, and UpdateWindow paints that before
        // the menu appears.
        m_menuShown = TRUE;
        Invalidate();
        UpdateWindow();
        CRect r;
        GetWindowRect(&r);
        // Opens the menu at the button's lower left corner and returns only after it has closed.
        TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, 0, m_menuOwner, nullptr);
        // Other messages are handled while the menu is open and may destroy the button, so the
        // members are touched only if the window still belongs to this object.
        if (::IsWindow(self) && FromHandlePermanent(self) == this) {
            m_menuShown = FALSE;
            Invalidate();
        }
    } else if (m_url[0]) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        // Keeps the shell from showing its own error box.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.hwnd = m_hWnd;
        info.lpVerb = "open";
        info.lpFile = m_url;
        info.nShow = SW_SHOWMAXIMIZED;
        ShellExecuteEx(&info);
    }
    return FALSE; // the parent gets the click too
}

HBRUSH CImageButton::CtlColor(CDC*, UINT)
{
    // The hollow brush leaves the background alone; DrawItem paints it.
    return (HBRUSH)GetStockObject(NULL_BRUSH);
}

// ----- drawing -----

int CImageButton::ImageIndex(BOOL haveOut) const
{
    // A check box ignores the hover and shows the first image only when pressed or checked. A push
    // button under the mouse shows image 0, otherwise image 1 if there is one, else image 0 again.
    bool in = m_checkBox ? m_pressed != 0 : (m_pressed || m_hover);
    if (in)
        return 0;
    return haveOut ? 1 : 0;
}

// Places the image within the item and takes its space away from the text rectangle, which the
// caption uses later. The fixed offsets of 3 count from 0,0, where the item rectangle of an
// owner-drawn button starts.
void CImageButton::PlaceImage(const CRect& item, BOOL hasText, DWORD width, DWORD height, CRect* text,
                              CRect* image) const
{
    *image = item;
    const LONG w = (LONG)width, h = (LONG)height;
    switch (m_imageAlign) {
    case 1:
        CenterIn(item.left, item.Width(), width, &image->left, &image->right);
        if (!hasText) {
            CenterIn(item.top, item.Height(), height, &image->top, &image->bottom);
        } else {
            image->top = 3;
            image->bottom = image->top + h;
            text->top += h;
        }
        break;
    case 2:
        if (!hasText) {
            CenterIn(item.left, item.Width(), width, &image->left, &image->right);
            image->bottom = image->top + h;
        } else {
            // The right edge must be set first, since Width() still needs the old left edge. For
            // an item 100 wide and an image 16 wide, the text gets 3 to 81 and the image 81 to 97.
            text->right = text->Width() - w - 3;
            text->left = 3;
            image->left = item.right - w - 3;
            image->right = image->left + w;
            CenterIn(item.top, item.Height(), height, &image->top, &image->bottom);
        }
        break;
    default:
        if (!hasText) {
            CenterIn(item.left, item.Width(), width, &image->left, &image->right);
        } else {
            // With a 16 wide image in an item starting at 0, the image covers 3 to 19 and the text
            // begins at 19.
            image->left = item.left + 3;
            image->right = image->left + w;
            text->left += w + 3;
        }
        CenterIn(item.top, item.Height(), height, &image->top, &image->bottom);
        break;
    }
    // A pressed push button moves its image by one pixel, and DrawCaption moves the text to match.
    // For a check box, pressed can also mean checked, so nothing moves.
    if (m_pressed && !m_checkBox)
        OffsetRect(image, 1, 1);
}

void CImageButton::DrawIconImage(CDC* dc, const CRect& item, BOOL hasText, CRect* text)
{
    int index = ImageIndex(m_icons[1].icon != nullptr);
    const IconSlot& slot = m_icons[index];
    CRect image;
    PlaceImage(item, hasText, slot.width, slot.height, text, &image);
    dc->DrawState(CPoint(image.left, image.top), CSize(image.Width(), image.Height()), slot.icon,
                  m_disabled ? DSS_DISABLED : DSS_NORMAL, (CBrush*)nullptr);
}

void CImageButton::DrawBitmapImage(CDC* dc, const CRect& item, BOOL hasText, CRect* text)
{
    // These colours decide how the one-bit mask is expanded: 1 becomes white and 0 becomes black.
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    int index = ImageIndex(m_bitmaps[1].bitmap != nullptr);
    const BitmapSlot& slot = m_bitmaps[index];
    CRect image;
    PlaceImage(item, hasText, slot.width, slot.height, text, &image);
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    HGDIOBJ old = memory.SelectObject(slot.mask);
    // The AND keeps the background where the mask is white and blackens the shape of the image.
    // The OR that follows adds the image there, and its black transparent pixels change nothing
    // elsewhere. Swapping the two steps would spoil the picture.
    dc->BitBlt(image.left, image.top, (int)slot.width, (int)slot.height, &memory, 0, 0, SRCAND);
    memory.SelectObject(slot.bitmap);
    dc->BitBlt(image.left, image.top, (int)slot.width, (int)slot.height, &memory, 0, 0, SRCPAINT);
    // Releases the slot's bitmap, which FreeImages could not delete while it is selected.
    memory.SelectObject(old);
}

void CImageButton::DrawCaption(CDC* dc, const CString& caption, CRect* text)
{
    if (m_pressed && !m_checkBox)
        OffsetRect(text, 1, 1);
    CRect place = *text;
    if (!m_singleLine) {
        CRect measured = *text;
        // DT_CALCRECT only measures and draws nothing. A text of 60 by 26 in a rectangle of 100 by
        // 40 at 0,0 is then placed at 20,7 to 80,33.
        dc->DrawText(caption, &measured, m_textFormat | DT_CALCRECT);
        // Centred by its measured size, wherever the measuring put it.
        place.left = text->left + (text->Width() - measured.Width()) / 2;
        place.top = text->top + (text->Height() - measured.Height()) / 2;
        place.right = place.left + measured.Width();
        place.bottom = place.top + measured.Height();
    }
    if (m_disabled) {
        // A light copy one pixel down and right, then the grey text over it, gives the engraved
        // look; the order matters because the two overlap.
        CRect shadow = place;
        OffsetRect(&shadow, 1, 1);
        dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(caption, &shadow, m_textFormat);
        dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
        dc->DrawText(caption, &place, m_textFormat);
        return;
    }
    if (m_hover || m_pressed) {
        dc->SetTextColor(m_stateColors[kTextIn]);
        dc->SetBkColor(m_stateColors[kBkIn]);
    } else {
        dc->SetTextColor(m_stateColors[kTextOut]);
        dc->SetBkColor(m_stateColors[kBkOut]);
    }
    dc->DrawText(caption, &place, m_textFormat);
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = CDC::FromHandle(item->hDC);
    const UINT state = item->itemState;
    // For a check box, pressed also covers checked, so a ticked box keeps its pressed look. A push
    // button keeps it while its menu is open.
    if (m_checkBox)
        m_pressed = (state & ODS_SELECTED) || m_checked;
    else
        m_pressed = (state & ODS_SELECTED) || m_menuShown;
    m_focused = (state & ODS_FOCUS) != 0;
    m_disabled = (state & ODS_DISABLED) != 0;

    CRect rect = item->rcItem;
    dc->SetBkMode(TRANSPARENT);

    // The black frame takes the outermost pixel, so the border and focus rectangle move inwards by
    // one.
    if (!m_flat && (m_focused || m_default)) {
        CBrush black(RGB(0, 0, 0));
        dc->FrameRect(&rect, &black);
        InflateRect(&rect, -1, -1);
    }

    if (m_transparent)
        PaintParentBackground(dc);
    else
        DrawBackground(dc, &rect);

    if (m_pressed) {
        if (!m_singleLine) {
            if (m_flat) {
                if (m_flatBorder)
                    DrawBorder(dc, &rect);
            } else {
                CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
                dc->FrameRect(&rect, &shadow);
            }
        }
    } else if (m_flat) {
        if (m_hover && m_flatBorder)
            DrawBorder(dc, &rect);
    } else {
        // LineTo leaves out its end point. For a rectangle 0,0 to 20,10 the highlight runs from
        // 0,9 up to 0,0 and right to 19,0. The dark line then covers row 9 and column 19,
        // including the corners 0,9 and 19,0, so the drawing order settles who owns the corners.
        const LONG l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
        CPen highlight(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        CPen light(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
        CPen dark(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
        CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        CPen* old = dc->SelectObject(&highlight);
        dc->MoveTo(l, b - 1);
        dc->LineTo(l, t);
        dc->LineTo(r, t);
        dc->SelectObject(&light);
        dc->MoveTo(l + 1, b - 1);
        dc->LineTo(l + 1, t + 1);
        dc->LineTo(r, t + 1);
        dc->SelectObject(&dark);
        dc->MoveTo(l, b - 1);
        dc->LineTo(r - 1, b - 1);
        dc->LineTo(r - 1, t - 1);
        dc->SelectObject(&shadow);
        dc->MoveTo(l + 1, b - 2);
        dc->LineTo(r - 2, b - 2);
        dc->LineTo(r - 2, t);
        // The old pen goes back before the local pens are destroyed, as a selected pen cannot be
        // deleted.
        dc->SelectObject(old);
    }

    CString caption;
    GetWindowText(caption);
    CRect text = item->rcItem;
    const CRect whole = item->rcItem;
    const BOOL hasText = !caption.IsEmpty();

    // The image comes before the caption because placing it shrinks the text rectangle. The
    // setters keep one kind of image at a time, so at most one of these two draws.
    if (m_icons[0].icon)
        DrawIconImage(dc, whole, hasText, &text);
    if (m_bitmaps[0].bitmap)
        DrawBitmapImage(dc, whole, hasText, &text);
    if (hasText)
        DrawCaption(dc, caption, &text);

    if ((!m_flat || m_focusWhenFlat) && m_focused) {
        CRect focus = rect;
        InflateRect(&focus, -3, -3);
        dc->DrawFocusRect(&focus);
    }
}

DWORD CImageButton::DrawBackground(CDC* dc, CRect* rect)
{
    COLORREF color;
    // Hover and press win over focus, so a focused button still reacts visibly to the mouse.
    if (m_hover || m_pressed)
        color = m_stateColors[kBkIn];
    else if (m_focused)
        color = m_stateColors[kBkFocus];
    else
        color = m_stateColors[kBkOut];
    dc->FillSolidRect(rect, color);
    return 0;
}

DWORD CImageButton::DrawBorder(CDC* dc, CRect* rect)
{
    // Swapping the light and dark edges makes the pressed button look sunken.
    if (m_pressed)
        dc->Draw3dRect(rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        dc->Draw3dRect(rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    return 0;
}

void CImageButton::PaintParentBackground(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The DC doubles as the sign that a copy exists. The copy is taken at the first transparent
    // paint and keeps that size and position until DropParentBackground.
    if (!m_parentBkDC.GetSafeHdc()) {
        CWnd* parent = GetParent();
        if (!parent || !parent->GetSafeHwnd())
            return;
        CRect window;
        GetWindowRect(&window);
        // Finds the button within the parent: a window corner at 110,220 with the parent's client
        // area starting at 100,200 gives 10,20.
        POINT origin{window.left, window.top};
        ::ScreenToClient(parent->m_hWnd, &origin);
        CClientDC parentDc(parent);
        if (!m_parentBkDC.CreateCompatibleDC(&parentDc))
            return;
        if (!m_parentBkBitmap.CreateCompatibleBitmap(&parentDc, client.Width(), client.Height())) {
            // Without this the next paint would take the bare DC for a finished copy and never try
            // again.
            m_parentBkDC.DeleteDC();
            return;
        }
        m_oldBitmap = m_parentBkDC.SelectObject((HGDIOBJ)m_parentBkBitmap.m_hObject);
        m_parentBkDC.BitBlt(0, 0, client.Width(), client.Height(), &parentDc, origin.x, origin.y, SRCCOPY);
    }
    dc->BitBlt(0, 0, client.Width(), client.Height(), &m_parentBkDC, 0, 0, SRCCOPY);
}

void CImageButton::DropParentBackground()
{
    // The bitmap has to leave the DC first, since GDI does not delete a selected one.
    // SetTransparent calls this even when there is no copy yet.
    if (m_parentBkDC.GetSafeHdc() && m_oldBitmap)
        m_parentBkDC.SelectObject(m_oldBitmap);
    m_oldBitmap = nullptr;
    m_parentBkBitmap.DeleteObject();
    m_parentBkDC.DeleteDC();
}

// ----- themed -----

BOOL CThemedImageButton::Themed() const
{
    // Without a theme API object, or when the program runs unthemed, both drawing steps fall back
    // to the plain ones.
    return m_themeApi && m_themeApi->IsAppThemed();
}

DWORD CThemedImageButton::DrawBackground(CDC* dc, CRect* rect)
{
    if (!Themed())
        return CImageButton::DrawBackground(dc, rect);
    static const WCHAR kClass[] = u"BUTTON";
    HTHEME theme = m_themeApi->OpenThemeData(m_hWnd, kClass);
    if (!theme)
        return CImageButton::DrawBackground(dc, rect);
    // The first match wins: a disabled button looks disabled even if checked, and pressed comes
    // before hover. A checked check box counts as pressed here.
    int state = PBS_NORMAL;
    if (m_disabled)
        state = PBS_DISABLED;
    else if (m_pressed)
        state = PBS_PRESSED;
    else if (m_hover)
        state = PBS_HOT;
    else if (m_default)
        state = PBS_DEFAULTED;
    m_themeApi->DrawThemeBackground(theme, dc->GetSafeHdc(), BP_PUSHBUTTON, state, rect, nullptr);
    m_themeApi->CloseThemeData(theme);
    return 0;
}

DWORD CThemedImageButton::DrawBorder(CDC* dc, CRect* rect)
{
    if (!Themed())
        return CImageButton::DrawBorder(dc, rect);
    // The themed push-button background already includes its edge, so nothing is added.
    return 0;
}
