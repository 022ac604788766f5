// Painting of a laid-out page with plain GDI calls, the link under the
// mouse, the dragged selection and its copy to the clipboard.
#include "html/HtmlDocument.h"

#include "html/HtmlImage.h"
#include "html/HtmlRendererBase.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <climits>
#include <cstring>

#include <strings.h>

namespace {

constexpr COLORREF kNavy = 0x800000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGray = 0x808080;

long long Sub(long long a, long long b)
{
    return a - b;
}

int ToInt(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color)
{
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

} // namespace

void CHtmlDocument::Paint(HDC dc, const RECT* rect, int scrollX, int scrollY)
{
    if (!dc || !rect)
        return;
    if (m_pageBackColor != -1)
        Fill(dc, rect->left, rect->top, rect->right, rect->bottom, (COLORREF)m_pageBackColor);
    CHtmlImage* image = m_pageBackImage >= 0 ? m_imageCache.GetImage(m_pageBackImage) : nullptr;
    if (image && image->Decode(0) && image->IsBackground() && image->GetState() == 0) {
        const long long w = image->GetWidth(), h = image->GetHeight();
        if (w > 0 && h > 0) {
            long long x0 = (long long)rect->left - scrollX, y0 = (long long)rect->top - scrollY;
            // The first tiles whose right or bottom edge reaches 0.
            if (x0 + w < 0)
                x0 += ((-x0 - w) / w) * w;
            while (x0 + w < 0)
                x0 += w;
            if (y0 + h < 0)
                y0 += ((-y0 - h) / h) * h;
            while (y0 + h < 0)
                y0 += h;
            for (long long ty = y0; ty < rect->bottom; ty += h)
                for (long long tx = x0; tx < rect->right; tx += w)
                    image->Draw(dc, (int)tx, (int)ty, (int)w, (int)h);
        }
    }
    PaintElements(dc, rect, m_elements, m_elementCount, scrollX, scrollY);
}

void CHtmlDocument::PaintElements(HDC dc, const RECT* rect, CHtmlElement* const* list, int count, int scrollX,
                                  int scrollY)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (int i = 0; i < count; ++i) {
        CHtmlElement* e = list[i];
        if (e->m_controlId != -1)
            continue;
        const long long left = Sub(e->m_x, scrollX), top = Sub(e->m_y, scrollY);
        const long long right = left + e->m_width, bottom = top + e->m_height;
        if (right < rect->left || left > rect->right || bottom < rect->top || top > rect->bottom)
            continue;
        const int l = ToInt(left), t = ToInt(top), r = ToInt(right), b = ToInt(bottom);

        if (e->m_selected)
            Fill(dc, l, t, r, b, kNavy);
        else if (e->m_backColor != -1)
            Fill(dc, l, t, r, b, (COLORREF)e->m_backColor);

        if (e->m_backImage >= 0) {
            CHtmlImage* image = m_imageCache.GetImage(e->m_backImage);
            if (image && image->GetState() == 0 && image->Decode(0) && image->GetWidth() > 0 &&
                image->GetHeight() > 0) {
                const long long w = image->GetWidth(), h = image->GetHeight();
                // Tiles cut at the element's edges; only those in the painted area.
                long long firstY = top, firstX = left;
                if (firstY + h < rect->top)
                    firstY += ((rect->top - firstY) / h) * h;
                if (firstX + w < rect->left)
                    firstX += ((rect->left - firstX) / w) * w;
                for (long long ty = firstY; ty < bottom && ty <= rect->bottom; ty += h)
                    for (long long tx = firstX; tx < right && tx <= rect->right; tx += w) {
                        const long long cw = tx + w > right ? right - tx : w;
                        const long long ch = ty + h > bottom ? bottom - ty : h;
                        const int saved = SaveDC(dc);
                        IntersectClipRect(dc, (int)tx, (int)ty, (int)(tx + cw), (int)(ty + ch));
                        image->Draw(dc, (int)tx, (int)ty, (int)w, (int)h);
                        RestoreDC(dc, saved);
                    }
            }
        }

        const bool hovered = e->m_link >= 0 && e->m_link == m_hoveredLink;
        const int lines = e->m_frameLines;
        if (e->m_kind == HTML_ELEMENT_TEXT && e->m_width != 0 && e->m_text) {
            // Bullets are measured in the symbol set; they are drawn in it too.
            HFONT font = CreateFont(e->m_fontHeight, 0, 0, 0, e->m_bold ? 700 : 400, e->m_italic ? 1 : 0,
                                    e->m_frameSides == HTML_FRAME_BOTTOM ? 1 : 0,
                                    (e->m_frameSides & HTML_FRAME_STRIKE) ? 1 : 0,
                                    strcasecmp(e->m_faceName, "Wingdings") == 0 ? SYMBOL_CHARSET : SHIFTJIS_CHARSET,
                                    0, 0, 0, 0,
                                    e->m_faceName);
            HGDIOBJ old = SelectObject(dc, font);
            SetTextColor(dc, e->m_selected ? kWhite : hovered ? kRed : (COLORREF)e->m_textColor);
            const int tx = l + ((e->m_frameSides & HTML_FRAME_LEFT) ? lines : 0);
            const int ty = t + ((e->m_frameSides & HTML_FRAME_TOP) ? 2 * lines : 0);
            TextOut(dc, tx, ty, e->m_text, (int)strlen(e->m_text));
            SelectObject(dc, old);
            DeleteObject(font);
        } else if (e->m_kind == HTML_ELEMENT_IMAGE && e->m_image >= 0) {
            if (CHtmlImage* image = m_imageCache.GetImage(e->m_image))
                image->DrawStretched(dc, l, t, e->m_width, e->m_height);
        } else if (e->m_kind == HTML_ELEMENT_BOX) {
            PaintElements(dc, rect, e->m_children, e->m_childCount, scrollX, scrollY);
        }

        const int sides = e->m_frameSides;
        if (sides != 0 &&
            !(e->m_kind == HTML_ELEMENT_TEXT && (sides == HTML_FRAME_BOTTOM || sides == HTML_FRAME_STRIKE))) {
            int fl = l, ft = t, fr = r, fb = b;
            const int color = e->m_frameColor;
            const COLORREF first = color == HTML_FRAME_SUNKEN  ? kGray
                                   : color == HTML_FRAME_RAISED ? kWhite
                                   : hovered                    ? kRed
                                                                : (COLORREF)color;
            const COLORREF second = color == HTML_FRAME_SUNKEN ? kWhite : color == HTML_FRAME_RAISED ? kGray : first;
            for (int n = 0; n < lines && fl < fr && ft < fb; ++n) {
                HPEN pen = CreatePen(PS_SOLID, 1, first);
                HGDIOBJ old = SelectObject(dc, pen);
                if (sides & HTML_FRAME_LEFT)
                    Line(dc, fl, ft, fl, fb - 1);
                if (sides & HTML_FRAME_TOP)
                    Line(dc, fl, ft, fr, ft);
                if (second != first) {
                    SelectObject(dc, old);
                    DeleteObject(pen);
                    pen = CreatePen(PS_SOLID, 1, second);
                    old = SelectObject(dc, pen);
                }
                if (sides & HTML_FRAME_RIGHT)
                    Line(dc, fr - 1, ft, fr - 1, fb);
                if (sides & HTML_FRAME_BOTTOM)
                    Line(dc, fl, fb - 1, fr, fb - 1);
                if (sides & HTML_FRAME_STRIKE) {
                    const int sy = fb - (fb - ft) / 2 - 1;
                    Line(dc, fl, sy, fr, sy);
                }
                SelectObject(dc, old);
                DeleteObject(pen);
                ++fl;
                ++ft;
                --fr;
                --fb;
            }
        }
    }
}

int CHtmlDocument::HitTestLink(CHtmlElement* const* list, int count, int x, int y, int click)
{
    // The element hit, searched depth first.
    struct Finder {
        static CHtmlElement* Find(CHtmlElement* const* list, int count, int x, int y)
        {
            for (int i = 0; i < count; ++i) {
                CHtmlElement* e = list[i];
                if (e->m_kind == HTML_ELEMENT_BOX && e->m_childCount)
                    if (CHtmlElement* hit = Find(e->m_children, e->m_childCount, x, y))
                        return hit;
                if (e->m_link >= 0 && x >= e->m_x && y >= e->m_y && (long long)x < (long long)e->m_x + e->m_width &&
                    (long long)y < (long long)e->m_y + e->m_height)
                    return e;
            }
            return nullptr;
        }
    };
    CHtmlElement* hit = Finder::Find(list, count, x, y);
    if (!hit) {
        m_hoveredLink = -1;
        return 0;
    }
    m_hoveredLink = hit->m_link;
    const char* target = m_links.GetCell(0, hit->m_link);
    if (m_host) {
        if (click)
            m_host->Navigate(target ? target : "");
        else
            m_host->ShowLinkStatus(1, target ? target : "");
    }
    return 1;
}

void CHtmlDocument::TrackLink(int x, int y)
{
    if (!m_host)
        return;
    if (!HitTestLink(m_elements, m_elementCount, x, y, 0))
        m_host->ShowLinkStatus(0, "");
}

void CHtmlDocument::ClickLink(int x, int y)
{
    if (m_host)
        HitTestLink(m_elements, m_elementCount, x, y, 1);
}

void CHtmlDocument::MarkRect(const RECT* rect)
{
    if (rect)
        MarkElements(rect, m_elements, m_elementCount);
}

void CHtmlDocument::MarkElements(const RECT* rect, CHtmlElement* const* list, int count)
{
    const RECT& r = *rect;
    for (int i = 0; i < count; ++i) {
        CHtmlElement* e = list[i];
        const bool frame = e->m_kind == HTML_ELEMENT_BREAK && i + 1 < count && list[i + 1]->m_kind == HTML_ELEMENT_BOX;
        if (e->m_kind == HTML_ELEMENT_TEXT || (e->m_kind == HTML_ELEMENT_BREAK && !frame)) {
            const long long ex = e->m_x, ey = e->m_y, bottom = ey + e->m_height, right = ex + e->m_width;
            const bool selected = (r.top < ey && ey <= r.bottom && ex < r.right) ||
                                  (r.top < bottom && bottom <= r.bottom && r.left < ex) ||
                                  (r.right >= ex && right >= r.left && r.bottom >= ey && bottom >= r.top);
            e->m_selected = selected ? 1 : 0;
        }
        if (e->m_childCount)
            MarkElements(rect, e->m_children, e->m_childCount);
    }
}

void CHtmlDocument::CollectSelectedText(CHtmlElement* const* list, int count, std::string& text)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (e->m_selected && e->m_kind == HTML_ELEMENT_TEXT && e->m_text)
            text += e->m_text;
        else if (e->m_selected && e->m_kind == HTML_ELEMENT_BREAK)
            text += "\r\n";
        if (e->m_childCount) {
            const size_t before = text.size();
            CollectSelectedText(e->m_children, e->m_childCount, text);
            if (text.size() != before)
                text += ' ';
        }
    }
}

void CHtmlDocument::CopySelection()
{
    std::string text;
    CollectSelectedText(m_elements, m_elementCount, text);
    if (text.empty())
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (!block)
        return;
    char* bytes = static_cast<char*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return;
    }
    memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

namespace {
void InvalidateWhere(CHtmlRendererBase* host, CHtmlElement* const* list, int count, bool (*match)(const CHtmlElement*, int),
                     int value)
{
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (match(e, value)) {
            RECT r{e->m_x, e->m_y, ToInt((long long)e->m_x + e->m_width), ToInt((long long)e->m_y + e->m_height)};
            host->InvalidateDocRect(&r);
        } else if (e->m_kind == HTML_ELEMENT_BOX) {
            InvalidateWhere(host, e->m_children, e->m_childCount, match, value);
        }
    }
}
} // namespace

void CHtmlDocument::RepaintImage(int image)
{
    if (!m_host)
        return;
    InvalidateWhere(m_host, m_elements, m_elementCount,
                    [](const CHtmlElement* e, int v) { return e->m_kind == HTML_ELEMENT_IMAGE && e->m_image == v; },
                    image);
}

void CHtmlDocument::RepaintLink(const char* target)
{
    if (!m_host || !target || m_links.GetRowCount() == 0)
        return;
    const CHtmlStringList* row = m_links.GetRow(0);
    int link = -1;
    for (int i = 0; i < row->GetCount(); ++i) {
        const char* cell = m_links.GetCell(0, i);
        if (cell && strcmp(cell, target) == 0) {
            link = i;
            break;
        }
    }
    if (link < 0)
        return;
    InvalidateWhere(m_host, m_elements, m_elementCount,
                    [](const CHtmlElement* e, int v) { return e->m_link == v; }, link);
}
