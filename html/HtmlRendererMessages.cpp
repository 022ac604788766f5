// The render window's messages: painting through a back buffer, relayout on
// size changes, link tracking, rectangle selection with automatic scrolling,
// the copy menu, transparent check and radio buttons, form buttons.
#include "html/HtmlRenderer.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/MenuDefs.h"
#include "platform/winui/WinUser.h"

namespace {

// Gives the render window its behaviour: HandleMessage deals with what concerns the document and
// leaves the other messages to ScrollMessage, which keeps the scroll state. Mouse positions arrive
// in client coordinates, and adding the scroll position turns them into the content coordinates
// that the document works in. The anchor and point members span the selection in client
// coordinates from the button press on; AutoScroll shifts the anchor when it scrolls, so that it
// stays over the same content.
const char kCopySelection[] = "Copy Selection";

} // namespace

// WM_PAINT reuses the bitmap without checking its size, so a change of the client area has to come
// through here.
void CHtmlRenderer::ReplaceBackBuffer(HWND window)
{
    if (m_backBuffer) {
        DeleteObject(m_backBuffer);
        m_backBuffer = nullptr;
    }
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    m_backBuffer = CreateCompatibleBitmap(dc, client.right, client.bottom);
    ReleaseDC(window, dc);
}

// Scrolls by the distance between the pointer and the client area, cut to what is left before the
// end. With the pointer at -50 and a position of 30, d becomes 30, the position 0, and the anchor
// moves right by 30 together with the content.
void CHtmlRenderer::AutoScroll(HWND window)
{
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    const int hPos = ScrollPosition(false), vPos = ScrollPosition(true);
    if (m_pointX < client.left) {
        int d = client.left - m_pointX;
        if (d > hPos)
            d = hPos;
        ScrollMessage(window, HTML_SET_HSCROLL, 0, hPos - d);
        m_anchorX += d;
    } else if (m_pointX > client.right) {
        const int range = (int)ScrollMessage(window, HTML_GET_HRANGE, 0, 0);
        int d = m_pointX - client.right;
        if (hPos + d > range)
            d = range - hPos;
        ScrollMessage(window, HTML_SET_HSCROLL, 0, hPos + d);
        m_anchorX -= d;
    }
    if (m_pointY < client.top) {
        int d = client.top - m_pointY;
        if (d > vPos)
            d = vPos;
        ScrollMessage(window, HTML_SET_VSCROLL, 0, vPos - d);
        m_anchorY += d;
    } else if (m_pointY > client.bottom) {
        const int range = (int)ScrollMessage(window, HTML_GET_VRANGE, 0, 0);
        int d = m_pointY - client.bottom;
        if (vPos + d > range)
            d = range - vPos;
        ScrollMessage(window, HTML_SET_VSCROLL, 0, vPos + d);
        m_anchorY -= d;
    }
}

LRESULT CHtmlRenderer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep the sign: while the mouse is captured, a position left of or above
    // the window is negative.
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (message) {
    case WM_CTLCOLORDLG:
        return (LRESULT)GetStockObject(NULL_BRUSH);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        const LONG style = GetWindowLong(reinterpret_cast<HWND>(lParam), GWL_STYLE);
        // Together the masks cover the low four bits, where a button keeps its type, so a plain
        // push button, type 0, keeps its normal background.
        if ((style & 9) || (style & 6)) {
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return (LRESULT)GetStockObject(NULL_BRUSH);
        }
        break;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_PAINT: {
        if (!m_document)
            break;
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (!m_backBuffer)
            m_backBuffer = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, m_backBuffer);
        m_document->Paint(memory, &client, ScrollPosition(false), ScrollPosition(true));
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap has to leave the DC before DeleteDC, because m_backBuffer is kept for the
        // next paint.
        SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 1;
    }
    case WM_SIZE:
    case HTML_RELAYOUT:
        // A relayout posted for a renderer that lost its document is dropped.
        if (!m_document)
            return message == HTML_RELAYOUT ? 1 : ScrollMessage(window, message, wParam, lParam);
        ReplaceBackBuffer(window);
        Relayout();
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        if (message == WM_SIZE) {
            // A bar shown or hidden during the relayout changed the client
            // size: the ranges follow the size the window has now.
            RECT client{0, 0, 0, 0};
            GetClientRect(window, &client);
            lParam = MAKELPARAM(client.right, client.bottom);
        }
        break;
    case WM_MOUSEMOVE: {
        if (!m_document)
            break;
        m_document->TrackLink(x + ScrollPosition(false), y + ScrollPosition(true));
        if (GetCapture() != window)
            return 0;
        m_pointX = x;
        m_pointY = y;
        const int h = ScrollPosition(false), v = ScrollPosition(true);
        RECT mark;
        mark.left = (m_anchorX < m_pointX ? m_anchorX : m_pointX) + h;
        mark.right = (m_anchorX < m_pointX ? m_pointX : m_anchorX) + h;
        mark.top = (m_anchorY < m_pointY ? m_anchorY : m_pointY) + v;
        mark.bottom = (m_anchorY < m_pointY ? m_pointY : m_anchorY) + v;
        m_document->MarkRect(&mark);
        InvalidateRect(window, nullptr, FALSE);
        AutoScroll(window);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (!m_document)
            break;
        const int h = ScrollPosition(false), v = ScrollPosition(true);
        m_document->ClickLink(x + h, y + v);
        m_anchorX = m_pointX = x;
        m_anchorY = m_pointY = y;
        RECT mark{x + h, y + v, x + h, y + v};
        m_document->MarkRect(&mark);
        InvalidateRect(window, nullptr, FALSE);
        const HWND focus = GetFocus();
        // A press on the page takes the focus from a form control and gives it to item 1 of the
        // address window's parent, or to no window without an address window.
        if (focus && IsChild(window, focus)) {
            const HWND parent = m_addressWindow ? GetParent(m_addressWindow) : nullptr;
            SetFocus(parent ? GetDlgItem(parent, 1) : nullptr);
        }
        SetCapture(window);
        // Not passed on to ScrollMessage, which would start its own drag scrolling with the same
        // button press.
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == window)
            ReleaseCapture();
        break;
    case WM_RBUTTONDOWN: {
        if (!m_document)
            break;
        HMENU menu = CreatePopupMenu();
        if (menu) {
            AppendMenu(menu, MF_STRING, 1, kCopySelection);
            POINT at{x, y};
            ClientToScreen(window, &at);
            const UINT chosen = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, window, nullptr);
            // The menu runs a message loop of its own, in which the document may go away, so
            // m_document is tested again.
            if (chosen == 1 && m_document)
                m_document->CopySelection();
            DestroyMenu(menu);
        }
        break;
    }
    case WM_COMMAND:
        // A high word of 0 is a button click. SubmitForm itself ignores buttons that are not
        // submit buttons.
        if (HIWORD(wParam) == 0)
            SubmitForm(-1, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        break;
    default:
        break;
    }
    return ScrollMessage(window, message, wParam, lParam);
}
