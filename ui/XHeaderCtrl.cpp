/*
 * A header control that paints itself entirely, with optional double buffering, images or check
 * boxes, bitmaps and dividers. OnPaint picks the target DC, PaintAll walks the items in display
 * order and draws those that meet the clip area, and DrawItem lays out one item from both ends
 * inwards. Colours and image size are cached when the system or the owner changes them, so
 * painting does not ask for them again. Messages that need the control's own behaviour are passed
 * on to the default procedure.
 */
#include "ui/XHeaderCtrl.h"

#include "platform/afx/ui/GdiObject.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/ImageList.h"

#include <algorithm>

#ifndef WM_SYSCOLORCHANGE
#define WM_SYSCOLORCHANGE 0x0015
#endif
#ifndef ODT_HEADER
#define ODT_HEADER 100
#endif

namespace {

// A COLORREF holds blue in its high byte: 0x996633 is red 0x33, green 0x66, blue 0x99.
const COLORREF kBoxFrame = 0x996633;
const COLORREF kCheckMark = 0x339933;
const int kBoxSize = 13;

bool Meets(const RECT& a, const RECT& b)
{
    // Right and bottom are exclusive, so rectangles that merely touch, such as 0..50 and 50..90,
    // do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The header's own check box: white inside a frame; image 2 adds the mark.
void DrawCheckBox(CDC* dc, int left, int top, int image)
{
    RECT box{left, top, left + kBoxSize, top + kBoxSize};
    dc->FillSolidRect(&box, ::GetSysColor(COLOR_WINDOW));
    CBrush frame(kBoxFrame);
    dc->FrameRect(&box, &frame);
    // Any other image number gives an empty box.
    if (image != 2)
        return;
    CPen pen(PS_SOLID, 1, kCheckMark);
    CPen* old = dc->SelectObject(&pen);
    // Seven strokes of three pixels: four down to the left, three up.
    int x = left + 9, y = top + 3;
    // LineTo leaves out its end point, hence three pixels a stroke. The tops run 3, 4, 5, 6, 5, 4,
    // 3 below the box top while x goes from left + 9 to left + 3, so the tip of the mark is at
    // left + 6.
    for (int i = 0; i < 7; ++i) {
        dc->MoveTo(x, y);
        dc->LineTo(x, y + 3);
        --x;
        y += i < 3 ? 1 : -1;
    }
    dc->SelectObject(old);
}

} // namespace

BEGIN_MESSAGE_MAP(CXHeaderCtrl, CHeaderCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    AFX_WM(WM_SYSCOLORCHANGE, self->OnSysColorChange(); return TRUE;)
    ON_MESSAGE(HDM_SETIMAGELIST, OnSetImageList)
    ON_MESSAGE(HDM_LAYOUT, OnLayout)
    ON_MESSAGE(WM_LBUTTONDBLCLK, OnDoubleClick)
END_MESSAGE_MAP()

CXHeaderCtrl::CXHeaderCtrl()
{
    m_textColor = ::GetSysColor(COLOR_BTNTEXT);
    ReadColors();
}

void CXHeaderCtrl::ReadColors()
{
    m_highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_shadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_face = ::GetSysColor(COLOR_BTNFACE);
    m_text = ::GetSysColor(COLOR_BTNTEXT);
}

int CXHeaderCtrl::SetSetting(int kind, int value)
{
    switch (kind) {
    case 1: m_spacing = value; break;
    case 2:
        // One value carries two 16-bit numbers: 0x00050003 gives low 3 and high 5.
        m_pairLow = (int)LOWORD((DWORD)value);
        m_pairHigh = (int)HIWORD((DWORD)value);
        break;
    case 3: m_wideLayout = value; break;
    case 4: m_lastSetting = value; break;
    default: return 0;
    }
    // Settings may be made before the window exists; they are stored and used at the first paint.
    if (m_hWnd)
        Invalidate();
    return 1;
}

void CXHeaderCtrl::OnSysColorChange()
{
    // The control handles the change first, then the cached colours are read again for the
    // repaint.
    Default();
    ReadColors();
    Invalidate();
}

LRESULT CXHeaderCtrl::OnSetImageList(WPARAM wParam, LPARAM lParam)
{
    HIMAGELIST list = (HIMAGELIST)lParam;
    // DrawItem uses this cached size. A null list resets it to 0, so no old size survives.
    m_imageWidth = m_imageHeight = 0;
    if (list)
        ImageList_GetIconSize(list, &m_imageWidth, &m_imageHeight);
    return DefWindowProc(HDM_SETIMAGELIST, wParam, lParam);
}

LRESULT CXHeaderCtrl::OnLayout(WPARAM wParam, LPARAM lParam)
{
    HDLAYOUT* layout = (HDLAYOUT*)lParam;
    // Widens the layout rectangle by a border on each side before the control computes its place:
    // with a border of 1, 0..200 becomes -1..201.
    if (m_wideLayout && layout && layout->prc) {
        int border = ::GetSystemMetrics(SM_CXBORDER);
        layout->prc->left -= border;
        layout->prc->right += border;
    }
    return DefWindowProc(HDM_LAYOUT, wParam, lParam);
}

LRESULT CXHeaderCtrl::OnDoubleClick(WPARAM wParam, LPARAM lParam)
{
    // A double click is a second click.
    return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

BOOL CXHeaderCtrl::OnEraseBkgnd(CDC* dc)
{
    (void)dc;
    // Claims the erase as done. PaintAll fills the background itself, and erasing here first would
    // cause flicker.
    return TRUE;
}

void CXHeaderCtrl::OnPaint()
{
    CPaintDC paint(this);
    RECT clip;
    paint.GetClipBox(&clip);
    if (!m_doubleBuffer) {
        PaintAll(&paint, clip);
        return;
    }
    RECT client;
    GetClientRect(&client);
    CDC memory;
    CBitmap bitmap;
    // If the buffer cannot be made, the header is painted straight to the window rather than left
    // blank.
    if (!memory.CreateCompatibleDC(&paint) ||
        !bitmap.CreateCompatibleBitmap(&paint, client.right - client.left, client.bottom - client.top)) {
        PaintAll(&paint, clip);
        return;
    }
    CBitmap* old = memory.SelectObject(&bitmap);
    // The bitmap is as large as the client area, so both DCs share coordinates and just the clip
    // area is painted and copied.
    PaintAll(&memory, clip);
    paint.BitBlt(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, &memory, clip.left, clip.top,
                 SRCCOPY);
    // Takes the bitmap out before it and the memory DC are destroyed.
    memory.SelectObject(old);
}

void CXHeaderCtrl::PaintAll(CDC* dc, const RECT& clip)
{
    dc->FillSolidRect(&clip, m_face);
    HFONT font = (HFONT)SendMessage(WM_GETFONT, 0, 0);
    HGDIOBJ oldFont = font ? dc->SelectObject((HGDIOBJ)font) : nullptr;
    dc->SetBkColor(m_face);
    dc->SetTextColor(m_textColor);
    int count = GetItemCount();
    int total = 0;
    for (int order = 0; order < count; ++order) {
        // Columns can be reordered, so the walk goes by position and looks up the item index for
        // each.
        int index = OrderToIndex(order);
        char text[81] = {0};
        HDITEM item{};
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        item.pszText = text;
        // Leaves the last of the 81 bytes as a terminating zero, so at most 80 characters are
        // read.
        item.cchTextMax = (int)sizeof text - 1;
        if (!GetItem(index, &item))
            continue;
        // Counted before the clip test, because the edge drawn at the end spans all items,
        // including those not repainted now.
        if (item.cxy > 0)
            total += item.cxy;
        RECT rect;
        if (!GetItemRect(index, &rect) || !Meets(rect, clip))
            continue;
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT draw{};
            draw.CtlType = ODT_HEADER;
            draw.CtlID = (UINT)GetDlgCtrlID();
            draw.itemID = (UINT)index;
            draw.itemAction = ODA_DRAWENTIRE;
            draw.hwndItem = m_hWnd;
            draw.hDC = dc->m_hDC;
            // An owner-drawn item gets its full rectangle, while the others are inset by the
            // spacing. The DC may be the memory buffer.
            draw.rcItem = rect;
            DrawItem(&draw);
        } else {
            RECT inner = rect;
            inner.left += m_spacing;
            inner.right -= m_spacing;
            DrawItem(dc, inner, item);
        }
        // A divider is a shadow line on the item's last column and a highlight on the next item's
        // first; the last item has none.
        if (m_dividers && order + 1 < count) {
            CPen shadow(PS_SOLID, 1, m_shadow), highlight(PS_SOLID, 1, m_highlight);
            CPen* old = dc->SelectObject(&shadow);
            dc->MoveTo(rect.right - 1, rect.top + 2);
            dc->LineTo(rect.right - 1, rect.bottom - 2);
            dc->SelectObject(&highlight);
            dc->MoveTo(rect.right, rect.top + 2);
            dc->LineTo(rect.right, rect.bottom - 2);
            dc->SelectObject(old);
        }
    }
    if (total > 0) {
        RECT client;
        GetClientRect(&client);
        dc->Draw3dRect(client.left, client.top, total, client.bottom - client.top, m_highlight, m_shadow);
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}

void CXHeaderCtrl::DrawItem(CDC* dc, const RECT& rect, const HDITEM& item)
{
    RECT textRect = rect;
    int width = rect.right - rect.left;
    int centre = (rect.top + rect.bottom) / 2;
    if (item.iImage > 0 && width > 0) { // 0 and the layer's -1: no image
        HIMAGELIST list = GetImageList();
        int used = 0;
        if (list) {
            // In a column narrower than the image, the clip below cuts the image off at the
            // column's width.
            int w = std::min(m_imageWidth, width);
            // Rounds the half height up: with a centre of 10, a height of 16 gives top 2, and 15
            // gives the same.
            int top = centre - (m_imageHeight + 1) / 2;
            // The background colour belongs to the list, not the DC, so the old one is put back
            // after drawing.
            COLORREF oldBk = ImageList_SetBkColor(list, dc->GetBkColor());
            int saved = dc->SaveDC();
            dc->IntersectClipRect(rect.left, rect.top, rect.left + w, rect.bottom);
            ImageList_Draw(list, item.iImage, dc->m_hDC, rect.left, top, ILD_NORMAL);
            // Removes the image's clip region, which would otherwise cut off the text.
            dc->RestoreDC(saved);
            ImageList_SetBkColor(list, oldBk);
            used = w;
        } else {
            // Without an image list, a positive image number means the built-in check box.
            DrawCheckBox(dc, rect.left, centre - (kBoxSize + 1) / 2, item.iImage);
            used = kBoxSize;
        }
        textRect.left += used + m_spacing;
    }
    if ((item.fmt & HDF_BITMAP) && item.hbm) {
        BITMAP info{};
        // The bitmap is drawn at the right edge if it fits beside the image; a wider one is left
        // out and the text keeps the room.
        if (::GetObject(item.hbm, sizeof info, &info) && info.bmWidth <= rect.right - textRect.left) {
            CDC memory;
            if (memory.CreateCompatibleDC(dc)) {
                HGDIOBJ old = memory.SelectObject((HGDIOBJ)item.hbm);
                int top = centre - info.bmHeight / 2;
                dc->BitBlt(rect.right - info.bmWidth, top, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
                memory.SelectObject(old);
            }
            textRect.right -= info.bmWidth + m_spacing;
        }
    }
    if ((item.fmt & HDF_STRING) && item.pszText && item.pszText[0] && textRect.right > textRect.left) {
        UINT align = DT_LEFT;
        // A format other than -1 overrides the alignment of every item; -1 follows the item's own
        // flags, with left as the fallback.
        if (m_textFormat != -1)
            align = (UINT)m_textFormat;
        else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
            align = DT_CENTER;
        else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT)
            align = DT_RIGHT;
        dc->SetTextColor(m_textColor);
        dc->SetBkMode(TRANSPARENT);
        dc->DrawText(item.pszText, -1, &textRect, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
}
