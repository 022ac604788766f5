// The sector editor's input: hit tests, selection with the mouse and its
// automatic scrolling, the caret keys and typing, and vertical scrolling.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/TextFormat.h"
#include "platform/winui/Cursors.h"
#include "sectortools/ui/OffsetRangeDlg.h"

#include <algorithm>
#include <cstdlib>

namespace {
const UINT kVkBack = 8, kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36;
const UINT kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

bool ControlHeld()
{
    return (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

bool IsKey(UINT key, char upper)
{
    return key == (UINT)upper || key == (UINT)(upper + 32);
}

int HexDigitValue(UINT key)
{
    if (key >= '0' && key <= '9')
        return (int)(key - '0');
    if (key >= 'a' && key <= 'f')
        return (int)(key - 'a' + 10);
    if (key >= 'A' && key <= 'F')
        return (int)(key - 'A' + 10);
    return -1;
}
} // namespace

// ---- hit tests ----

ULONGLONG CSectorEditWnd::HitTest(CPoint point)
{
    if (m_charWidth == 0 || m_lineHeight == 0)
        return SECTOR_EDIT_NONE;
    CRect client;
    GetClientRect(&client);
    if (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom)
        return SECTOR_EDIT_NONE;
    const int column = point.x / m_charWidth;
    const int row = point.y / m_lineHeight;
    const ULONGLONG line = m_topLine + (ULONGLONG)row;
    const ULONGLONG display = GetDisplaySize();
    if (column >= m_hexAreaColumn && column < m_textAreaColumn) {
        int e = column - m_hexAreaColumn;
        const int group = e / 50;
        e %= 50;
        const int digit = e < 48 ? e - e / 3 : 30;
        const ULONGLONG position = NibbleOfLine(line) + 32 * (ULONGLONG)group + (ULONGLONG)digit;
        m_hitColumn = 1;
        return position < 2 * display ? position : SECTOR_EDIT_NONE;
    }
    if (column >= m_textAreaColumn && column <= m_textAreaColumn + m_bytesPerRow - 1) {
        const ULONGLONG byte = ByteOfLine(line) + (ULONGLONG)(column - m_textAreaColumn);
        m_hitColumn = 0;
        return byte < display ? 2 * byte : SECTOR_EDIT_NONE;
    }
    return SECTOR_EDIT_NONE;
}

ULONGLONG CSectorEditWnd::HitTestByte(CPoint point, ULONGLONG* nibble)
{
    const ULONGLONG n = HitTest(point);
    if (nibble)
        *nibble = n;
    return n == SECTOR_EDIT_NONE ? SECTOR_EDIT_NONE : n / 2;
}

// ---- scrolling ----

void CSectorEditWnd::Scroll(int code)
{
    const ULONGLONG total = m_totalLines;
    const ULONGLONG visible = (ULONGLONG)std::max(m_visibleLines, 0);
    if (visible >= total)
        return;
    const ULONGLONG lastTop = total - visible;
    ULONGLONG t = m_topLine;
    switch (code) {
    case SB_LINEUP:
        if (t > 0)
            --t;
        break;
    case SB_LINEDOWN:
        if (t < lastTop)
            ++t;
        break;
    case SB_PAGEUP:
        t = t <= visible ? 0 : t - visible;
        break;
    case SB_PAGEDOWN:
        t += visible;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        if (!m_hWnd || !::GetScrollInfo(m_hWnd, SB_VERT, &info))
            return;
        t = (ULONGLONG)std::max(info.nTrackPos, 0);
        const ULONGLONG page = info.nPage;
        const ULONGLONG maximum = (ULONGLONG)std::max(info.nMax, 0);
        if (page < maximum && total > maximum && total > page)
            t = (ULONGLONG)((unsigned __int128)t * (total - page) / (maximum - page));
        break;
    }
    case SB_TOP:
        t = 0;
        break;
    case SB_BOTTOM:
        t = lastTop;
        break;
    default:
        return;
    }
    t = std::min(t, lastTop);
    SetTopLine(t);
    RedrawAll();
}

void CSectorEditWnd::OnVScroll(UINT code, UINT, CWnd*)
{
    Scroll((int)code);
    Default();
}

BOOL CSectorEditWnd::OnMouseWheel(UINT, short delta, CPoint)
{
    if (delta > 0)
        Scroll(SB_LINEUP);
    else if (delta < 0)
        Scroll(SB_LINEDOWN);
    return TRUE;
}

// ---- mouse ----

void CSectorEditWnd::OnLButtonDown(UINT flags, CPoint point)
{
    ULONGLONG n = SECTOR_EDIT_NONE;
    const ULONGLONG b = HitTestByte(point, &n);
    if (m_scrollSink)
        m_scrollSink->OnPaneClicked(m_paneId);
    if (m_host)
        m_host->OnPaneActivated();
    m_lastMouseFlags = flags;
    m_lastMouseX = point.x;
    m_lastMouseY = point.y;
    if (b != SECTOR_EDIT_NONE) {
        m_fullPaint = 1;
        if (!(flags & MK_SHIFT)) {
            m_caretColumn = m_hitColumn;
            m_caret = n;
            m_anchor = b;
            m_end = SECTOR_EDIT_NONE;
        } else {
            m_anchor = m_caret / 2;
            m_end = b;
        }
        ::SetCapture(m_hWnd);
        m_dragTimer = SetTimer(SECTOR_DRAG_TIMER, SECTOR_DRAG_INTERVAL);
        Redraw();
    }
    Default();
}

void CSectorEditWnd::OnMouseMove(UINT flags, CPoint point)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    m_lastMouseFlags = flags;
    m_lastMouseX = point.x;
    m_lastMouseY = point.y;
    m_dragging = (flags & MK_LBUTTON) ? 1 : 0;
    ULONGLONG b = HitTestByte(point);
    if (!m_dragging || m_anchor == SECTOR_EDIT_NONE || (m_end == SECTOR_EDIT_NONE && b == m_anchor)) {
        Default();
        return;
    }
    m_fullPaint = 0;
    if (b == SECTOR_EDIT_NONE) {
        CRect client;
        GetClientRect(&client);
        const int hx = m_hexAreaColumn * m_charWidth;
        const ULONGLONG visible = (ULONGLONG)std::max(m_visibleLines, 0);
        const int lastRow = client.top + m_visibleLines * m_lineHeight - 1;
        if (point.y < client.top) {
            Scroll(SB_LINEUP);
            b = HitTestByte(CPoint(point.x, client.top));
            if (b == SECTOR_EDIT_NONE)
                b = point.x < hx ? ByteOfLine(m_topLine) : ByteOfLine(m_topLine + 1);
        } else if (point.y > lastRow) {
            Scroll(SB_LINEDOWN);
            b = HitTestByte(CPoint(point.x, lastRow));
            if (b == SECTOR_EDIT_NONE)
                b = point.x < hx ? ByteOfLine(m_topLine + visible - 1) - 1 : ByteOfLine(m_topLine + visible);
        } else if (m_lineHeight > 0) {
            const long long row = point.y / m_lineHeight;
            const long long anchorRow = (long long)(LineOfByte(m_anchor) - m_topLine);
            const ULONGLONG rowByte = ByteOfLine(m_topLine + (ULONGLONG)row);
            if (anchorRow == row)
                b = point.x < hx ? rowByte : rowByte + 15;
            else if (anchorRow < row)
                b = rowByte + 15;
            else
                b = rowByte;
        }
    }
    const ULONGLONG display = GetDisplaySize();
    if (b != SECTOR_EDIT_NONE && b >= display && display != 0)
        b = display - 1;
    m_end = b;
    Redraw();
    Default();
}

void CSectorEditWnd::OnLButtonUp(UINT, CPoint point)
{
    if (m_dragTimer)
        KillTimer(m_dragTimer);
    m_dragTimer = 0;
    ::ReleaseCapture();
    if (m_anchor == SECTOR_EDIT_NONE)
        return;
    ULONGLONG n = SECTOR_EDIT_NONE;
    const ULONGLONG b = HitTestByte(point, &n);
    if (b == m_anchor) {
        m_anchor = m_end = SECTOR_EDIT_NONE;
        m_fullPaint = 0;
        m_caretColumn = m_hitColumn;
        m_caret = n;
        if (m_host)
            m_host->OnSectorChanged(GetCaretSector());
        Redraw();
    }
    Default();
}

void CSectorEditWnd::OnTimer(UINT_PTR id)
{
    if (m_dragTimer && id == m_dragTimer)
        OnMouseMove(m_lastMouseFlags, CPoint(m_lastMouseX, m_lastMouseY));
    else
        Default();
}

// ---- keys ----

void CSectorEditWnd::OnEditKey(UINT key, UINT, UINT)
{
    const ULONGLONG k0 = m_caret;
    const ULONGLONG display = GetDisplaySize();
    const ULONGLONG rowNibbles = 2 * (ULONGLONG)m_bytesPerRow;
    const ULONGLONG blockRows = (ULONGLONG)RowsPerSector();
    const bool control = ControlHeld();
    auto caretLine = [this]() { return LineOfNibble(m_caret); };
    auto scrollUpAsNeeded = [&]() {
        for (int i = 0; i < 2 && caretLine() < m_topLine; ++i)
            Scroll(SB_LINEUP);
    };
    auto scrollDownAsNeeded = [&]() {
        for (int i = 0; i < 2 && caretLine() >= m_topLine + (ULONGLONG)std::max(m_visibleLines, 0); ++i)
            Scroll(SB_LINEDOWN);
    };
    auto nextSectorNibble = [this](ULONGLONG line) { return NibbleOfSector(SectorOfLine(line) + 1); };
    // Page keys: the caret keeps its place in its row, then the view moves
    // by a page and once more when the caret would be outside it.
    auto page = [&](bool down) {
        RestoreCaret();
        const ULONGLONG line = caretLine();
        const ULONGLONG v = (ULONGLONG)std::max(m_visibleLines, 0);
        if (down ? line + v < m_totalLines : line >= v) {
            const ULONGLONG target = down ? line + v : line - v;
            ULONGLONG k = NibbleOfLine(target) + (m_caret - NibbleOfLine(line));
            if (LineInBlock(target) == blockRows && k >= nextSectorNibble(target))
                k = nextSectorNibble(target) - 2;
            m_caret = k;
        }
        Scroll(down ? SB_PAGEDOWN : SB_PAGEUP);
        const ULONGLONG now = caretLine();
        if (now < m_topLine)
            Scroll(SB_LINEUP);
        else if (now >= m_topLine + (ULONGLONG)std::max(m_visibleLines, 0))
            Scroll(SB_LINEDOWN);
    };
    const ULONGLONG step = m_editable && m_caretColumn == 1 ? 1 : 2;

    if (control && IsKey(key, 'A')) {
        const ULONGLONG data = GetDataSize();
        if (data != 0) {
            m_anchor = 0;
            m_end = data - 1;
            Redraw();
        }
    } else if (control && IsKey(key, 'G')) {
        COffsetRangeDlg dialog(this);
        dialog.m_hex = 1;
        if (dialog.DoModal() == IDOK) {
            m_fullPaint = 1;
            CString text = dialog.m_text;
            ULONGLONG value;
            if (dialog.m_hex) {
                char* buffer = text.GetBuffer(text.GetLength() + 1);
                value = ParseHex64(buffer, text.GetLength());
                text.ReleaseBuffer();
            } else {
                value = (ULONGLONG)strtoll((const char*)text, nullptr, 10);
            }
            if (value < display) {
                GoToByte(value);
                Redraw();
            }
        }
    } else if (control && IsKey(key, 'Y')) {
        Redo();
    } else if ((control && IsKey(key, 'Z')) || key == kVkBack) {
        Undo();
    } else if (key == kVkPrior) {
        page(false);
    } else if (key == kVkNext) {
        page(true);
    } else if (key == kVkEnd) {
        m_caret = display ? 2 * (display - 1) : 0;
        Scroll(SB_BOTTOM);
    } else if (key == kVkHome) {
        m_caret = 0;
        Scroll(SB_TOP);
    } else if (key == kVkLeft) {
        RestoreCaret();
        if (m_caret < step) {
            Scroll(SB_LINEUP);
        } else {
            m_caret -= step;
            scrollUpAsNeeded();
        }
    } else if (key == kVkUp) {
        RestoreCaret();
        const ULONGLONG line = caretLine();
        if (line == 1) {
            Scroll(SB_LINEUP);
        } else if (LineInBlock(line) == 1) {
            const ULONGLONG f = NibbleOfLine(line);
            const ULONGLONG g = NibbleOfLine(line - 2);
            if (f - g < m_caret - f + 1)
                m_caret = f - 2;
            else
                m_caret = g + (m_caret - f);
            scrollUpAsNeeded();
        } else if (m_caret < rowNibbles) {
            Scroll(SB_LINEUP);
        } else {
            m_caret -= rowNibbles;
            scrollUpAsNeeded();
        }
    } else if (key == kVkRight) {
        RestoreCaret();
        if (m_caret + step >= 2 * display) {
            Scroll(SB_LINEDOWN);
        } else {
            m_caret += step;
            scrollDownAsNeeded();
        }
    } else if (key == kVkDown) {
        RestoreCaret();
        const ULONGLONG line = caretLine();
        if (m_totalLines == 0 || line >= m_totalLines - 1) {
            Scroll(SB_LINEDOWN);
        } else if (LineInBlock(line) == blockRows) {
            m_caret += NibbleOfLine(line + 2) - NibbleOfLine(line);
            scrollDownAsNeeded();
        } else if (m_caret + rowNibbles >= nextSectorNibble(line)) {
            m_caret = nextSectorNibble(line) - 2;
            scrollDownAsNeeded();
        } else if (m_caret + rowNibbles >= 2 * display) {
            Scroll(SB_LINEDOWN);
        } else {
            m_caret += rowNibbles;
            scrollDownAsNeeded();
        }
    } else if (key >= 32 && !control && m_editable) {
        RestoreCaret();
        const ULONGLONG byte = m_caret / 2;
        if (byte < display) {
            if (m_caretColumn == 0) {
                SetByte(byte, (BYTE)(key & 0xFF), 1);
                m_caret += 2;
                scrollDownAsNeeded();
            } else if (HexDigitValue(key) >= 0) {
                const BYTE value = (BYTE)HexDigitValue(key);
                const BYTE current = GetByte(byte);
                const BYTE changed =
                    (m_caret & 1) ? (BYTE)((current & 0xF0) | value) : (BYTE)((value << 4) | (current & 0x0F));
                SetByte(byte, changed, 1);
                m_caret += 1;
                scrollDownAsNeeded();
            }
        }
    }
    if (m_caret != k0) {
        if (m_host)
            m_host->OnSectorChanged(GetCaretSector());
        RedrawAll();
    }
}
