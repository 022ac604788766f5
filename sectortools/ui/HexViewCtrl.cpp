/*
 * Shows a byte buffer as offsets, hexadecimal digits and text inside an edit control, and lets
 * keyboard, mouse and clipboard change it. The control owns the buffer; its window text is only a
 * mirror in hexadecimal, and text set from outside is parsed back into bytes. m_top, m_caret and
 * the selection are byte offsets into that buffer, and the caret's column decides whether input,
 * copying and highlighting work on digits or on characters. A change of length, row width or
 * window size marks the layout dirty, and it is measured again before the next painting or caret
 * placement. Edits reach the owner through NotifyOwner, which refreshes the mirror first.
 */
#include "sectortools/ui/HexViewCtrl.h"

#include "sectortools/ui/ByteFieldInput.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Files.h"
#include "platform/winui/DragDetect.h"
#include "platform/winui/SelfPaintedEdit.h"
#include "ui/NotifyEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "ＭＳ ゴシック" in code page 932.
const char kFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kDigits[] = "0123456789ABCDEF";

// Only 0x20 to 0x7E count; other bytes are shown as dots, so half of a double-byte character is
// not drawn on its own.
bool Printable(BYTE b)
{
    return b >= 0x20 && b < 0x7F;
}

// The diagnostic lines of the mouse, on stderr when CORVESSA_HEXVIEW_DEBUG is set.
void Trace(const char* format, int a, int b)
{
    // Read once, at the first call: setting the variable later in the run has no effect.
    static const bool on = std::getenv("CORVESSA_HEXVIEW_DEBUG") != nullptr;
    if (on)
        std::fprintf(stderr, format, a, b);
}

} // namespace

BEGIN_MESSAGE_MAP(CHexViewCtrl, CEdit)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_GETDLGCODE()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_SIZE()
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

CHexViewCtrl::CHexViewCtrl()
{
    // One zero byte gives the caret a place to stand in an empty view; the first digit typed there
    // makes the buffer grow.
    m_data = (BYTE*)std::calloc(1, 1);
    m_length = m_data ? 1 : 0;
}

CHexViewCtrl::~CHexViewCtrl()
{
    std::free(m_data);
}

BOOL CHexViewCtrl::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~WS_HSCROLL;
    return TRUE;
}

// PreCreateWindow is called here on a local structure and the style it leaves is the one used, so
// a change made there reaches the window. The mirror is written at once, so the window text
// matches the bytes from the start.
BOOL CHexViewCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    CREATESTRUCT cs{};
    cs.style = style & ~WS_HSCROLL;
    if (!PreCreateWindow(cs) || !CEdit::Create(cs.style, rect, parent, id))
        return FALSE;
    MakeSelfPaintedEdit(m_hWnd);
    MirrorText();
    return TRUE;
}

// ---- data ----

void CHexViewCtrl::SetData(const BYTE* bytes, int count, BOOL show)
{
    count = std::max(0, std::min(count, kMaxBytes));
    // At least one byte is allocated, so m_data stays non-null for a count of 0; other methods
    // take a null m_data as having no buffer. If the allocation fails, the old content stays
    // whole.
    BYTE* data = (BYTE*)std::calloc(size_t(std::max(count, 1)), 1);
    if (!data)
        return;
    if (bytes && count)
        std::memcpy(data, bytes, size_t(count));
    // Freed after the copy, so the caller may pass a pointer into the current buffer.
    std::free(m_data);
    m_data = data;
    m_length = count;
    m_caret = 0;
    m_caretColumn = kHighDigit;
    m_top = 0;
    m_selStart = m_selEnd = -1;
    m_layoutDirty = 1;
    if (m_hWnd) {
        // An edit from a template draws itself once the owner hands it its bytes.
        MakeSelfPaintedEdit(m_hWnd);
        MirrorText();
        if (show) {
            ::ShowCaret(m_hWnd);
            Redraw(TRUE);
        }
    }
}

// Copies at most max bytes but returns the full length, so the result can exceed what was copied:
// with 300 bytes and a max of 256, 256 are copied and 300 is returned. A null buffer just asks for
// the length.
int CHexViewCtrl::GetData(BYTE* buffer, int max) const
{
    const int n = std::min(max, m_length);
    if (buffer && n > 0)
        std::memcpy(buffer, m_data, size_t(n));
    return m_length;
}

void CHexViewCtrl::SetDisplayOptions(int showOffsets, int showHex, int showText, int eightDigits, int offsetBase,
                                     int bytesPerRow, int firstCaretX)
{
    m_showOffsets = showOffsets;
    m_showHex = showHex;
    m_showText = showText;
    m_eightDigits = eightDigits;
    m_offsetBase = offsetBase;
    // Kept at 1 or more because the layout, scrolling and caret code divide by it.
    m_bytesPerRow = std::max(1, bytesPerRow);
    m_firstCaretX = firstCaretX;
    m_layoutDirty = 1;
    m_caretPoint = CPoint(firstCaretX, 0);
}

void CHexViewCtrl::SetBytesPerRow(int bytesPerRow)
{
    m_bytesPerRow = std::max(1, bytesPerRow);
    m_layoutDirty = 1;
}

// The code selects the branch in NotifyOwner and the interface the owner must implement. The
// pointer is kept, not owned, so the owner has to outlive the edits.
void CHexViewCtrl::SetNotify(CWnd* owner, int code)
{
    m_owner = owner;
    m_notifyCode = code;
}

void CHexViewCtrl::SetClusterLabel(ULONGLONG sector, int cluster)
{
    m_labelSector = sector;
    m_labelCluster = cluster;
}

void CHexViewCtrl::GetSelection(int& start, int& end) const
{
    start = m_selStart;
    end = m_selEnd;
}

void CHexViewCtrl::MirrorText()
{
    if (!m_hWnd)
        return;
    // Three characters per byte, two digits and a space: 4A 00 becomes "4A 00 ".
    std::string text(size_t(m_length) * 3, ' ');
    for (int i = 0; i < m_length; ++i) {
        text[size_t(i) * 3] = kDigits[m_data[i] >> 4];
        text[size_t(i) * 3 + 1] = kDigits[m_data[i] & 15];
    }
    // SetWindowText comes back as WM_SETTEXT to OnSetText. Without the counter that would parse
    // the mirror as new data, reset caret and selection and notify the owner again.
    ++m_mirroring;
    ::SetWindowText(m_hWnd, text.c_str());
    --m_mirroring;
}

LRESULT CHexViewCtrl::OnSetText(WPARAM, LPARAM lParam)
{
    if (m_mirroring)
        return Default();
    // Text from outside: its pairs of hexadecimal digits become the bytes.
    std::vector<BYTE> bytes;
    // Holds the first digit of a pair, or -1 when none is waiting. Any other character drops a
    // waiting digit: "4A F 12" gives 4A and 12, while "4AF1" gives 4A and F1.
    int high = -1;
    for (const char* p = (const char*)lParam; p && *p && int(bytes.size()) < kMaxBytes; ++p) {
        const int digit = HexDigitValue((BYTE)*p);
        if (digit < 0) {
            high = -1;
        } else if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(BYTE(high << 4 | digit));
            high = -1;
        }
    }
    SetData(bytes.data(), int(bytes.size()), TRUE);
    NotifyOwner();
    return TRUE;
}

// The mirror is refreshed before the owner is called, so an owner that reads the window text sees
// the new bytes. A null owner, or one without the interface its code asks for, makes the cast null
// and nothing is called. For the sink, FALSE says that the bytes have changed and the text should
// follow.
void CHexViewCtrl::NotifyOwner()
{
    MirrorText();
    switch (m_notifyCode) {
    case kNotifyInterface:
    case kNotifyInterface6:
        if (auto* sink = dynamic_cast<CEditChangeSink*>(m_owner))
            sink->OnEditChange(FALSE);
        break;
    case kNotifySignatureEditor:
        if (auto* editor = dynamic_cast<CSignatureEditOwner*>(m_owner))
            editor->SyncTextAndHex(FALSE);
        break;
    case kNotifyFindData:
        if (auto* find = dynamic_cast<CFindDataOwner*>(m_owner))
            find->SyncTextAndHex(FALSE);
        break;
    default:
        break;
    }
}

// Removes the bytes from a up to but not including b, in either order; equal ends remove one byte.
// With 10 bytes, (3, 7) and (7, 3) both remove four, (3, 3) removes one and (10, 10) none. The
// selection is dropped because its offsets no longer fit, and the owner is not notified: that is
// left to the caller.
void CHexViewCtrl::DeleteRange(int a, int b)
{
    if (b < 0)
        b = 0;
    if (!m_data)
        return;
    b = std::min(b, m_length);
    a = std::max(0, std::min(a, m_length));
    if (b < a)
        std::swap(a, b);
    const int removed = b == a ? std::min(1, m_length - a) : b - a;
    if (removed <= 0)
        return;
    const int length = m_length - removed;
    // The new block is filled before the old one is freed, so a failed allocation changes nothing.
    BYTE* data = (BYTE*)std::calloc(size_t(std::max(length, 1)), 1);
    if (!data)
        return;
    std::memcpy(data, m_data, size_t(a));
    std::memcpy(data + a, m_data + a + removed, size_t(length - a));
    std::free(m_data);
    m_data = data;
    m_length = length;
    m_selStart = m_selEnd = -1;
    if (m_caret > m_length)
        m_caret = a;
    m_layoutDirty = 1;
}

// Opens a gap of zero bytes and moves the rest up: two zeros at offset 1 turn 41 42 into 41 00 00
// 42. Paste then writes its bytes into the gap. The caret stays where it is, and the caller has to
// notify the owner.
void CHexViewCtrl::InsertZeros(int offset, int count)
{
    if (count <= 0)
        return;
    offset = std::max(0, std::min(offset, m_length));
    BYTE* data = (BYTE*)std::calloc(size_t(m_length + count), 1);
    if (!data)
        return;
    if (m_data) {
        std::memcpy(data, m_data, size_t(offset));
        std::memcpy(data + offset + count, m_data + offset, size_t(m_length - offset));
    }
    std::free(m_data);
    m_data = data;
    m_length += count;
    m_selStart = m_selEnd = -1;
    m_layoutDirty = 1;
}

// ---- layout and painting ----

void CHexViewCtrl::Layout(CDC& dc)
{
    // The cell is measured in the font selected into dc, so callers must select m_font before they
    // call Layout.
    const CSize cell = dc.GetTextExtent("0", 1);
    m_charWidth = std::max<int>(cell.cx, 1);
    m_rowHeight = std::max<int>(cell.cy, 1) + 2;
    const int perRow = m_bytesPerRow;
    m_offsetX = 0;
    // The columns are counted in character cells. With four-digit offsets and 16 bytes per row the
    // digits start at cell 5 and the text at 5 + 51 = 56, three cells after the 48 used by the
    // digits.
    m_hexX = m_showOffsets ? (m_eightDigits ? 10 : 5) * m_charWidth : 0;
    m_textX = m_showOffsets ? (m_eightDigits ? 9 : 5) * m_charWidth : 0;
    if (m_showHex)
        m_textX += (3 * perRow + 3) * m_charWidth;
    CRect client;
    GetClientRect(&client);
    m_visibleRows = client.Height() / m_rowHeight;
    m_partialLastRow = 0;
    if (m_visibleRows * perRow > m_length) {
        m_visibleRows = (m_length + perRow / 2) / perRow;
        if (m_length % perRow) {
            m_partialLastRow = 1;
            ++m_visibleRows;
        }
    }
    // Cleared before the scroll bar is updated, because the scroll bar uses the row count just
    // found.
    m_layoutDirty = 0;
    UpdateScrollBar();
}

void CHexViewCtrl::EnsureFont()
{
    // Created on first use and then kept, as both painting and measuring ask for it.
    if (!m_font.m_hObject)
        m_font.CreateFont(12, 0, 0, 0, 400, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY,
                          FIXED_PITCH | FF_MODERN, kFace);
}

void CHexViewCtrl::LayoutNow()
{
    if (!m_hWnd)
        return;
    // Lets the caret and hit test code get cell sizes outside WM_PAINT. The old font is selected
    // back before the device context goes, so m_font is not left selected in it.
    CClientDC dc(this);
    EnsureFont();
    CFont* old = dc.SelectObject(&m_font);
    Layout(dc);
    dc.SelectObject(old);
}

void CHexViewCtrl::UpdateScrollBar()
{
    if (!m_hWnd)
        return;
    const int perRow = m_bytesPerRow;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The scroll bar counts rows, not bytes, and nMax is the index of the last row: 20 bytes at 16
    // per row give (20 + 15) / 16 - 1 = 1.
    info.nMax = (m_length + perRow - 1) / perRow - 1;
    info.nPage = (UINT)std::max(m_visibleRows, 0);
    info.nPos = (m_top + perRow - 1) / perRow;
    // Disabled, not hidden, while the rows fit.
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CHexViewCtrl::OnPaint()
{
    // Constructed before the early return because it validates the window; otherwise Windows would
    // keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_caret < 0 || m_top < 0)
        return;
    CRect client;
    GetClientRect(&client);
    // Painting goes through the memory bitmap to avoid flicker, and straight to the window if that
    // cannot be done.
    if (!m_backBuffer.PaintThrough(dc, client, [&](CDC& memory) { PaintInto(memory, client); }))
        PaintInto(dc, client);
}

void CHexViewCtrl::PaintInto(CDC& dc, const CRect& client)
{
    EnsureFont();
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    // Must come after the font is selected, because Layout measures with it.
    if (m_layoutDirty)
        Layout(dc);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SetBkMode(OPAQUE);
    const int perRow = m_bytesPerRow;
    const int rows = m_rowHeight > 0 ? client.Height() / m_rowHeight : 0;
    // Set by the offset loop and read by the byte loop, so the offsets have to be drawn first. -1
    // means that no separator is in view.
    m_separatorY = -1;
    if (m_showOffsets) {
        int offset = m_top;
        // The second condition lets a view with no bytes still show one offset.
        for (int row = 0; row < rows && (offset < m_length || (row == 0 && m_top == m_length)); ++row) {
            const int shown = offset + (m_offsetBase != -1 ? m_offsetBase : 0);
            // A shown offset that is a multiple of 512, but not 0, gets a row of its own with a
            // red line and a label, and its offset moves one row down. Starting from offset 0 with
            // 16 bytes per row, 512 falls on row 32, so the label is there and the offset on row
            // 33.
            if (shown != 0 && shown % 512 == 0 && m_separatorY != row * m_rowHeight) {
                const int y = row * m_rowHeight;
                CPen pen;
                pen.CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
                CPen* oldPen = dc.SelectObject(&pen);
                dc.MoveTo(0, y);
                dc.LineTo(550, y);
                dc.SelectObject(oldPen);
                char label[64];
                const int n = std::snprintf(label, sizeof label, "Cluster = %d, Sector = %d", m_labelCluster,
                                            (int)(DWORD)(m_labelSector + 1));
                dc.SetTextColor(RGB(0, 0, 255));
                dc.TextOut(m_charWidth, y + 2, label, n);
                dc.SetTextColor(RGB(0, 0, 0));
                m_separatorY = y;
                if (++row >= rows)
                    break;
            }
            char text[16];
            const int n = std::snprintf(text, sizeof text, m_eightDigits ? "%08X" : "%04X", (unsigned)shown);
            dc.TextOut(m_offsetX, row * m_rowHeight, text, n);
            if (m_top == m_length)
                break;
            offset += perRow;
        }
    }
    // Only the column that holds the caret shows the selection.
    const bool hexSelected = HasSelection() && InHexColumn();
    const bool textSelected = HasSelection() && m_caretColumn == kTextColumn;
    // The selection may run backwards and its higher end is exclusive: start 5 and end 2 highlight
    // bytes 2, 3 and 4.
    const int low = std::min(m_selStart, m_selEnd), high = std::max(m_selStart, m_selEnd);
    auto drawCell = [&](int x, int y, const char* text, int n, bool selected) {
        if (selected) {
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        }
        dc.TextOut(x, y, text, n);
        if (selected) {
            dc.SetTextColor(RGB(0, 0, 0));
            dc.SetBkColor(RGB(255, 255, 255));
        }
    };
    int y = 0;
    for (int offset = m_top; offset < m_length && y + m_rowHeight <= client.Height() + m_rowHeight - 1 &&
                             y / std::max(m_rowHeight, 1) < rows;
         offset += perRow, y += m_rowHeight) {
        // Skips the row taken by the separator, so the bytes stay level with their offsets.
        if (y == m_separatorY) {
            y += m_rowHeight;
            if (y / m_rowHeight >= rows)
                break;
        }
        for (int i = 0; i < perRow; ++i) {
            const int p = offset + i;
            // A zero in the last position is left blank among the digits, as the place where
            // typing goes on: 41 00 shows only "41". The text column still draws a dot for it.
            const bool real = p < m_length && !(p == m_length - 1 && m_data[p] == 0);
            if (m_showHex) {
                char cell[3] = {' ', ' ', ' '};
                if (real) {
                    cell[0] = kDigits[m_data[p] >> 4];
                    cell[1] = kDigits[m_data[p] & 15];
                }
                // The third cell is the space after the digits, so a selection over several bytes
                // is highlighted without gaps.
                drawCell(m_hexX + i * 3 * m_charWidth, y, cell, 3, real && hexSelected && p >= low && p < high);
            }
            if (m_showText && p < m_length) {
                const char c = Printable(m_data[p]) ? (char)m_data[p] : '.';
                drawCell(m_textX + i * m_charWidth, y, &c, 1, textSelected && p >= low && p < high);
            }
        }
    }
    dc.SelectObject(oldFont);
}

void CHexViewCtrl::Redraw(BOOL now)
{
    if (!m_hWnd)
        return;
    Invalidate(now);
    if (now)
        UpdateWindow();
}

// ---- caret ----

void CHexViewCtrl::MakeCaret()
{
    // The caret is shorter at x = 0, so callers that move it to or from the left edge have to make
    // it anew. CreateCaret leaves it hidden until ShowCaret.
    const int height = m_caretPoint.x == 0 ? 10 : 12;
    ::CreateCaret(m_hWnd, nullptr, 2, height);
}

void CHexViewCtrl::PlaceCaret()
{
    if (!m_hWnd)
        return;
    if (m_layoutDirty)
        LayoutNow();
    const int perRow = m_bytesPerRow;
    // The second modulo keeps the column in range when the caret lies above m_top: for -2 at 16
    // per row, -2 + 16 gives column 14.
    const int c = ((m_caret - m_top) % perRow + perRow) % perRow;
    const int rowsDown = (m_caret - m_top) / perRow;
    int x = 0;
    switch (m_caretColumn) {
    case kTextColumn: x = c * m_charWidth + m_textX; break;
    case kHighDigit: x = c * 3 * m_charWidth + m_hexX; break;
    case kLowDigit: x = c * 3 * m_charWidth + m_hexX + m_charWidth; break;
    default: x = 0; break;
    }
    const CPoint point(x, rowsDown * m_rowHeight);
    CRect client;
    GetClientRect(&client);
    if (!::PtInRect(&client, point))
        return;
    // Compared before m_caretPoint is overwritten, as the old position tells which height the
    // present caret has.
    const bool reshape = (point.x == 0) != (m_caretPoint.x == 0);
    m_caretPoint = point;
    // The system caret belongs to the window with the focus. The position is already stored, so
    // OnSetFocus can put the caret there later.
    if (::GetFocus() != m_hWnd)
        return;
    if (reshape)
        MakeCaret();
    ::SetCaretPos(point.x, point.y);
    if (!HasSelection())
        ::ShowCaret(m_hWnd);
}

void CHexViewCtrl::MoveCaret(int dx, int dy)
{
    const int perRow = m_bytesPerRow;
    const int old = m_caret;
    int caret = m_caret;
    if (m_caretColumn == kTextColumn) {
        caret += dx + dy * perRow;
    } else if (InHexColumn()) {
        // Each byte has two stops. Going right leads from the high digit to the low one and then
        // to the next byte; going left from a high digit leads to the low digit of the byte
        // before, and from a low digit to the high one of the same byte.
        if (dx) {
            if (m_caretColumn == kHighDigit) {
                m_caretColumn = kLowDigit;
                if (dx == -1)
                    --caret;
            } else {
                m_caretColumn = kHighDigit;
                if (dx == 1)
                    ++caret;
            }
        }
        caret += dy * perRow;
    }
    caret = std::max(caret, 0);
    // A step past the last byte is refused as a whole and not cut short, so Down on the last row
    // leaves the caret in its column.
    if (caret >= m_length)
        caret = old;
    m_caret = caret;
    if (m_caret < m_top) {
        ScrollBy(SB_LINEUP);
    } else if (m_caret != 0 && m_caret >= m_top + m_visibleRows * perRow) {
        // ScrollBy normally carries the caret along with the rows. Typing arrives here with the
        // flag at 0, and without setting it the caret would jump one row too far; the old value is
        // put back because OnKeyDown holds it at 1 itself.
        const int flag = m_keyboardMove;
        m_keyboardMove = 1;
        ScrollBy(SB_LINEDOWN);
        m_keyboardMove = flag;
    }
    PlaceCaret();
}

void CHexViewCtrl::EnsureVisible(int offset)
{
    const int perRow = m_bytesPerRow;
    if (offset < m_top || offset > m_top + m_visibleRows * perRow) {
        // Starts at a row boundary and puts the offset about a third of the way down. With 16
        // bytes per row and 15 visible rows, offset 1000 lies in the row at 992, so m_top becomes
        // 992 - 80 = 912.
        m_top = std::max(0, (offset / perRow) * perRow - (m_visibleRows / 3) * perRow);
        UpdateScrollBar();
        Redraw();
    }
}

void CHexViewCtrl::ScrollBy(int code, int thumbRow)
{
    const int perRow = m_bytesPerRow;
    const int page = m_visibleRows * perRow;
    const int old = m_top;
    switch (code) {
    case SB_LINEUP:
        if (m_top > 0)
            m_top -= perRow;
        break;
    case SB_LINEDOWN:
        if (m_top < m_length - page)
            m_top += perRow;
        break;
    case SB_PAGEUP: m_top = std::max(0, m_top - page); break;
    // The old position is the lower bound, so paging down does not move back when the data is
    // shorter than a page: 100 bytes and a page of 240 give -140, and m_top stays put.
    case SB_PAGEDOWN: m_top = std::max(old, std::min(m_top + page, m_length - page)); break;
    case SB_THUMBTRACK: m_top = std::max(0, thumbRow * perRow); break;
    default: return;
    }
    m_top = std::max(0, m_top);
    if (m_hWnd) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        info.nPos = m_top / perRow;
        ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    }
    // Scrolling by wheel or scroll bar moves the caret by as many bytes as m_top, which keeps it
    // on its screen row, but not past the last byte. Key handling sets the flag and places the
    // caret itself.
    if (!m_keyboardMove)
        m_caret = std::max(0, std::min(m_caret + (m_top - old), std::max(m_length - 1, 0)));
    PlaceCaret();
    if (m_top != old)
        Redraw();
}

void CHexViewCtrl::OnVScroll(UINT code, UINT position, CWnd*)
{
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The message carries only 16 bits of the position, so while the thumb is dragged the full
        // value is fetched with SIF_TRACKPOS.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(m_hWnd, SB_VERT, &info);
        ScrollBy(SB_THUMBTRACK, code == SB_THUMBTRACK ? info.nTrackPos : (int)position);
        return;
    }
    ScrollBy((int)code);
}

BOOL CHexViewCtrl::OnMouseWheel(UINT, short delta, CPoint)
{
    ScrollBy(delta > 0 ? SB_LINEUP : SB_LINEDOWN);
    return TRUE;
}

void CHexViewCtrl::OnSize(UINT, int, int)
{
    // The number of visible rows depends on the client height.
    m_layoutDirty = 1;
    Redraw();
}

// ---- keys ----

UINT CHexViewCtrl::OnGetDlgCode()
{
    // Without this a dialog would take the arrow keys, Enter and Tab for its own navigation.
    return DLGC_WANTALLKEYS;
}

void CHexViewCtrl::OnChar(UINT ch, UINT, UINT)
{
    if (!m_data)
        return;
    // Above 256 bytes only a low digit still gets through, so a byte already begun can be
    // finished. With 256 bytes and the caret on the last one, its high digit makes the buffer 257
    // long, the low digit is accepted, and the next high digit is refused.
    if (ch == '\t' || (m_length > 256 && m_caretColumn != kLowDigit))
        return;
    // With Ctrl held, 3, 24 and 22 are the characters of Ctrl+C, Ctrl+X and Ctrl+V. Other control
    // characters are swallowed so that they do not end up as bytes; backspace is let through to
    // its own branch.
    if (ControlDown() && ch < 0x20 && ch != '\b') {
        if (ch == 3 && HasSelection())
            RunCommand(kCopy);
        else if (ch == 24 && HasSelection())
            RunCommand(kCut);
        else if (ch == 22)
            RunCommand(kPaste);
        return;
    }
    // Removes the byte before the caret. On the low digit of byte 0 nothing comes before, so that
    // byte itself goes and the caret returns to the high digit.
    if (ch == '\b') {
        if (m_caret > 0) {
            --m_caret;
            DeleteRange(m_caret, m_caret + 1);
        } else if (m_caretColumn == kLowDigit && m_length > 0) {
            DeleteRange(0, 1);
            m_caretColumn = kHighDigit;
        } else {
            return;
        }
    } else {
        m_selStart = m_selEnd = -1;
        if (m_caretColumn == kNoColumn)
            return;
        if (m_caretColumn == kTextColumn) {
            // The text column overwrites existing bytes and does not make the buffer longer.
            if (m_caret >= m_length)
                return;
            m_data[m_caret] = (BYTE)ch;
            MoveCaret(1, 0);
        } else {
            const int digit = HexDigitValue(ch);
            if (digit < 0)
                return;
            // Typing a digit on or after the last byte resizes the buffer so that one zero byte
            // follows the caret. From a single 00, typing 4 gives 40 00 and then A gives 4A 00,
            // with the caret on the new zero.
            if (m_caret >= m_length - 1) {
                const int length = m_caret + 2;
                BYTE* data = (BYTE*)std::calloc(size_t(length), 1);
                if (!data)
                    return;
                std::memcpy(data, m_data, size_t(std::min(m_length, length)));
                std::free(m_data);
                m_data = data;
                m_length = length;
                m_layoutDirty = 1;
            }
            BYTE& b = m_data[m_caret];
            // Only the half under the caret changes: A typed on the high digit of 4F gives AF.
            b = m_caretColumn == kHighDigit ? BYTE((digit << 4) | (b & 15)) : BYTE((b & 0xF0) | digit);
            MoveCaret(1, 0);
        }
    }
    // Refused keys have returned before this point, so the owner is told only of keys that were
    // acted on.
    NotifyOwner();
    PlaceCaret();
    Redraw();
}

void CHexViewCtrl::OnKeyDown(UINT key, UINT, UINT)
{
    if (!m_data)
        return;
    const bool shift = ShiftDown(), control = ControlDown();
    const int perRow = m_bytesPerRow;
    const bool movement = key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_LEFT ||
                          key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
    if (!movement && key != VK_INSERT && key != VK_DELETE)
        return;
    // While this is 1, ScrollBy leaves the caret alone. It is reset after the switch, so a return
    // added in between would leave later wheel scrolling without its caret movement.
    m_keyboardMove = 1;
    bool edited = false;
    if (movement) {
        if (!shift) {
            m_selStart = m_selEnd = -1;
        } else if (!HasSelection()) {
            // Taken before the key moves the caret, so the selection grows from where the caret
            // stood.
            m_selStart = m_caret;
        }
    }
    switch (key) {
    case VK_PRIOR: ScrollBy(SB_PAGEUP); break;
    case VK_NEXT: ScrollBy(SB_PAGEDOWN); break;
    case VK_END:
        if (control) {
            m_caret = std::max(0, m_length - 1);
            int row = (m_length + perRow / 2) / perRow - m_visibleRows;
            if (!shift && m_partialLastRow)
                row = 0;
            ScrollBy(SB_THUMBTRACK, std::max(row, 0));
        } else {
            // The last byte of the row, or of the data if that comes first: caret 20 at 16 per row
            // aims at 31, and with 30 bytes it stops at 29.
            m_caret = std::min(m_caret - m_caret % perRow + perRow - 1, std::max(m_length - 1, 0));
        }
        break;
    case VK_HOME:
        if (control) {
            ScrollBy(SB_THUMBTRACK, 0);
            m_caret = 0;
        } else {
            m_caret -= m_caret % perRow;
        }
        break;
    case VK_LEFT:
        // MoveCaret switches the digit before it limits the offset, so at the very start it would
        // go from the high digit to the low one.
        if (shift || !(m_caret == 0 && m_caretColumn == kHighDigit))
            MoveCaret(-1, 0);
        break;
    case VK_UP: MoveCaret(0, -1); break;
    case VK_RIGHT:
        // The same at the very end, where a further step would go back to the high digit.
        if (shift || !(m_caret == m_length - 1 && m_caretColumn == kLowDigit))
            MoveCaret(1, 0);
        break;
    case VK_DOWN: MoveCaret(0, 1); break;
    case VK_INSERT:
        if (m_caret < 256) {
            // Inserts as many zeros as a forward selection has bytes, four for 2 to 6, and
            // otherwise one.
            InsertZeros(m_caret, std::max(1, m_selEnd - m_selStart));
            edited = true;
        }
        break;
    case VK_DELETE:
        if (HasSelection())
            RunCommand(kClear);
        else
            DeleteRange(m_caret, m_caret + 1);
        edited = true;
        break;
    default: break;
    }
    if (movement && shift) {
        // The end is exclusive, so on a low digit it goes one further to take in the whole byte:
        // Shift+Right from the high digit of byte 3 gives 3 to 4. With Right it is held below
        // m_length, which leaves the last byte out.
        m_selEnd = m_caret;
        if ((key == VK_LEFT || key == VK_RIGHT) && m_caretColumn == kLowDigit && m_selEnd >= m_selStart) {
            ++m_selEnd;
            if (key == VK_RIGHT && m_selEnd >= m_length)
                --m_selEnd;
        } else if (key == VK_DOWN && InHexColumn()) {
            ++m_selEnd;
        }
    }
    m_keyboardMove = 0;
    // Here the owner is called only for these pairs of row width and code; otherwise only the
    // window text follows the edit.
    if (edited && ((perRow == 8 && m_notifyCode == 3) ||
                   (perRow == 16 && (m_notifyCode == kNotifySignatureEditor || m_notifyCode == kNotifyFindData))))
        NotifyOwner();
    else if (edited)
        MirrorText();
    PlaceCaret();
    if (HasSelection() && m_hWnd)
        ::HideCaret(m_hWnd);
    Redraw();
}

// ---- commands ----

BOOL CHexViewCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A recognized command stops here; the rest goes to the edit control.
    if (RunCommand(LOWORD(wParam)))
        return TRUE;
    return CEdit::OnCommand(wParam, lParam);
}

// Writes count characters for the text column and count * 3 for the digits, with no terminator, so
// the caller must provide that much room and keep the range inside the buffer.
void CHexViewCtrl::SelectionText(char* out, int from, int count) const
{
    for (int i = 0; i < count; ++i) {
        const BYTE b = m_data[from + i];
        if (m_caretColumn == kTextColumn) {
            out[i] = Printable(b) ? (char)b : '.';
        } else {
            out[i * 3] = kDigits[b >> 4];
            out[i * 3 + 1] = kDigits[b & 15];
            out[i * 3 + 2] = ' ';
        }
    }
}

BOOL CHexViewCtrl::RunCommand(UINT id)
{
    switch (id) {
    case kClear:
        if (HasSelection())
            DeleteSelection();
        PlaceCaret();
        Redraw();
        return TRUE;
    case kCopy: Copy(); return TRUE;
    case kCut:
        if (HasSelection()) {
            // Copied first, because DeleteSelection clears the selection that Copy reads.
            Copy();
            DeleteSelection();
            PlaceCaret();
            Redraw();
        }
        return TRUE;
    case kPaste: Paste(); return TRUE;
    case kSelectAll:
        m_selStart = 0;
        m_selEnd = m_length;
        if (m_hWnd)
            ::HideCaret(m_hWnd);
        Redraw();
        return TRUE;
    // Answered without any action, so OnCommand does not pass it on to CEdit.
    case kUndo: return TRUE;
    case kSaveAsText: SaveAsText(); return TRUE;
    default: return FALSE;
    }
}

// Callers check HasSelection first: with both ends at -1, DeleteRange would raise them to 0 and
// remove the first byte. The caret is set before the call, since DeleteRange resets both ends.
void CHexViewCtrl::DeleteSelection()
{
    m_caret = std::min(m_selStart, m_selEnd);
    DeleteRange(m_selStart, m_selEnd);
    NotifyOwner();
}

void CHexViewCtrl::Copy()
{
    if (!HasSelection() || !m_data)
        return;
    const int from = std::max(0, std::min(m_selStart, m_selEnd));
    const int to = std::min(std::max(m_selStart, m_selEnd), m_length);
    const int count = to - from;
    if (count <= 0)
        return;
    const int textSize = m_caretColumn == kTextColumn ? count : count * 3;
    // The clipboard gets the raw bytes and a readable text of the same range; four bytes make 12
    // characters from the digit column and 4 from the text column.
    SetClipboardBytes((SIZE_T)count, (SIZE_T)textSize, [&](BYTE* bytes, char* text) {
        std::memcpy(bytes, m_data + from, size_t(count));
        SelectionText(text, from, count);
    });
}

void CHexViewCtrl::Paste()
{
    HGLOBAL block = GetClipboardBytes();
    if (!block)
        return;
    const int size = (int)std::min<SIZE_T>(GlobalSize(block), (SIZE_T)kMaxBytes * 1024);
    const auto* bytes = (const BYTE*)GlobalLock(block);
    if (bytes && size > 0) {
        int at;
        // A selection is replaced. Without one the bytes go in before the caret's byte, or after
        // it when the caret is on the low digit.
        if (HasSelection()) {
            const int low = std::min(m_selStart, m_selEnd), high = std::max(m_selStart, m_selEnd);
            DeleteRange(low, high);
            at = low;
        } else {
            at = m_caret + (m_caretColumn == kLowDigit ? 1 : 0);
        }
        at = std::max(0, std::min(at, m_length));
        InsertZeros(at, size);
        if (m_data && m_length >= at + size)
            std::memcpy(m_data + at, bytes, size_t(size));
        m_selStart = m_selEnd = -1;
        NotifyOwner();
    }
    if (bytes)
        GlobalUnlock(block);
    // The block belongs to this method once it has been returned, so it is freed even when nothing
    // could be pasted.
    GlobalFree(block);
    PlaceCaret();
    Redraw();
}

void CHexViewCtrl::SaveAsText()
{
    CString title;
    title.LoadString(51302);
    CFileDialog dialog(FALSE, "txt", "*.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Text (*.TXT)|*.TXT|", this);
    // The dialog structure holds only a pointer, so title has to live until DoModal returns.
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // Never onto the scanned source.
    if (CCorvessaDoc* document = GetDocument())
        if (document->RefuseSameDriveDestination(path))
            return;
    // CREATE_NEW fails when the file is already there, so existing content is not overwritten; the
    // failure is reported.
    HANDLE file = ::CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        AfxMessageBox(IDS_HEXVIEW_CANNOT_CREATE);
        return;
    }
    if (HasSelection() && m_data) {
        const int from = std::max(0, std::min(m_selStart, m_selEnd));
        const int count = std::min(std::max(m_selStart, m_selEnd), m_length) - from;
        if (count > 0) {
            std::vector<char> text(size_t(count) * 3);
            int size = count;
            // From the text column the bytes are written unchanged, while Copy puts dots for those
            // that cannot be printed.
            if (m_caretColumn == kTextColumn) {
                std::memcpy(text.data(), m_data + from, size_t(count));
            } else {
                SelectionText(text.data(), from, count);
                size = count * 3;
            }
            DWORD written = 0;
            ::WriteFile(file, text.data(), (DWORD)size, &written, nullptr);
        }
    }
    ::CloseHandle(file);
}

// ---- mouse ----

BOOL CHexViewCtrl::HitTest(int x, int y, int& column, int& row)
{
    Trace("\n***** x = %d, y = %d **** ", x, y);
    if (m_layoutDirty)
        LayoutNow();
    // Without a window LayoutNow measures nothing, and the sizes below are divisors.
    if (m_rowHeight <= 0 || m_charWidth <= 0)
        return FALSE;
    const int perRow = m_bytesPerRow;
    row = y / m_rowHeight;
    if (y < 0 || row > m_visibleRows || row * perRow > m_length)
        return FALSE;
    int c = (x + m_charWidth) / m_charWidth;
    // Past the end of a partial last row, or over the offsets (counted from
    // where the hexadecimal column starts, whatever the offset width).
    const int hexCol = m_hexX / m_charWidth, textCol = m_textX / m_charWidth;
    if (row >= m_length / perRow && (c - hexCol) / 3 >= m_length % perRow)
        return FALSE;
    if (c <= hexCol)
        return FALSE;
    if (m_showHex && c < hexCol + 3 * perRow) {
        // c counts cells from 1. With the digits starting at cell 5, the three cells of the second
        // byte give c = 9, 10 and 11, lowered to 9, 9 and 10, and (c - 5) / 3 is 1 for each.
        if (c % 3 != 0)
            --c;
        // A hit moves the caret as a side effect, and a miss leaves it alone. The offset is not
        // limited to the data here, so the mouse handlers do that after the call.
        m_caret = m_top + perRow * row + (c - hexCol) / 3;
        m_caretColumn = kHighDigit;
        column = c;
        return TRUE;
    }
    if (m_showText && c <= textCol + perRow) {
        m_caret = m_top + perRow * row + c - textCol;
        m_caretColumn = kTextColumn;
        column = c;
        return TRUE;
    }
    return FALSE;
}

void CHexViewCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (point.x <= 33)
        return;
    SetFocus();
    if (!m_data)
        return;
    const bool shift = ShiftDown();
    // Must come before HitTest, which moves m_caret to the clicked byte.
    if (shift)
        m_selStart = m_caret;
    int column = 0, row = 0;
    const BOOL hit = HitTest(point.x, point.y, column, row);
    m_caret = std::max(0, std::min(m_caret, std::max(m_length - 1, 0)));
    if (!shift && m_caret > 256)
        return;
    if (hit) {
        const CPoint cell(column * m_charWidth, row * m_rowHeight);
        if ((cell.x == 0) != (m_caretPoint.x == 0) && ::GetFocus() == m_hWnd) {
            m_caretPoint = cell;
            MakeCaret();
        }
        PlaceCaret();
        // In the digits the clicked byte itself is included, as the end is exclusive.
        if (shift)
            m_selEnd = m_caret + (InHexColumn() ? 1 : 0);
    }
    if (!shift) {
        // DragDetect waits until the pointer has left a small rectangle or the button is released.
        // Only a real drag starts an empty range here, which OnMouseMove then extends; a plain
        // click removes the old selection.
        if (::DragDetect(m_hWnd, point)) {
            m_selStart = m_selEnd = m_dragAnchor = m_caret;
            ::SetCapture(m_hWnd);
        } else if (HasSelection()) {
            m_selStart = m_selEnd = -1;
        }
    }
    if (!HasSelection())
        ::ShowCaret(m_hWnd);
    Redraw();
}

void CHexViewCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // A negative m_selStart means that no drag has started a range.
    if (!(flags & MK_LBUTTON) || m_selStart < 0 || !m_data)
        return;
    Trace("\n In OnMouseMove m_selStart = %d, m_selEnd = %d  ", m_selStart, m_selEnd);
    CRect client;
    GetClientRect(&client);
    // Outside the client area each move scrolls one row, and the point is pulled back to the edge
    // so that HitTest can find a row there.
    if (point.y < 0) {
        ScrollBy(SB_LINEUP);
        point.y = 0;
    } else if (point.y >= client.bottom) {
        ScrollBy(SB_LINEDOWN);
        point.y = std::max(0, (int)client.bottom - 1);
    }
    const int old = m_selEnd;
    int column = 0, row = 0;
    HitTest(point.x, point.y, column, row);
    m_caret = std::max(0, std::min(m_caret, std::max(m_length - 1, 0)));
    // The byte the drag started on stays selected whichever way it goes.
    const int anchor = m_dragAnchor >= 0 ? m_dragAnchor : m_selStart;
    const int last = std::max(m_length - 1, 0);
    if (!InHexColumn()) {
        m_selEnd = m_caret;
    } else if (m_caret >= anchor) {
        // From byte 5 to byte 8 the range becomes 5 to 9. Back to byte 2 it becomes 6 to 2, which
        // covers bytes 2 to 5, so byte 5 stays in. Both limits stop at the index of the last byte.
        m_selStart = anchor;
        m_selEnd = std::min(m_caret + 1, last);
    } else {
        m_selStart = std::min(anchor + 1, last);
        m_selEnd = m_caret;
    }
    if (HasSelection())
        ::HideCaret(m_hWnd);
    if (m_selEnd != old)
        Redraw();
}

void CHexViewCtrl::OnLButtonUp(UINT, CPoint)
{
    // Without an anchor, OnMouseMove falls back on m_selStart.
    m_dragAnchor = -1;
    if (HasSelection() && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// ---- focus ----

void CHexViewCtrl::OnSetFocus(CWnd*)
{
    // The caret is made anew at each focus change, because OnKillFocus destroys it; the position
    // is the one PlaceCaret stored, even while another window had the focus.
    MakeCaret();
    ::SetCaretPos(m_caretPoint.x, m_caretPoint.y);
    if (!HasSelection())
        ::ShowCaret(m_hWnd);
    Redraw(TRUE);
}

// A thread's windows share one caret, so it is given up before the next window creates its own.
void CHexViewCtrl::OnKillFocus(CWnd*)
{
    ::DestroyCaret();
}
