// Drawing helpers on a device context: coloured, XOR and frame rectangles,
// 3-D edges and coloured text. The width-and-height forms draw the rectangle
// (x, y, x + w - 1, y + h - 1).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Dc.h"

// Filled with a solid brush and outlined with a solid pen 2 pixels wide,
// both of the colour.
void DrawColorRect(CDC* dc, const RECT& rect, COLORREF color);
void DrawColorRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color);
// The same with the pen mix mode XOR: drawing it twice removes it.
void DrawXorRect(CDC* dc, const RECT& rect, COLORREF color);
void DrawXorRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color);
// The outline only, with a pen of the style, width and colour.
void DrawFrameRect(CDC* dc, const RECT& rect, COLORREF color, int penWidth, int penStyle);
void DrawFrameRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color, int penWidth, int penStyle);
// A black frame with a white one a pixel to the right and below. The
// rectangle forms take w = right - left and h = bottom - top.
void DrawEtchedFrame(CDC* dc, const RECT& rect);
void DrawEtchedFrame(CDC* dc, int x, int y, int w, int h);
// White top and left lines, black bottom and right lines.
void DrawRaisedEdges(CDC* dc, const RECT& rect);
void DrawRaisedEdges(CDC* dc, int x, int y, int w, int h);
// A white box with the black bottom and right lines.
void DrawRaisedBox(CDC* dc, const RECT& rect);
void DrawRaisedBox(CDC* dc, int x, int y, int w, int h);

struct TextCell {
    int x;
    int y;
    CString text;
    COLORREF textColor;
    COLORREF bkColor;
};

// The cell's text in its colours; the DC's colours are restored.
void DrawTextCell(CDC* dc, TextCell cell);
void TextOutWithBkColor(CDC* dc, int x, int y, const char* text, COLORREF bkColor);
void TextOutString(CDC* dc, int x, int y, const char* text);

// The cell-grid forms of the FAT maps.
// A white box with one-pixel black lines along its bottom and right edges.
void DrawCellFrame(CDC* dc, int x, int y, int w, int h);
// A one-pixel black outline, then a white one a pixel right and down.
void DrawEtchedOutline(CDC* dc, int x, int y, int w, int h);
// The text in the two colours; the DC's colours are restored.
void DrawTextColored(CDC* dc, int x, int y, const CString& text, COLORREF textColor, COLORREF bkColor);
// The text on the background colour; the DC's background is restored.
void DrawTextOnBackground(CDC* dc, int x, int y, const CString& text, COLORREF bkColor);
// DrawColorRectXYWH in the XOR mix mode (drawing it twice removes it).
void InvertRectXYWH(CDC* dc, int x, int y, int w, int h, COLORREF color);
