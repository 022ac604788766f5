#include "sectortools/ui/DumpViewWnd.h"

#include "sectortools/ui/ByteFieldInput.h"
#include "core/TextFormat.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "ui/DrawFunctions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "ＭＳ ゴシック" in code page 932.
const char kFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr UINT_PTR kDragTimer = 1;
constexpr ULONGLONG kNone = ~0ULL;
constexpr int kBarCap = 0x7FFFFFFF;

void CreateRowFont(CFont& font)
{
    font.CreateFont(12, 0, 0, 0, 400, FALSE, FALSE, FALSE, 128, 0, 0, 2, 17, kFace);
}

bool IsLetterOrDigit(UINT key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

} // namespace

BEGIN_MESSAGE_MAP(CDumpViewWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CDumpViewWnd::RegisterWindowClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = kClassName;
    registered = ::RegisterClass(&wc) != 0;
}

CDumpViewWnd::CDumpViewWnd()
{
    RegisterWindowClass();
}

CDumpViewWnd::~CDumpViewWnd() = default;

int CDumpViewWnd::CreateBuffer(int offsetDigits, int capacity)
{
    m_offsetDigits = offsetDigits;
    auto buffer = std::make_unique<CHexEditBuffer>((ULONGLONG)std::max(capacity, 0));
    if (capacity <= 0 || !buffer->Open()) {
        m_buffer.reset();
        return 0;
    }
    // Empty, with every index at 0 whatever the open left there.
    buffer->Fill(nullptr, 0);
    m_buffer = std::move(buffer);
    return 1;
}

void CDumpViewWnd::SetData(const BYTE* bytes, int count)
{
    if (!m_buffer)
        return;
    m_buffer->Fill(bytes, bytes && count > 0 ? (ULONGLONG)count : 0);
    const ULONGLONG size = m_buffer->GetSize();
    if (m_caret > 2 * size)
        m_caret = 2 * size;
    m_anchor = m_end = kNone;
    if (m_hWnd)
        Invalidate(FALSE);
}

int CDumpViewWnd::GetData(BYTE* buffer, int max) const
{
    if (!m_buffer || !buffer || max <= 0)
        return 0;
    const int n = (int)std::min<ULONGLONG>((ULONGLONG)max, m_buffer->GetSize());
    for (int i = 0; i < n; ++i)
        buffer[i] = m_buffer->GetByte((ULONGLONG)i);
    return n;
}

void CDumpViewWnd::SetCaret(ULONGLONG nibble)
{
    m_caret = std::min(nibble, 2 * GetDataSize64());
    EnsureCaretVisible();
}

// ---- layout and painting ----

ULONGLONG CDumpViewWnd::ComputeTotalRows() const
{
    const ULONGLONG perRow = (ULONGLONG)std::max(m_bytesPerRow, 1);
    const ULONGLONG rows = (GetDataSize64() + perRow - 1) / perRow;
    return std::max(rows, m_caret / (2 * perRow) + 1);
}

void CDumpViewWnd::UpdateScrollRange()
{
    if (!m_hWnd)
        return;
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE};
    info.nMin = 0;
    m_scaled = m_totalRows > (ULONGLONG)kBarCap;
    info.nMax = m_scaled ? kBarCap : (int)m_totalRows;
    info.nPage = (UINT)std::max(m_visibleRows, 0);
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CDumpViewWnd::ScrollToRow(ULONGLONG row)
{
    const ULONGLONG page = (ULONGLONG)std::max(m_visibleRows, 0);
    const ULONGLONG last = m_totalRows > page ? m_totalRows - page : 0;
    m_topRow = std::min(row, last);
    if (m_hWnd) {
        SCROLLINFO info{sizeof info, SIF_POS};
        ULONGLONG pos = m_topRow;
        if (m_scaled && last)
            pos = (ULONGLONG)((unsigned __int128)m_topRow * (ULONGLONG)(kBarCap - page) / last);
        info.nPos = (int)std::min<ULONGLONG>(pos, (ULONGLONG)kBarCap);
        ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
        Invalidate(FALSE);
    }
}

void CDumpViewWnd::EnsureCaretVisible()
{
    const ULONGLONG row = CaretRow();
    if (row < m_topRow)
        m_topRow = row;
    else if (m_visibleRows > 0 && row >= m_topRow + (ULONGLONG)m_visibleRows)
        m_topRow = row - (ULONGLONG)m_visibleRows + 1;
    ScrollToRow(m_topRow);
}

void CDumpViewWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!m_backBuffer.PaintThrough(dc, client, [&](CDC& memory) { PaintRows(memory, client); }))
        PaintRows(dc, client);
}

void CDumpViewWnd::Layout(CDC& dc, const CRect& client)
{
    const CSize cell = dc.GetTextExtent("0", 1);
    m_charWidth = cell.cx;
    m_charHeight = cell.cy;
    m_rowHeight = m_charHeight + 1;
    if (m_charWidth <= 0 || m_rowHeight <= 1)
        return;
    m_bytesPerRow = std::max(1, (client.Width() / m_charWidth - m_offsetDigits) / 3);
    m_visibleRows = client.Height() / m_rowHeight;
    m_offsetTextLength = m_offsetDigits + 2;
    m_totalRows = ComputeTotalRows();
    UpdateScrollRange();
}

void CDumpViewWnd::LayoutNow()
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    CFont font;
    CreateRowFont(font);
    CFont* oldFont = dc.SelectObject(&font);
    CRect client;
    GetClientRect(&client);
    Layout(dc, client);
    dc.SelectObject(oldFont);
}

void CDumpViewWnd::OnSize(UINT, int, int)
{
    LayoutNow();
    Invalidate(FALSE);
}

void CDumpViewWnd::PaintRows(CDC& dc, const CRect& client)
{
    CFont font;
    CreateRowFont(font);
    CFont* oldFont = dc.SelectObject(&font);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    Layout(dc, client);
    if (m_charWidth <= 0 || m_rowHeight <= 1) {
        dc.SelectObject(oldFont);
        return;
    }
    {
        SCROLLINFO info{sizeof info, SIF_POS};
        if (::GetScrollInfo(m_hWnd, SB_VERT, &info)) {
            ULONGLONG row = (ULONGLONG)std::max(info.nPos, 0);
            const ULONGLONG page = (ULONGLONG)std::max(m_visibleRows, 0);
            if (m_scaled && m_totalRows > page)
                row = (ULONGLONG)((unsigned __int128)row * (m_totalRows - page) / (ULONGLONG)(kBarCap - page));
            m_topRow = row;
        }
    }
    const bool focused = ::GetFocus() == m_hWnd;
    const ULONGLONG size = GetDataSize64();
    const ULONGLONG perRow = (ULONGLONG)m_bytesPerRow;
    const bool selection = HasSelection();
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    std::string text;
    for (int i = 0; i < m_visibleRows && m_topRow + (ULONGLONG)i < m_totalRows; ++i) {
        const ULONGLONG start = (m_topRow + (ULONGLONG)i) * perRow;
        CNumberText offset(start, m_offsetDigits, '0');
        text = offset.Format(10);
        text += "  ";
        m_offsetTextLength = (int)text.size();
        char pair[4];
        for (ULONGLONG k = 0; k < perRow; ++k) {
            if (start + k < size) {
                std::snprintf(pair, sizeof pair, "%02x ", m_buffer->GetByte(start + k));
                text += pair;
            } else {
                text += "   ";
            }
        }
        const int y = i * m_rowHeight;
        dc.TextOut(0, y, text.c_str(), (int)text.size());
        if (selection) {
            const ULONGLONG low = SelectionLow(), high = SelectionHigh();
            for (ULONGLONG k = 0; k < perRow; ++k) {
                const ULONGLONG b = start + k;
                if (b >= size || b < low || b > high)
                    continue;
                const int x = (int)(3 * k + (ULONGLONG)m_offsetTextLength) * m_charWidth - m_charWidth / 2;
                DrawXorRect(&dc, CRect(x + 1, y + 1, x + 3 * m_charWidth - 1, y + m_rowHeight - 1), RGB(255, 255, 0));
            }
            if (focused)
                ::HideCaret(m_hWnd);
        } else if (CaretRow() == m_topRow + (ULONGLONG)i) {
            const ULONGLONG c = m_caret % (2 * perRow);
            m_caretPoint = CPoint((int)((ULONGLONG)m_offsetTextLength + c + c / 2) * m_charWidth, y);
            if (focused) {
                SetCaretPos(m_caretPoint);
                ::ShowCaret(m_hWnd);
            }
        }
    }
    if (m_offsetTextLength == 0)
        m_offsetTextLength = m_offsetDigits + 2;
    m_prevLow = selection ? SelectionLow() : kNone;
    m_prevHigh = selection ? SelectionHigh() : kNone;
    m_prevCaret = m_caret;
    dc.SelectObject(oldFont);
}

// ---- scrolling ----

void CDumpViewWnd::Scroll(int code)
{
    const ULONGLONG visible = (ULONGLONG)std::max(m_visibleRows, 0);
    if (visible >= m_totalRows) {
        if (m_topRow != 0)
            ScrollToRow(0);
        return;
    }
    const ULONGLONG last = m_totalRows - visible;
    ULONGLONG row = m_topRow;
    switch (code) {
    case SB_LINEUP: row = row ? row - 1 : 0; break;
    case SB_LINEDOWN: row = std::min(row + 1, last); break;
    case SB_PAGEUP: row = row > visible ? row - visible : 0; break;
    case SB_PAGEDOWN: row = std::min(row + visible, last); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO info{sizeof info, SIF_ALL};
        if (!::GetScrollInfo(m_hWnd, SB_VERT, &info))
            return;
        ULONGLONG pos = (ULONGLONG)std::max(code == SB_THUMBTRACK ? info.nTrackPos : info.nPos, 0);
        if (m_scaled)
            pos = (ULONGLONG)((unsigned __int128)pos * last / (ULONGLONG)(kBarCap - (int)visible));
        row = pos;
        break;
    }
    case SB_TOP: row = 0; break;
    case SB_BOTTOM: row = last; break;
    default: return;
    }
    ScrollToRow(std::min(row, last));
}

void CDumpViewWnd::OnVScroll(UINT code, UINT, CWnd*)
{
    Scroll((int)code);
}

BOOL CDumpViewWnd::OnMouseWheel(UINT, short delta, CPoint)
{
    if (delta > 0)
        Scroll(SB_LINEUP);
    else if (delta < 0)
        Scroll(SB_LINEDOWN);
    return TRUE;
}

void CDumpViewWnd::FollowCaretUp()
{
    for (int i = 0; i < 2 && CaretRow() < m_topRow; ++i)
        Scroll(SB_LINEUP);
}

void CDumpViewWnd::FollowCaretDown()
{
    for (int i = 0; i < 2 && CaretRow() >= m_topRow + (ULONGLONG)std::max(m_visibleRows, 0); ++i) {
        m_totalRows = ComputeTotalRows();
        UpdateScrollRange();
        Scroll(SB_LINEDOWN);
    }
}

// ---- keys ----

void CDumpViewWnd::PrepareCaretMove()
{
    EnsureCaretVisible();
    if (!ShiftDown())
        m_anchor = m_end = kNone;
}

void CDumpViewWnd::MakeCaret()
{
    const int width = m_insert ? 2 : std::max(m_charWidth, 1);
    CreateSolidCaret(width, std::max(m_rowHeight, 1));
    SetCaretPos(m_caretPoint);
    if (m_caretShown)
        ShowCaret();
    else
        HideCaret();
}

void CDumpViewWnd::HandleKey(UINT key, UINT, UINT)
{
    if (!m_buffer)
        return;
    m_totalRows = ComputeTotalRows();
    const ULONGLONG oldCaret = m_caret;
    const ULONGLONG size = m_buffer->GetSize();
    const ULONGLONG perRow = (ULONGLONG)std::max(m_bytesPerRow, 1);
    const ULONGLONG visible = (ULONGLONG)std::max(m_visibleRows, 1);
    const bool shift = ShiftDown();
    bool changed = false;
    const int digit = HexDigitValue(key);
    if (ControlDown()) {
        switch (key) {
        case 'C':
        case 'c': Copy(); changed = true; break;
        case 'V':
        case 'v': Paste(); changed = true; break;
        case 'X':
        case 'x': Cut(); changed = true; break;
        default: return;
        }
    } else if (key == VK_BACK || key == VK_DELETE) {
        if (HasSelection()) {
            DeleteSelection();
            changed = true;
        } else {
            EnsureCaretVisible();
            if (m_caret % 2)
                --m_caret;
            if (key == VK_BACK) {
                if (m_caret < 2)
                    return;
                m_caret -= 2;
            }
            if (m_caret / 2 < m_buffer->GetSize()) {
                m_buffer->DeleteByte(m_caret / 2);
                changed = true;
            }
            FollowCaretUp();
        }
    } else if (key == VK_PRIOR || key == VK_NEXT) {
        PrepareCaretMove();
        const ULONGLONG step = visible * 2 * perRow;
        if (key == VK_PRIOR && CaretRow() >= visible)
            m_caret -= step;
        else if (key == VK_NEXT && CaretRow() + visible < m_totalRows)
            m_caret = std::min(m_caret + step, 2 * size);
        Scroll(key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
    } else if (key == VK_END) {
        PrepareCaretMove();
        m_caret = 2 * size;
        m_totalRows = ComputeTotalRows();
        UpdateScrollRange();
        Scroll(SB_BOTTOM);
    } else if (key == VK_HOME) {
        PrepareCaretMove();
        m_caret = 0;
        Scroll(SB_TOP);
    } else if (key == VK_LEFT || key == VK_UP) {
        PrepareCaretMove();
        const ULONGLONG step = key == VK_UP ? 2 * perRow : (shift ? 2 : 1);
        m_caret = m_caret > step ? m_caret - step : 0;
        FollowCaretUp();
    } else if (key == VK_RIGHT || key == VK_DOWN) {
        PrepareCaretMove();
        const ULONGLONG step = key == VK_DOWN ? 2 * perRow : (shift ? 2 : 1);
        m_caret = std::min(m_caret + step, 2 * size);
        FollowCaretDown();
    } else if (key == VK_INSERT) {
        m_insert = !m_insert;
        m_caretShown = 1;
        if (::GetFocus() == m_hWnd)
            MakeCaret();
        Invalidate(FALSE);
    } else if (digit >= 0) {
        if (HasSelection()) {
            DeleteSelection();
        } else {
            EnsureCaretVisible();
            m_anchor = m_end = kNone;
        }
        const ULONGLONG at = m_caret / 2;
        const BYTE old = m_buffer->GetByte(at);
        BYTE value;
        bool stored = true;
        if (m_caret % 2) {
            value = BYTE((old & 0xF0) | digit);
        } else if (m_insert) {
            stored = m_buffer->InsertByte(at, 0) != 0;
            value = BYTE(digit << 4);
        } else {
            value = BYTE((digit << 4) | (old & 0x0F));
        }
        if (stored && m_buffer->SetByte(at, value)) {
            ++m_caret;
            changed = true;
        }
        FollowCaretDown();
    } else {
        return;
    }
    const bool moved = m_caret != oldCaret;
    if (moved && shift && key != VK_BACK && key != VK_DELETE && digit < 0) {
        if (m_anchor == kNone)
            m_anchor = oldCaret / 2;
        m_end = m_caret / 2;
    }
    if (moved)
        Invalidate(FALSE);
    if (changed)
        NotifyChanged();
}

void CDumpViewWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (!IsLetterOrDigit(key) || ControlDown())
        HandleKey(key, repeat, flags);
}

void CDumpViewWnd::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (IsLetterOrDigit(ch) && !ControlDown())
        HandleKey(ch, repeat, flags);
}

void CDumpViewWnd::NotifyChanged()
{
    m_totalRows = ComputeTotalRows();
    if (m_hWnd)
        Invalidate(FALSE);
    if (m_notify)
        m_notify->OnEditChange(FALSE);
}

// ---- editing ----

void CDumpViewWnd::DeleteSelection()
{
    if (!m_buffer || !HasSelection())
        return;
    const ULONGLONG low = SelectionLow();
    m_buffer->DeleteRange(m_anchor, m_end);
    m_caret = 2 * std::min(low, m_buffer->GetSize());
    EnsureCaretVisible();
    m_anchor = m_end = kNone;
}

void CDumpViewWnd::InsertAtCaret(const BYTE* bytes, ULONGLONG count)
{
    if (!m_buffer || !bytes || !count)
        return;
    if (HasSelection())
        DeleteSelection();
    if (m_insert)
        m_buffer->InsertAt(m_caret / 2, bytes, count);
    else
        m_buffer->OverwriteAt(m_caret / 2, bytes, count);
}

void CDumpViewWnd::Copy()
{
    if (!m_buffer || !HasSelection())
        return;
    const ULONGLONG low = SelectionLow();
    const ULONGLONG high = std::min(SelectionHigh(), m_buffer->GetSize() ? m_buffer->GetSize() - 1 : 0);
    if (high < low || low >= m_buffer->GetSize())
        return;
    const SIZE_T count = (SIZE_T)(high - low + 1);
    SetClipboardBytes(count, count, [&](BYTE* b, char* t) {
        for (SIZE_T i = 0; i < count; ++i) {
            const BYTE value = m_buffer->GetByte(low + i);
            b[i] = value;
            t[i] = value >= 0x20 && value < 0x7F ? (char)value : '.';
        }
    });
}

void CDumpViewWnd::Cut()
{
    if (!HasSelection())
        return;
    Copy();
    DeleteSelection();
}

void CDumpViewWnd::Paste()
{
    HGLOBAL block = GetClipboardBytes();
    if (!block)
        return;
    const SIZE_T size = GlobalSize(block);
    if (const auto* bytes = (const BYTE*)GlobalLock(block)) {
        InsertAtCaret(bytes, size);
        GlobalUnlock(block);
    }
    GlobalFree(block);
}

// ---- mouse ----

ULONGLONG CDumpViewWnd::HitTest(CPoint point) const
{
    if (m_charWidth <= 0 || m_rowHeight <= 0 || point.x < 0 || point.y < 0)
        return kNone;
    CRect client;
    GetClientRect(&client);
    if (point.x >= client.right || point.y >= client.bottom)
        return kNone;
    const int column = point.x / m_charWidth, row = point.y / m_rowHeight;
    if (row >= m_visibleRows || column < m_offsetTextLength)
        return kNone;
    const int d = column - m_offsetTextLength;
    const ULONGLONG nibble = (ULONGLONG)(d - d / 3);
    const ULONGLONG perRow = (ULONGLONG)std::max(m_bytesPerRow, 1);
    if (nibble >= 2 * perRow)
        return kNone;
    const ULONGLONG pos = (m_topRow + (ULONGLONG)row) * 2 * perRow + nibble;
    const ULONGLONG end = 2 * GetDataSize64();
    if (pos < end)
        return pos;
    if (pos < end + 2)
        return end;
    return kNone;
}

void CDumpViewWnd::OnLButtonDown(UINT flags, CPoint point)
{
    const ULONGLONG hit = HitTest(point);
    SetFocus();
    m_lastMouseFlags = flags;
    m_lastMousePoint = point;
    if (hit == kNone)
        return;
    if (flags & MK_SHIFT) {
        m_anchor = m_caret / 2;
        m_end = hit / 2;
    } else {
        m_caret = hit;
        m_anchor = hit / 2;
        m_end = kNone;
    }
    ::SetCapture(m_hWnd);
    m_dragTimer = SetTimer(kDragTimer, 10);
    Invalidate(FALSE);
}

void CDumpViewWnd::OnTimer(UINT_PTR id)
{
    if (id == kDragTimer && m_dragTimer)
        OnMouseMove(m_lastMouseFlags, m_lastMousePoint);
}

void CDumpViewWnd::OnMouseMove(UINT flags, CPoint point)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    m_lastMouseFlags = flags;
    m_lastMousePoint = point;
    m_buttonDown = (flags & MK_LBUTTON) != 0;
    const ULONGLONG hit = HitTest(point);
    ULONGLONG b = hit == kNone ? kNone : hit / 2;
    if (!m_buttonDown || m_anchor == kNone || (m_end == kNone && b == m_anchor))
        return;
    const ULONGLONG perRow = (ULONGLONG)std::max(m_bytesPerRow, 1);
    auto rowToByte = [&](ULONGLONG r) { return r * perRow; };
    if (b == kNone) {
        CRect client;
        GetClientRect(&client);
        const int ox = m_offsetTextLength * m_charWidth;
        const int lastPixel = client.top + m_visibleRows * m_rowHeight - 1;
        if (point.y < client.top) {
            Scroll(SB_LINEUP);
            const ULONGLONG again = HitTest(CPoint(point.x, client.top));
            b = again != kNone ? again / 2 : point.x < ox ? rowToByte(m_topRow) : rowToByte(m_topRow + 1);
        } else if (point.y > lastPixel) {
            Scroll(SB_LINEDOWN);
            const ULONGLONG again = HitTest(CPoint(point.x, lastPixel));
            const ULONGLONG below = rowToByte(m_topRow + (ULONGLONG)m_visibleRows);
            b = again != kNone ? again / 2 : point.x < ox ? (below ? below - 1 : 0) : below;
        } else {
            const ULONGLONG row = (ULONGLONG)(m_rowHeight > 0 ? point.y / m_rowHeight : 0);
            const ULONGLONG anchorRow = m_anchor / perRow;
            const ULONGLONG here = m_topRow + row;
            if (anchorRow == here)
                b = point.x < ox ? rowToByte(here) : rowToByte(here) + perRow - 1;
            else if (anchorRow < here)
                b = rowToByte(here) + perRow - 1;
            else
                b = rowToByte(here);
        }
    }
    const ULONGLONG size = GetDataSize64();
    if (b >= size && size != 0)
        b = size - 1;
    m_end = b;
    m_caret = 2 * b;
    Invalidate(FALSE);
}

void CDumpViewWnd::OnLButtonUp(UINT, CPoint point)
{
    if (m_dragTimer) {
        KillTimer(kDragTimer);
        m_dragTimer = 0;
    }
    ::ReleaseCapture();
    m_buttonDown = 0;
    const ULONGLONG hit = HitTest(point);
    if (m_anchor != kNone && hit != kNone && hit / 2 == m_anchor) {
        m_anchor = m_end = kNone;
        m_caret = hit;
        Invalidate(FALSE);
    }
}

// ---- focus ----

void CDumpViewWnd::OnSetFocus(CWnd*)
{
    MakeCaret();
    Invalidate(FALSE);
}

void CDumpViewWnd::OnKillFocus(CWnd*)
{
    ::DestroyCaret();
}
