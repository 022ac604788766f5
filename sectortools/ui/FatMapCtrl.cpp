/*
 * Shows the FAT as a grid of numbered cells and handles its scrolling, cursor, hit tests and drag
 * selection. Layout turns the font and window size into columns, rows and cell sizes, on which the
 * rest depends; with no columns or rows, moves and hit tests do nothing. Column c of visible row r
 * stands for index (m_topRow + r) * m_cols + c, which HitTest computes from a point and
 * GetPositionRect turns back into a rectangle. A drag runs from OnLButtonDown through
 * OnMouseMoveAt, repeated by a timer, to OnLButtonUp, which may start RunRangeFill.
 */
#include "sectortools/ui/FatMapCtrl.h"

#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "sectortools/ui/FatMapDropTarget.h"
#include "sectortools/ui/OffsetRangeDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int g_currentFatCopy = -1;

namespace {

int DecimalDigits(ULONGLONG value)
{
    // Starts at 1 because 0 is written with one digit too; 4086 gives 4.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

ULONGLONG CeilDiv(ULONGLONG a, ULONGLONG b)
{
    // 10 cells in rows of 4 need 3 rows. A zero divisor gives 0 instead of a division fault.
    return b ? (a + b - 1) / b : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CFatMapCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CFatMapCtrl::CFatMapCtrl() = default;

CFatMapCtrl::~CFatMapCtrl()
{
    // The drop target holds a pointer to this map, so it is revoked before the map's members go.
    if (m_dropTarget)
        m_dropTarget->Revoke();
    ClearUndo();
    ClearRedo();
}

LPCSTR CFatMapCtrl::RegisterMapClass()
{
    // Changing the size changes the number of columns and so moves nearly every cell, hence the
    // full redraw in both directions. Without CS_DBLCLKS Windows would send no double-click
    // messages.
    return AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
}

void CFatMapCtrl::Initialize()
{
    CRect client;
    GetClientRect(&client);
    // Created without WS_VISIBLE, so the edit stays hidden at first. The map's own window must
    // exist by now, as it is the parent.
    m_edit.Create(WS_CHILD | ES_NUMBER | ES_RIGHT, client, this, IDC_FAT_MAP_EDIT);
    LoadEntries();
    if (!m_dropTarget)
        m_dropTarget = std::make_unique<CFatMapDropTarget>();
    m_dropTarget->Register(this);
    m_dropTarget->m_map = this;
}

CDiskVolume* CFatMapCtrl::GetVolume() const
{
    return m_doc ? m_doc->m_volume : nullptr;
}

ULONGLONG CFatMapCtrl::GetLastCluster() const
{
    const CDiskVolume* volume = GetVolume();
    return volume ? volume->GetLastClusterNumber() : 0;
}

ULONGLONG CFatMapCtrl::GetClusterCount() const
{
    const CDiskVolume* volume = GetVolume();
    return volume ? volume->m_clusterCount : 0;
}

BOOL CFatMapCtrl::IsValidCluster(ULONGLONG value)
{
    const CDiskVolume* volume = GetVolume();
    return volume && value >= volume->GetFirstClusterNumber() && value <= GetLastCluster();
}

void CFatMapCtrl::SetMarkedList(int count, const DWORD* values)
{
    // Null or an empty count removes the old marks. Otherwise the values are copied, so the
    // caller's array may go afterwards.
    if (!values || count <= 0)
        m_list.clear();
    else
        m_list.assign(values, values + count);
}

void CFatMapCtrl::ClearSelection()
{
    m_selStart = m_selEnd = FAT_MAP_NONE;
    Invalidate();
}

CString CFatMapCtrl::FormatPadded(ULONGLONG value) const
{
    char text[32];
    // With m_digits at 4, 37 becomes 0037. The minimum of 1 covers a call made before Layout has
    // set the width.
    std::snprintf(text, sizeof text, "%0*llu", std::max(m_digits, 1), (unsigned long long)value);
    return CString(text);
}

void CFatMapCtrl::RefreshMarkIndex()
{
    // The sorted copy answers as a scan of m_list would; it is made again
    // whenever the list differs from the one it was made of.
    if (m_markList && m_markIndexOf != m_list) {
        // The copy in the original order is needed for the comparison: the sorted one would differ
        // from any list that is not in ascending order, and would be rebuilt each time.
        m_markIndexOf = m_list;
        m_markIndex = m_list;
        std::sort(m_markIndex.begin(), m_markIndex.end());
    }
}

bool CFatMapCtrl::IsMarked(ULONGLONG index)
{
    // An index above 32 bits is refused before the cast, which would otherwise turn 0x100000005
    // into 5. The answer is only as fresh as the last RefreshMarkIndex, since this method does not
    // call it.
    if (!m_markList || m_markIndex.empty() || index > 0xFFFFFFFFull)
        return false;
    return std::binary_search(m_markIndex.begin(), m_markIndex.end(), (DWORD)index);
}

// ---- layout and painting ----

void CFatMapCtrl::Layout(CDC& dc)
{
    const CSize zero = dc.GetTextExtent("0", 1);
    m_charWidth = zero.cx;
    m_charHeight = zero.cy;
    CRect client;
    GetClientRect(&client);
    m_clientLeft = client.left;
    m_clientTop = client.top;
    m_clientWidth = client.Width();
    m_clientHeight = client.Height();
    // With a last cluster of 4086 and digits 8 by 16 pixels, a cell takes 4 * 8 + 4 = 36 by 20
    // pixels and the cells begin at 48. A client area of 500 by 300 then holds (500 - 32 - 24) /
    // 36 = 12 columns and (300 - 16) / 20 = 14 rows.
    m_digits = DecimalDigits(GetLastCluster());
    m_cellsLeft = m_clientLeft + m_digits * m_charWidth + 16;
    m_cellWidth = m_digits * m_charWidth + 4;
    m_cellHeight = m_charHeight + 4;
    const int width = m_clientWidth - m_digits * m_charWidth - 24;
    // A window too small for one cell gives 0 columns, which other methods test for before they
    // divide.
    m_cols = width > 0 && m_cellWidth > 0 ? width / m_cellWidth : 0;
    const int height = m_clientHeight - 16;
    m_rows = height > 0 && m_cellHeight > 0 ? height / m_cellHeight : 0;
}

void CFatMapCtrl::LayoutFromWindow()
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    Layout(dc);
}

void CFatMapCtrl::OnSize(UINT, int, int)
{
    LayoutFromWindow();
    // Keeps the entry at the top left in the top row: 10 columns with top row 6 begin at index 60,
    // which 12 columns show in row 5. With m_prevCols at 0, as after Reset, the map goes to the
    // top.
    if (m_cols != m_prevCols && m_cols != 0)
        m_topRow = (ULONGLONG)m_prevCols * m_topRow / (ULONGLONG)m_cols;
    // No rows past the table's end: its last row stays the lowest shown.
    if (m_cols > 0) {
        const ULONGLONG tableRows = GetLastCluster() / (ULONGLONG)m_cols + 1;
        const ULONGLONG rows = (ULONGLONG)std::max(m_rows, 0);
        if (m_topRow + rows > tableRows) {
            m_topRow = tableRows > rows ? tableRows - rows : 0;
            m_extraRows = 0;
            ::SetScrollPos(m_hWnd, SB_VERT, (int)std::min<ULONGLONG>(m_topRow, 0x7FFFFFFF), TRUE);
        }
    }
    Default();
}

// ---- scrolling ----

void CFatMapCtrl::UpdateScrollBar()
{
    if (!m_hWnd)
        return;
    ULONGLONG dataRows = 0;
    ULONGLONG maxRows = 0;
    if (m_cols != 0) {
        dataRows = CeilDiv(GetEntryCount(), (ULONGLONG)m_cols);
        maxRows = CeilDiv(GetLastCluster(), (ULONGLONG)m_cols);
    }
    const ULONGLONG rows = (ULONGLONG)std::max(m_rows, 0);
    if (dataRows < rows)
        dataRows = rows;
    // Once the thumb is let go, the extra rows shrink to what the shown page still needs. With 20
    // data rows, 10 extra, top row 15 and 8 visible rows, 15 + 8 - 20 = 3 remain. Clearing the
    // flag makes this happen once per release.
    if (m_thumbReleased && dataRows + (ULONGLONG)m_extraRows > m_topRow + rows) {
        const long long extra = (long long)(m_topRow + rows) - (long long)dataRows;
        m_extraRows = extra > 0 ? (int)std::min<long long>(extra, 0x7FFFFFFF) : 0;
        m_thumbReleased = 0;
    }
    const ULONGLONG total = std::min(dataRows + (ULONGLONG)std::max(m_extraRows, 0), maxRows);
    const ULONGLONG page = std::max<ULONGLONG>(rows, 1);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE | SIF_RANGE;
    info.nPage = (UINT)page;
    info.nMin = 0;
    // nMax is inclusive, so 20 rows give 19. When all rows fit in the page, the range is made one
    // row longer than the page, because Windows hides a scroll bar whose page covers its whole
    // range.
    const ULONGLONG maximum = (page < total ? total : page + 1) - 1;
    info.nMax = (int)std::min<ULONGLONG>(maximum, 0x7FFFFFFF);
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CFatMapCtrl::OnScroll(int code)
{
    // Comes before any change to m_topRow, so the edit is closed while its cell is still in place.
    CommitEdit();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!m_hWnd || !::GetScrollInfo(m_hWnd, SB_VERT, &info))
        return;
    // The highest position Windows allows for this range: nMax 19 with a page of 8 gives 12.
    const long long lastPosition = (long long)info.nMax - (long long)info.nPage + 1;
    const ULONGLONG page = std::max<UINT>(info.nPage, 1);
    auto up = [this](ULONGLONG n) {
        // Scrolling up gives back the extra rows first. If fewer than n are left they all go, and
        // the bar gets its shorter range at once.
        if ((ULONGLONG)std::max(m_extraRows, 0) < n) {
            m_extraRows = 0;
            UpdateScrollBar();
        } else {
            m_extraRows -= (int)n;
        }
        m_topRow = m_topRow > n ? m_topRow - n : 0;
    };
    auto down = [this, lastPosition](ULONGLONG n) {
        m_topRow += n;
        // Going beyond the bar's end lengthens the range by the excess: from 12 with a last
        // position of 12, one line down adds one extra row. The range must grow before
        // SetScrollPos below, or Windows would hold the position at the old end.
        if ((long long)m_topRow > lastPosition) {
            const long long excess = (long long)m_topRow - std::max(lastPosition, 0LL);
            m_extraRows = (int)std::min<long long>((long long)m_extraRows + excess, 0x7FFFFFFF);
            UpdateScrollBar();
        }
    };
    switch (code) {
    case SB_LINEUP:
        up(1);
        break;
    case SB_LINEDOWN:
        down(1);
        break;
    case SB_PAGEUP:
        up(page);
        break;
    case SB_PAGEDOWN:
        down(page);
        break;
    case SB_THUMBPOSITION:
        // nTrackPos has 32 bits, while the scroll message carries just 16 for the position. Only
        // the release sets the flag; during tracking the range stays as it is under the thumb.
        m_topRow = (ULONGLONG)std::max(info.nTrackPos, 0);
        m_thumbReleased = 1;
        break;
    case SB_THUMBTRACK:
        m_topRow = (ULONGLONG)std::max(info.nTrackPos, 0);
        break;
    case SB_TOP:
        m_extraRows = 0;
        UpdateScrollBar();
        m_topRow = 0;
        break;
    case SB_BOTTOM: {
        m_extraRows = 0;
        UpdateScrollBar();
        // Read again because dropping the extra rows has just changed the range, so lastPosition
        // is out of date.
        SCROLLINFO now{};
        now.cbSize = sizeof now;
        now.fMask = SIF_ALL;
        ::GetScrollInfo(m_hWnd, SB_VERT, &now);
        const long long position = (long long)now.nMax - (long long)now.nPage + 1;
        m_topRow = (ULONGLONG)std::max(position, 0LL);
        break;
    }
    default:
        return;
    }
    ::SetScrollPos(m_hWnd, SB_VERT, (int)std::min<ULONGLONG>(m_topRow, 0x7FFFFFFF), TRUE);
    Invalidate();
}

void CFatMapCtrl::OnVScroll(UINT code, UINT, CWnd*)
{
    OnScroll((int)code);
}

BOOL CFatMapCtrl::OnMouseWheel(UINT, short, CPoint)
{
    return (BOOL)Default();
}

void CFatMapCtrl::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

// ---- keys and moves ----

void CFatMapCtrl::GoTo(ULONGLONG index)
{
    if (m_cols == 0 || m_rows == 0)
        return;
    CommitEdit();
    index = std::min(index, GetLastCluster());
    m_cursor = index;
    const ULONGLONG row = index / (ULONGLONG)m_cols;
    if (row < m_topRow)
        m_topRow = row;
    // Scrolls no further than needed: with 14 visible rows from row 0, a move to row 20 makes row
    // 7 the top and row 20 the lowest. A target already on the page leaves m_topRow alone.
    if (row >= m_topRow + (ULONGLONG)m_rows)
        m_topRow = row - (ULONGLONG)m_rows + 1;
    if (m_hWnd) {
        ::SetScrollPos(m_hWnd, SB_VERT, (int)std::min<ULONGLONG>(m_topRow, 0x7FFFFFFF), TRUE);
        Invalidate();
    }
}

void CFatMapCtrl::OnKey(CWnd*, UINT key, UINT, UINT)
{
    if (m_cols == 0 || m_rows == 0)
        return;
    const ULONGLONG last = GetLastCluster();
    const ULONGLONG cols = (ULONGLONG)m_cols;
    const ULONGLONG page = cols * (ULONGLONG)m_rows;
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (key) {
    case VK_PRIOR:
        // Each movement key first goes to the cursor's present place, which commits the edit and
        // brings back a cursor that scrolling had left off the page.
        GoTo(m_cursor);
        // The cursor moves by a full page or not at all, while the view scrolls in either case.
        if (m_cursor >= page)
            m_cursor -= page;
        OnScroll(SB_PAGEUP);
        break;
    case VK_NEXT:
        GoTo(m_cursor);
        if (m_cursor + page <= last)
            m_cursor += page;
        OnScroll(SB_PAGEDOWN);
        break;
    case VK_END:
        GoTo(m_cursor);
        if (m_cursor != GetLastIndex())
            GoTo(GetLastIndex());
        break;
    case VK_HOME:
        GoTo(m_cursor);
        if (m_cursor != 0) {
            m_cursor = 0;
            OnScroll(SB_TOP);
        }
        break;
    case VK_LEFT:
    case VK_UP: {
        GoTo(m_cursor);
        const ULONGLONG step = key == VK_LEFT ? 1 : cols;
        if (m_cursor >= step) {
            m_cursor -= step;
            // One line is enough: GoTo has put the cursor on the page, and the step changes its
            // row by at most one.
            if (m_cursor / cols < m_topRow)
                OnScroll(SB_LINEUP);
        }
        Invalidate();
        break;
    }
    case VK_RIGHT:
    case VK_DOWN: {
        GoTo(m_cursor);
        const ULONGLONG step = key == VK_RIGHT ? 1 : cols;
        if (m_cursor + step <= last) {
            m_cursor += step;
            if (m_cursor / cols >= m_topRow + (ULONGLONG)m_rows)
                OnScroll(SB_LINEDOWN);
        }
        Invalidate();
        break;
    }
    case 'G':
    case 'g': {
        if (!control)
            break;
        COffsetRangeDlg dialog(m_owner ? m_owner->GetOwnerWindow() : GetParent());
        if (dialog.DoModal() != IDOK)
            break;
        ULONGLONG value = 0;
        if (dialog.m_hex == 1) {
            std::vector<char> text(dialog.m_text.GetString(), dialog.m_text.GetString() + dialog.m_text.GetLength());
            text.push_back('\0');
            value = ParseHex64(text.data(), dialog.m_text.GetLength());
        } else {
            value = std::strtoull(dialog.m_text.GetString(), nullptr, 10);
        }
        if (value < last)
            GoTo(value);
        break;
    }
    default:
        break;
    }
}

// ---- hit tests ----

ULONGLONG CFatMapCtrl::HitTest(int x, int y)
{
    // These fields are also what OnMouseMoveAt measures a drag against, so it has to call HitTest
    // before it uses them.
    m_cellsX = m_clientLeft + 8 + m_digits * m_charWidth + 8;
    m_cellsY = m_clientTop + 8;
    m_cellsWidth = m_cols * m_cellWidth;
    m_cellsHeight = m_rows * m_cellHeight;
    if (m_cols <= 0 || m_rows <= 0 || m_cellWidth <= 0 || m_cellHeight <= 0)
        return FAT_MAP_NONE;
    // Tested before the divisions, which round toward zero: a point 5 pixels left of the cells
    // would otherwise fall into column 0.
    if (x < m_cellsX || y < m_cellsY)
        return FAT_MAP_NONE;
    const int dx = x - m_cellsX;
    const int dy = y - m_cellsY;
    const int c = dx / m_cellWidth;
    const int r = dy / m_cellHeight;
    // Each cell is (x, y, x + width - 1, y + height - 1), its right and
    // bottom edges outside: the last pixel column and row belong to none.
    if (c >= m_cols || r >= m_rows || dx % m_cellWidth == m_cellWidth - 1 || dy % m_cellHeight == m_cellHeight - 1)
        return FAT_MAP_NONE;
    // With 12 columns and top row 3, column 4 of visible row 2 is index (3 + 2) * 12 + 4 = 64.
    // Places after the last cluster in the final row count as no cell.
    const ULONGLONG i = (m_topRow + (ULONGLONG)r) * (ULONGLONG)m_cols + (ULONGLONG)c;
    return i > GetLastCluster() ? FAT_MAP_NONE : i;
}

BOOL CFatMapCtrl::GetPositionRect(ULONGLONG index, CRect& rect)
{
    if (m_cols <= 0 || m_rows <= 0)
        return FALSE;
    const ULONGLONG first = m_topRow * (ULONGLONG)m_cols;
    const ULONGLONG count = (ULONGLONG)m_cols * (ULONGLONG)m_rows;
    // The order of the tests matters, as index - first would wrap around for an index above the
    // page.
    if (index < first || index - first >= count)
        return FALSE;
    // The reverse of HitTest: index 64 with the page starting at 36 gives offset 28, so column 4
    // of visible row 2.
    const int offset = (int)(index - first);
    const int x = m_clientLeft + 8 + m_digits * m_charWidth + 8 + (offset % m_cols) * m_cellWidth;
    const int y = m_clientTop + 8 + (offset / m_cols) * m_cellHeight;
    rect = CRect(x, y, x + m_cellWidth - 1, y + m_cellHeight - 1);
    return TRUE;
}

BOOL CFatMapCtrl::GetCellRect(ULONGLONG index, CRect& rect)
{
    // The visible cells in order: the scan ends at the first one above the
    // last cluster number.
    if (index > GetLastCluster())
        return FALSE;
    return GetPositionRect(index, rect);
}

// ---- mouse ----

void CFatMapCtrl::OnMouseMove(UINT flags, CPoint point)
{
    OnMouseMoveAt(flags, point);
    Default();
}

void CFatMapCtrl::OnMouseMoveAt(UINT flags, CPoint point)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    const ULONGLONG hit = HitTest(point.x, point.y);
    if (m_owner)
        m_owner->ShowHoverText(hit != FAT_MAP_NONE ? FormatPadded(hit) : CString());
    // Kept so that OnTimer can repeat this move while the mouse stands still.
    m_mouseFlags = flags;
    m_mousePos = point;
    m_dragging = (flags & MK_LBUTTON) ? 1 : 0;
    if (!m_dragging || m_selStart == FAT_MAP_NONE || m_cols <= 0 || m_cellWidth <= 0 || m_cellHeight <= 0)
        return;
    const ULONGLONG cols = (ULONGLONG)m_cols;
    const ULONGLONG last = GetLastCluster();
    const int x = point.x;
    const int y = point.y;
    const int cellsRight = m_cellsX + m_cellsWidth - 1;
    const bool withinColumns = m_cellsLeft <= x && x <= cellsRight;
    if (hit != FAT_MAP_NONE) {
        m_selEnd = hit;
        Invalidate();
    } else if (y < m_cellsY) {
        // Above the cells the selection ends in the row before the page, in the pointer's column.
        // With 12 columns of 36 pixels from 48, x = 195 is 284 pixels from the right edge, which
        // rounds up to 8 cells; 8 back from the page's first index is column 4. Left or right of
        // the columns, k is 0 and the end is the first visible cell.
        const ULONGLONG k = withinColumns ? CeilDiv((ULONGLONG)(cellsRight - x), (ULONGLONG)m_cellWidth) : 0;
        const ULONGLONG first = m_topRow * cols;
        m_selEnd = first > k ? first - k : 0;
        Invalidate();
        OnScroll(SB_LINEUP);
    } else if (y < m_cellsY + m_cellsHeight - 1) {
        const long long p = (y - m_cellsY) / m_cellHeight;
        // The start's row relative to the page, negative if it has scrolled off the top. With 12
        // columns, top row 0 and the pointer in row 3, a start in row 1 puts the end at 35, the
        // end of row 2, and a start in row 5 puts it at 48, the beginning of row 4.
        const long long a = (long long)(m_selStart / cols) - (long long)m_topRow;
        if (p == a)
            m_selEnd = x < m_cellsLeft ? (m_topRow + (ULONGLONG)p) * cols : (m_topRow + (ULONGLONG)p + 1) * cols - 1;
        else if (a < p)
            m_selEnd = (m_topRow + (ULONGLONG)p) * cols - 1;
        else
            m_selEnd = (m_topRow + (ULONGLONG)p + 1) * cols;
        m_selEnd = std::min(m_selEnd, last);
        Invalidate();
    } else {
        ULONGLONG end = (m_topRow + (ULONGLONG)m_rows) * cols - 1;
        // Below the cells the end lies in the row after the page, under the pointer: 147 pixels
        // into the columns rounds up to 5 cells, less one, which is column 4.
        if (withinColumns)
            end = (m_topRow + (ULONGLONG)m_rows) * cols + CeilDiv((ULONGLONG)(x - m_cellsLeft), (ULONGLONG)m_cellWidth) - 1;
        m_selEnd = std::min(end, last);
        Invalidate();
        // Scrolls last, because the end was computed from the m_topRow that this changes.
        OnScroll(SB_LINEDOWN);
    }
}

void CFatMapCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    Default();
    if (m_owner)
        m_owner->OnMapClicked();
    const ULONGLONG hit = HitTest(point.x, point.y);
    if (hit == FAT_MAP_NONE)
        return;
    ::SetCapture(m_hWnd);
    m_mouseFlags = flags;
    m_mousePos = point;
    m_savedCursor = m_cursor;
    // A mouse held still outside the cells sends no moves; the timer repeats the last one, so the
    // map keeps scrolling.
    m_timerId = SetTimer(FAT_MAP_DRAG_TIMER, FAT_MAP_DRAG_INTERVAL);
    // With Ctrl the range runs from an existing start, or else from the cursor, to the clicked
    // cell. A plain press sets just the start; without an end, OnLButtonUp starts no range fill.
    if (flags & MK_CONTROL) {
        if (m_selStart == FAT_MAP_NONE)
            m_selStart = m_cursor;
        m_selEnd = hit;
    } else {
        m_selStart = hit;
        m_selEnd = FAT_MAP_NONE;
    }
    Invalidate();
    CommitEdit();
}

void CFatMapCtrl::OnLButtonUp(UINT, CPoint point)
{
    // A press that missed the cells has set no start, so its release ends here.
    if (m_selStart == FAT_MAP_NONE)
        return;
    if (m_timerId)
        KillTimer(m_timerId);
    m_timerId = 0;
    ::ReleaseCapture();
    m_cursor = m_savedCursor;
    const ULONGLONG hit = HitTest(point.x, point.y);
    // Releasing on the start cell is a click, even after a drag that went elsewhere and came back,
    // and moves the cursor instead of filling.
    if (hit == m_selStart) {
        m_cursor = hit;
    } else if (m_selEnd != FAT_MAP_NONE) {
        // A drag upwards or to the left has its end below its start; the swap puts the lower index
        // first for RunRangeFill.
        if (m_selEnd < m_selStart)
            std::swap(m_selStart, m_selEnd);
        if (m_selStart < GetClusterCount())
            RunRangeFill();
    }
    m_selStart = m_selEnd = FAT_MAP_NONE;
    Invalidate();
}

void CFatMapCtrl::OnTimer(UINT_PTR)
{
    // A timer message still queued when the button was released finds the id at 0 and is ignored.
    if (m_timerId)
        OnMouseMoveAt(m_mouseFlags, m_mousePos);
    Default();
}

void CFatMapCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    OnRightButton(flags, point.x, point.y);
    Default();
}

void CFatMapCtrl::OnRButtonUp(UINT, CPoint point)
{
    Default();
    if (!m_owner)
        return;
    CPoint screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    m_owner->ShowMapContextMenu(screen);
}

void CFatMapCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    Default();
    OnDoubleClick(flags, point.x, point.y);
}

void CFatMapCtrl::Reset()
{
    // The edit is closed before the entries are loaded again and the undo lists emptied, so
    // nothing pending carries over into the fresh table.
    CommitEdit();
    m_topRow = 0;
    m_prevCols = m_prevRows = 0;
    m_cursor = 0;
    m_extraRows = 0;
    m_thumbReleased = 0;
    m_selStart = m_selEnd = FAT_MAP_NONE;
    m_prevSelLo = m_prevSelHi = FAT_MAP_NONE;
    if (m_owner)
        m_owner->ResetTitle();
    LoadEntries();
    ClearUndo();
    ClearRedo();
    if (m_hWnd)
        Invalidate();
}
