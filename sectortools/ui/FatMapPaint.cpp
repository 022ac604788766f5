// The map's painting: the whole map cell by cell, and the kept buffer's
// paint that draws the cell frames once per layout and then only the rows
// whose look changed, to the same pixels.
//
// A cell at (x, y) owns the pixels x - 1 .. x + w - 2 and y - 1 .. y + h - 2:
// its frame fills them whole, and nothing of its neighbours' frames falls
// there. What a cell shows beyond its frame stays inside them, but for a
// text wider than the cell, which reaches into its neighbours: over the
// left one's pixels, painted already, and under the right one's frame.
#include "sectortools/ui/FatMapCtrl.h"

#include "ui/DrawFunctions.h"

#include <algorithm>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kYellow = RGB(255, 255, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlack = RGB(0, 0, 0);

} // namespace

// PaintThrough runs PaintChanges on a memory DC; when it returns false the map is drawn straight
// to the window. The remembered rows are dropped then, and the empty list makes the next
// PaintChanges start from bare frames.
void CFatMapCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_buffer.PaintThrough(dc, client, [this](CDC& memory, bool kept) { PaintChanges(memory, kept); }))
        return;
    m_paintedRows.clear();
    PaintMap(dc);
}

// Reads the m_paint values, so TakePaintState must have run for this paint. A cell past
// m_paintLast has an empty text but still gets a color and can be the current or an inverted one.
FatMapCellLook CFatMapCtrl::CellLook(ULONGLONG i)
{
    FatMapCellLook look;
    if (i <= m_paintLast)
        look.text = GetCellText(i);
    look.current = i == m_cursor;
    look.color = i >= m_paintUsed || IsMarked(i) ? kRed : kBlack;
    look.inverted = m_paintLo != FAT_MAP_NONE && m_paintLo <= i && i <= m_paintHi;
    return look;
}

// The look is plain data, compared later with the row drawn before. With 16 columns, m_topRow 2
// and row 3 the first cell is (2 + 3) * 16 = 80 and the row covers 80 to 95. A negative m_cols
// counts as 0, which keeps the unsigned casts from giving a huge count.
FatMapRowLook CFatMapCtrl::RowLook(int row)
{
    FatMapRowLook look;
    look.painted = true;
    const ULONGLONG cols = (ULONGLONG)std::max(m_cols, 0);
    const ULONGLONG first = (m_topRow + (ULONGLONG)row) * cols;
    look.label = FormatPadded(first);
    look.cells.reserve((size_t)cols);
    for (ULONGLONG c = 0; c < cols; ++c)
        look.cells.push_back(CellLook(first + c));
    return look;
}

void CFatMapCtrl::DrawCellContent(CDC& dc, int x, int y, const FatMapCellLook& look, const int* clipRight,
                                  bool onWhiteMiddle)
{
    COLORREF background = kWhite;
    if (look.current) {
        background = kYellow;
        DrawColorRectXYWH(&dc, x + 2, y + 2, m_cellWidth - 4, m_cellHeight - 4, kYellow);
    }
    // A text inside a middle just filled white needs no white box of its own.
    const int oldMode = onWhiteMiddle && !look.current ? dc.SetBkMode(TRANSPARENT) : 0;
    if (!look.text.IsEmpty()) {
        const int left = x + ((m_digits - look.text.GetLength()) * m_charWidth) / 2 + 2;
        if (clipRight && left + dc.GetTextExtent(look.text).cx > *clipRight) {
            const int saved = dc.SaveDC();
            dc.IntersectClipRect(m_clientLeft, m_clientTop, *clipRight, m_clientTop + m_clientHeight);
            DrawTextColored(&dc, left, y + 2, look.text, look.color, background);
            dc.RestoreDC(saved);
        } else {
            DrawTextColored(&dc, left, y + 2, look.text, look.color, background);
        }
    }
    if (oldMode)
        dc.SetBkMode(oldMode);
    if (look.inverted)
        InvertRectXYWH(&dc, x, y, m_cellWidth, m_cellHeight, kWhite);
}

void CFatMapCtrl::FinishPaint()
{
    m_prevSelLo = m_paintLo;
    m_prevSelHi = m_paintHi;
    UpdateScrollBar();
    m_prevCols = m_cols;
    m_prevRows = m_rows;
}

// Takes one snapshot for the whole paint. The selection ends may come in either order, so a drag
// from 40 back to 12 gives 12 to 40; with one end missing there is no selection.
void CFatMapCtrl::TakePaintState()
{
    const bool selection = m_selStart != FAT_MAP_NONE && m_selEnd != FAT_MAP_NONE;
    m_paintLo = selection ? std::min(m_selStart, m_selEnd) : FAT_MAP_NONE;
    m_paintHi = selection ? std::max(m_selStart, m_selEnd) : FAT_MAP_NONE;
    m_paintLast = GetLastCluster();
    m_paintUsed = GetUsedCount();
}

void CFatMapCtrl::PaintMap(CDC& dc)
{
    Layout(dc);
    RefreshMarkIndex();
    TakePaintState();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(m_clientLeft, m_clientTop, m_clientWidth, m_clientHeight, face);
    int y = m_clientTop + 8;
    for (int r = 0; r < m_rows; ++r, y += m_cellHeight) {
        const FatMapRowLook row = RowLook(r);
        DrawTextOnBackground(&dc, m_clientLeft + 8, y + 2, row.label, face);
        int x = m_clientLeft + 8 + m_digits * m_charWidth + 8;
        for (const FatMapCellLook& cell : row.cells) {
            DrawCellFrame(&dc, x, y, m_cellWidth, m_cellHeight);
            DrawEtchedOutline(&dc, x - 1, y - 1, m_cellWidth + 1, m_cellHeight + 1);
            DrawCellContent(dc, x, y, cell, nullptr);
            x += m_cellWidth;
        }
    }
    FinishPaint();
}

void CFatMapCtrl::PaintChanges(CDC& dc, bool kept)
{
    Layout(dc);
    RefreshMarkIndex();
    TakePaintState();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    CFont* font = dc.GetCurrentFont();
    const FatMapFrameLayout layout{m_clientLeft, m_clientTop,  m_clientWidth, m_clientHeight, m_cols,
                                   m_rows,       m_cellWidth,  m_cellHeight,  m_digits,       m_charWidth,
                                   face,         font ? font->GetSafeHandle() : nullptr};
    CDC frames;
    if (!frames.CreateCompatibleDC(&dc)) {
        m_paintedRows.clear();
        PaintMap(dc);
        return;
    }
    const int cellsX = m_clientLeft + 8 + m_digits * m_charWidth + 8;
    if (!m_frames.GetSafeHandle() || !(m_framesLayout == layout)) {
        m_frames.DeleteObject();
        m_paintedRows.clear();
        if (!m_frames.CreateCompatibleBitmap(&dc, std::max(m_clientLeft + m_clientWidth, 1),
                                             std::max(m_clientTop + m_clientHeight, 1))) {
            PaintMap(dc);
            return;
        }
        m_framesLayout = layout;
        CBitmap* old = frames.SelectObject(&m_frames);
        frames.FillSolidRect(m_clientLeft, m_clientTop, m_clientWidth, m_clientHeight, face);
        for (int r = 0, y = m_clientTop + 8; r < m_rows; ++r, y += m_cellHeight)
            for (int c = 0, x = cellsX; c < m_cols; ++c, x += m_cellWidth) {
                DrawCellFrame(&frames, x, y, m_cellWidth, m_cellHeight);
                DrawEtchedOutline(&frames, x - 1, y - 1, m_cellWidth + 1, m_cellHeight + 1);
            }
        frames.SelectObject(old);
    }
    CBitmap* old = frames.SelectObject(&m_frames);
    if (!kept || m_paintedRows.size() != (size_t)std::max(m_rows, 0)) {
        dc.BitBlt(m_clientLeft, m_clientTop, m_clientWidth, m_clientHeight, &frames, m_clientLeft, m_clientTop,
                  SRCCOPY);
        m_paintedRows.assign((size_t)std::max(m_rows, 0), FatMapRowLook());
    }
    // A label or text reaching into the first cell, or into the next one,
    // is cut where that cell's frame covered it.
    const int labelRight = cellsX - 1;
    auto drawLabel = [&](const CString& label, int y) {
        if (m_clientLeft + 8 + dc.GetTextExtent(label).cx > labelRight) {
            const int saved = dc.SaveDC();
            dc.IntersectClipRect(m_clientLeft, m_clientTop, labelRight, m_clientTop + m_clientHeight);
            DrawTextOnBackground(&dc, m_clientLeft + 8, y + 2, label, face);
            dc.RestoreDC(saved);
        } else {
            DrawTextOnBackground(&dc, m_clientLeft + 8, y + 2, label, face);
        }
    };
    int y = m_clientTop + 8;
    for (int r = 0; r < m_rows; ++r, y += m_cellHeight) {
        FatMapRowLook row = RowLook(r);
        FatMapRowLook& painted = m_paintedRows[(size_t)r];
        if (row == painted)
            continue;
        // A row without inverted cells whose texts stay inside their cells'
        // white middles changes cell by cell.
        row.plain = true;
        for (size_t c = 0; c < row.cells.size() && row.plain; ++c) {
            const FatMapCellLook& cell = row.cells[c];
            const int x = cellsX + (int)c * m_cellWidth;
            const int left = x + ((m_digits - cell.text.GetLength()) * m_charWidth) / 2 + 2;
            row.plain = !cell.inverted &&
                        (cell.text.IsEmpty() || (left >= x + 1 && left + dc.GetTextExtent(cell.text).cx <= x + m_cellWidth - 2));
        }
        if (painted.painted && painted.plain && row.plain) {
            if (!(row.label == painted.label)) {
                dc.BitBlt(m_clientLeft, y - 1, labelRight - m_clientLeft, m_cellHeight, &frames, m_clientLeft, y - 1,
                          SRCCOPY);
                drawLabel(row.label, y);
            }
            // The cells do not reach each other: every middle is emptied
            // first, then filled (the drawing layer keeps its painter).
            for (size_t c = 0; c < row.cells.size(); ++c)
                if (!(row.cells[c] == painted.cells[c]))
                    dc.FillSolidRect(cellsX + (int)c * m_cellWidth + 1, y + 1, m_cellWidth - 3, m_cellHeight - 3, kWhite);
            for (size_t c = 0; c < row.cells.size(); ++c)
                if (!(row.cells[c] == painted.cells[c]))
                    DrawCellContent(dc, cellsX + (int)c * m_cellWidth, y, row.cells[c], nullptr, true);
            painted = std::move(row);
            continue;
        }
        if (painted.painted)
            dc.BitBlt(m_clientLeft, y - 1, m_clientWidth, m_cellHeight, &frames, m_clientLeft, y - 1, SRCCOPY);
        drawLabel(row.label, y);
        int x = cellsX;
        for (size_t c = 0; c < row.cells.size(); ++c, x += m_cellWidth) {
            const int next = x + m_cellWidth - 1;
            DrawCellContent(dc, x, y, row.cells[c], c + 1 < row.cells.size() ? &next : nullptr);
        }
        painted = std::move(row);
    }
    frames.SelectObject(old);
    FinishPaint();
}
