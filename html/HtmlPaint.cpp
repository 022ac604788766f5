// Painting of a laid-out page with plain GDI calls, the link under the
// mouse, the dragged selection and its copy to the clipboard.
#include "html/HtmlDocument.h"

#include "html/HtmlImage.h"
#include "html/HtmlRendererBase.h"

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/WinUser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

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

// A horizontal or vertical line from (x0, y0) up to, not including, (x1, y1),
// cut to the painted area (a pixel to spare on each side).
void ClippedLine(HDC dc, const RECT& area, int x0, int y0, int x1, int y1)
{
    if (y0 == y1) {
        if (y0 < area.top - 1 || y0 > area.bottom)
            return;
        x0 = std::max(x0, (int)area.left - 1);
        x1 = std::min(x1, (int)area.right + 1);
        if (x0 < x1)
            Line(dc, x0, y0, x1, y1);
    } else {
        if (x0 < area.left - 1 || x0 > area.right)
            return;
        y0 = std::max(y0, (int)area.top - 1);
        y1 = std::min(y1, (int)area.bottom + 1);
        if (y0 < y1)
            Line(dc, x0, y0, x1, y1);
    }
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

        if (e->BackImage() >= 0) {
            CHtmlImage* image = m_imageCache.GetImage(e->BackImage());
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
            // Line n of the frame lies n pixels inside the element; only
            // lines that can cross the painted area are drawn, so the work
            // is bounded by that area, not by the border width.
            const long long inner = std::min<long long>(lines, std::min((long long)fr - fl + 1, (long long)fb - ft + 1) / 2);
            std::vector<std::pair<long long, long long>> spans;
            auto visible = [&](long long lo, long long hi) {
                lo = std::max(lo, 0LL);
                hi = std::min(hi, inner - 1);
                if (lo <= hi)
                    spans.emplace_back(lo, hi);
            };
            if (sides & HTML_FRAME_LEFT)
                visible((long long)rect->left - fl, (long long)rect->right - fl);
            if (sides & HTML_FRAME_TOP)
                visible((long long)rect->top - ft, (long long)rect->bottom - ft);
            if (sides & HTML_FRAME_RIGHT)
                visible((long long)fr - 1 - rect->right, (long long)fr - 1 - rect->left);
            if (sides & HTML_FRAME_BOTTOM)
                visible((long long)fb - 1 - rect->bottom, (long long)fb - 1 - rect->top);
            // Every strike line lies on the middle line of the first.
            if (sides & HTML_FRAME_STRIKE)
                visible(0, 0);
            std::sort(spans.begin(), spans.end());
            HPEN firstPen = CreatePen(PS_SOLID, 1, first);
            HPEN secondPen = second != first ? CreatePen(PS_SOLID, 1, second) : firstPen;
            HGDIOBJ old = SelectObject(dc, firstPen);
            long long next = 0;
            for (const auto& [lo, hi] : spans) {
                for (long long n = std::max(lo, next); n <= hi; ++n) {
                    const int il = (int)(fl + n), it = (int)(ft + n), ir = (int)(fr - n), ib = (int)(fb - n);
                    ++m_frameLinesPainted;
                    SelectObject(dc, firstPen);
                    if (sides & HTML_FRAME_LEFT)
                        ClippedLine(dc, *rect, il, it, il, ib - 1);
                    if (sides & HTML_FRAME_TOP)
                        ClippedLine(dc, *rect, il, it, ir, it);
                    SelectObject(dc, secondPen);
                    if (sides & HTML_FRAME_RIGHT)
                        ClippedLine(dc, *rect, ir - 1, it, ir - 1, ib);
                    if (sides & HTML_FRAME_BOTTOM)
                        ClippedLine(dc, *rect, il, ib - 1, ir, ib - 1);
                    if (sides & HTML_FRAME_STRIKE) {
                        const int sy = ib - (ib - it) / 2 - 1;
                        ClippedLine(dc, *rect, il, sy, ir, sy);
                    }
                }
                next = std::max(next, hi + 1);
            }
            SelectObject(dc, old);
            if (secondPen != firstPen)
                DeleteObject(secondPen);
            DeleteObject(firstPen);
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
