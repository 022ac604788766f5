/*
 * Draws rectangles, frames, 3-D edges and text on the caller's device context. The pen forms end
 * in Outline, with the width-and-height forms turned into corners by FromXYWH on the way. The grid
 * forms fill with stock brushes instead and fall back to the pen forms when the mix mode or a tiny
 * size calls for it. Pens, brushes, mix mode and colours are put back before a helper returns, so
 * calls can follow in any order.
 */
#include "ui/DrawFunctions.h"

#include "platform/afx/ui/GdiObject.h"

#include <cstring>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// A null brush selects NULL_BRUSH, which leaves the inside untouched. The old objects go back
// before returning because pen and brush are locals of the callers, and a GDI object must not be
// deleted while it is selected.
void Outline(CDC* dc, const RECT& rect, CPen& pen, CBrush* brush)
{
    CPen* oldPen = dc->SelectObject(&pen);
    HGDIOBJ oldBrush = brush ? dc->SelectObject((HGDIOBJ)brush->GetSafeHandle())
                             : dc->SelectObject(::GetStockObject(NULL_BRUSH));
    dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    dc->SelectObject((HGDIOBJ)oldBrush);
    dc->SelectObject(oldPen);
}

// Width 1 gives right == left, an empty rectangle; lines one pixel thick rely on the 2-pixel pen
// painting even then.
RECT FromXYWH(int x, int y, int w, int h)
{
    return RECT{x, y, x + w - 1, y + h - 1};
}

} // namespace

void DrawColorRect(CDC* dc, const RECT& rect, COLORREF color)
{
    CBrush brush(color);
    CPen pen(PS_SOLID, 2, color);
    Outline(dc, rect, pen, &brush);
}

void DrawColorRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color)
{
    DrawColorRect(dc, FromXYWH(x, y, w, h), color);
}

// XOR with the same colour twice gives the first value back, so a second identical call erases the
// rectangle. The old mix mode is restored, or the caller's later drawing would be mixed too.
void DrawXorRect(CDC* dc, const RECT& rect, COLORREF color)
{
    const int oldMode = dc->SetROP2(R2_XORPEN);
    DrawColorRect(dc, rect, color);
    dc->SetROP2(oldMode);
}

void DrawXorRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color)
{
    DrawXorRect(dc, FromXYWH(x, y, w, h), color);
}

void DrawFrameRect(CDC* dc, const RECT& rect, COLORREF color, int penWidth, int penStyle)
{
    CPen pen(penStyle, penWidth, color);
    Outline(dc, rect, pen, nullptr);
}

void DrawFrameRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color, int penWidth, int penStyle)
{
    DrawFrameRect(dc, FromXYWH(x, y, w, h), color, penWidth, penStyle);
}

// The width is right - left, and FromXYWH then takes one off: RECT{4, 4, 24, 16} becomes 20 x 12
// with corners (4, 4) and (23, 15).
void DrawEtchedFrame(CDC* dc, const RECT& rect)
{
    DrawEtchedFrame(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void DrawEtchedFrame(CDC* dc, int x, int y, int w, int h)
{
    // Black goes first, so the white frame wins where the two cross.
    DrawFrameRectXYWH(dc, x, y, w, h, kBlack, 1, PS_SOLID);
    DrawFrameRectXYWH(dc, x + 1, y + 1, w, h, kWhite, 1, PS_SOLID);
}

void DrawRaisedEdges(CDC* dc, const RECT& rect)
{
    DrawRaisedEdges(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Black is drawn last and therefore owns the top right and bottom left corners, which both colours
// touch. For (2, 2, 20, 14) the white lines lie on row 1 and column 1, the black ones on row 14
// and column 20.
void DrawRaisedEdges(CDC* dc, int x, int y, int w, int h)
{
    DrawColorRectXYWH(dc, x, y, w, 1, kWhite);
    DrawColorRectXYWH(dc, x, y, 1, h, kWhite);
    DrawColorRectXYWH(dc, x, y + h - 1, w, 1, kBlack);
    DrawColorRectXYWH(dc, x + w - 1, y, 1, h, kBlack);
}

void DrawRaisedBox(CDC* dc, const RECT& rect)
{
    DrawRaisedBox(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Unlike DrawRaisedEdges this fills the inside, so it has to be drawn before the content of the
// box.
void DrawRaisedBox(CDC* dc, int x, int y, int w, int h)
{
    DrawColorRectXYWH(dc, x, y, w, h, kWhite);
    DrawColorRectXYWH(dc, x, y + h - 1, w, 1, kBlack);
    DrawColorRectXYWH(dc, x + w - 1, y, 1, h, kBlack);
}

// The background colour shows behind the glyphs only when the DC's background mode is OPAQUE; the
// mode is left to the caller.
void DrawTextCell(CDC* dc, TextCell cell)
{
    const COLORREF oldBk = dc->SetBkColor(cell.bkColor);
    const COLORREF oldText = dc->SetTextColor(cell.textColor);
    dc->TextOut(cell.x, cell.y, cell.text);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
}

void TextOutWithBkColor(CDC* dc, int x, int y, const char* text, COLORREF bkColor)
{
    const COLORREF oldBk = dc->SetBkColor(bkColor);
    TextOutString(dc, x, y, text);
    dc->SetBkColor(oldBk);
}

// A null text draws nothing.
void TextOutString(CDC* dc, int x, int y, const char* text)
{
    if (text)
        dc->TextOut(x, y, text, int(std::strlen(text)));
}

// The grid forms paint the same pixels as DrawRaisedBox and DrawEtchedFrame
// with stock brushes (no pen or brush made per call): a colour rectangle
// (x, y, w, h) covers x - 1 .. x + w - 2 and y - 1 .. y + h - 2; a 1-pixel
// frame the edges of x .. x + w - 2 and y .. y + h - 2. A mix mode other
// than copy takes the pen forms.
static void FillStock(CDC* dc, int left, int top, int right, int bottom, int stock)
{
    // An empty or reversed rectangle is skipped; right and bottom are exclusive, as in FillRect.
    if (right <= left || bottom <= top)
        return;
    RECT r{left, top, right, bottom};
    ::FillRect(dc->GetSafeHdc(), &r, (HBRUSH)::GetStockObject(stock));
}

// The last painted column is x + w - 2 and the last row y + h - 2: for (4, 4, 20, 12) columns 4 to
// 22 and rows 4 to 14.
static void FrameStock(CDC* dc, int x, int y, int w, int h, int stock)
{
    const int right = x + w - 1;
    const int bottom = y + h - 1;
    FillStock(dc, x, y, right, y + 1, stock);
    FillStock(dc, x, bottom - 1, right, bottom, stock);
    FillStock(dc, x, y, x + 1, bottom, stock);
    FillStock(dc, right - 1, y, right, bottom, stock);
}

void DrawCellFrame(CDC* dc, int x, int y, int w, int h)
{
    // FillRect does not follow the DC's mix mode, so XOR drawing has to use pens. With w = 0 the
    // right line would begin at x - 2, outside the box.
    if (dc->GetROP2() != R2_COPYPEN || w < 1 || h < 1) {
        DrawRaisedBox(dc, x, y, w, h);
        return;
    }
    // For (4, 4, 20, 12) white fills columns 3 to 22 and rows 3 to 14, then black covers row 14
    // and column 22. The order matters, since the lines lie inside the white area.
    FillStock(dc, x - 1, y - 1, x + w - 1, y + h - 1, WHITE_BRUSH);
    FillStock(dc, x - 1, y + h - 2, x + w - 1, y + h - 1, BLACK_BRUSH);
    FillStock(dc, x + w - 2, y - 1, x + w - 1, y + h - 1, BLACK_BRUSH);
}

void DrawEtchedOutline(CDC* dc, int x, int y, int w, int h)
{
    // With w = 1 FrameStock's right edge would land on x - 1, outside the frame, so sizes below 2
    // are left to the pens.
    if (dc->GetROP2() != R2_COPYPEN || w < 2 || h < 2) {
        DrawEtchedFrame(dc, x, y, w, h);
        return;
    }
    FrameStock(dc, x, y, w, h, BLACK_BRUSH);
    FrameStock(dc, x + 1, y + 1, w, h, WHITE_BRUSH);
}

void DrawTextColored(CDC* dc, int x, int y, const CString& text, COLORREF textColor, COLORREF bkColor)
{
    DrawTextCell(dc, TextCell{x, y, text, textColor, bkColor});
}

void DrawTextOnBackground(CDC* dc, int x, int y, const CString& text, COLORREF bkColor)
{
    TextOutWithBkColor(dc, x, y, text.GetString(), bkColor);
}

void InvertRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color)
{
    DrawXorRectXYWH(dc, x, y, w, h, color);
}
