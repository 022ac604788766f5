// The sector editor's model: position arithmetic, settings, moves, reset
// and the vertical scroll position.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "platform/win32/Locale.h"

#include <algorithm>
#include <new>

int g_sectorTextModes[6] = {SECTOR_TEXT_ASCII, SECTOR_TEXT_CODE_PAGE, SECTOR_TEXT_WIDE, 0, 0, 0};

namespace {
struct LocaleCodePage {
    LCID locale;
    UINT codePage;
};
// English text is code page 1252 (Western), not 1250.
const LocaleCodePage kLocaleTable[] = {
    {0x409, 1252}, {0x411, 932}, {0x804, 936}, {0x412, 949}, {0x404, 950},
};
const UINT kOtherLocaleCodePage = 1252;
// Scroll bar positions are 31-bit.
const ULONGLONG kScrollMax = 0x7FFFFFFF;
} // namespace

UINT SectorPaneCodePageOfLocale(LCID locale)
{
    for (const LocaleCodePage& row : kLocaleTable)
        if (row.locale == locale)
            return row.codePage;
    return kOtherLocaleCodePage;
}

int SectorPaneLocaleIndex(LCID locale)
{
    for (size_t i = 0; i < std::size(kLocaleTable); ++i)
        if (kLocaleTable[i].locale == locale)
            return (int)i;
    return 0;
}

int ISectorScrollSink::OnPaneScrolled(int, ULONGLONG)
{
    return 1;
}

int ISectorScrollSink::OnPaneClicked(int paneId)
{
    m_activePane = paneId;
    return 1;
}

BEGIN_MESSAGE_MAP(CSectorEditWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEACTIVATE()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CSectorEditWnd::CSectorEditWnd()
{
    const LCID locale = ResolveLocale(GetUserDefaultLCID());
    m_localeIndex = SectorPaneLocaleIndex(locale);
    m_codePage = (int)SectorPaneCodePageOfLocale(locale);
}

CSectorEditWnd::~CSectorEditWnd()
{
    m_undo.clear();
    m_redo.clear();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSectorEditWnd::CreatePane(CWnd* parent, const RECT& rect, UINT id, LPCSTR text)
{
    LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    return CreateEx(WS_EX_CLIENTEDGE, cls, text, WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id);
}

CDiskVolume* CSectorEditWnd::GetVolume() const
{
    return m_document ? m_document->m_volume : nullptr;
}

int CSectorEditWnd::AllocBuffer()
{
    return EnsureCacheFor(SECTOR_CACHE_MIN_SLOTS) ? 1 : 0;
}

bool CSectorEditWnd::EnsureCacheFor(int slots)
{
    slots = std::max(slots, SECTOR_CACHE_MIN_SLOTS);
    const size_t bytes = (size_t)slots * (size_t)GetSectorSize() + (size_t)m_bytesPerRow;
    if (slots == m_cacheSlots && m_sectorBuffer.size() == bytes)
        return true;
    try {
        std::vector<BYTE> buffer(bytes, 0);
        m_sectorBuffer.swap(buffer);
        m_loadedDiskSectors.assign((size_t)slots, 0);
        m_loadedSizes.assign((size_t)slots, 0);
        m_loadedWhole.assign((size_t)slots, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_cacheSlots = slots;
    ForgetLoadedSectors();
    return true;
}

void CSectorEditWnd::ForgetLoadedSectors()
{
    m_firstLoadedSector = SECTOR_EDIT_NONE;
    m_loadedCount = 0;
}

// ---- accessors ----

int CSectorEditWnd::GetSectorSize() const
{
    const CDiskVolume* v = GetVolume();
    return v && v->m_sectorSize ? v->m_sectorSize : 512;
}

int CSectorEditWnd::GetSectorsPerCluster() const
{
    const CDiskVolume* v = GetVolume();
    return v && v->m_sectorsPerCluster ? v->m_sectorsPerCluster : 1;
}

int CSectorEditWnd::GetClusterBytes() const
{
    return GetSectorSize() * GetSectorsPerCluster();
}

ULONGLONG CSectorEditWnd::GetSectorCount()
{
    const ULONGLONG d = GetDisplaySize();
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    return d / s + (d % s ? 1 : 0);
}

ULONGLONG CSectorEditWnd::GetDiskSectorCount() const
{
    const CDiskVolume* v = GetVolume();
    return v ? v->GetDiskSectorCount() : 0;
}

ULONGLONG CSectorEditWnd::ClusterToSector(DWORD cluster) const
{
    const CDiskVolume* v = GetVolume();
    return v ? v->ClusterToSector(cluster) : 0;
}

DWORD CSectorEditWnd::SectorToCluster(ULONGLONG sector) const
{
    const CDiskVolume* v = GetVolume();
    return v ? v->SectorToCluster(sector) : 0;
}

// ---- arithmetic ----

int CSectorEditWnd::RowsPerSector() const
{
    const int s = GetSectorSize();
    return (s + m_bytesPerRow - 1) / m_bytesPerRow;
}

ULONGLONG CSectorEditWnd::LineOfNibble(ULONGLONG nibble) const
{
    const ULONGLONG b = nibble / 2;
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    return (b / s) * (ULONGLONG)(RowsPerSector() + 1) + (b % s) / (ULONGLONG)m_bytesPerRow + 1;
}

ULONGLONG CSectorEditWnd::ByteOfLine(ULONGLONG line) const
{
    const ULONGLONG block = (ULONGLONG)RowsPerSector() + 1;
    const ULONGLONG s = line / block;
    const ULONGLONG k = line % block;
    return s * (ULONGLONG)GetSectorSize() + (k > 0 ? k - 1 : 0) * (ULONGLONG)m_bytesPerRow;
}

ULONGLONG CSectorEditWnd::SectorOfLine(ULONGLONG line) const
{
    return line / ((ULONGLONG)RowsPerSector() + 1);
}

ULONGLONG CSectorEditWnd::LineInBlock(ULONGLONG line) const
{
    return line % ((ULONGLONG)RowsPerSector() + 1);
}

ULONGLONG CSectorEditWnd::HeaderLineOfSector(ULONGLONG sector) const
{
    return sector * ((ULONGLONG)RowsPerSector() + 1);
}

ULONGLONG CSectorEditWnd::SectorOfNibble(ULONGLONG nibble) const
{
    return LineOfNibble(nibble) / ((ULONGLONG)RowsPerSector() + 1);
}

ULONGLONG CSectorEditWnd::CaretLineOfNibble(ULONGLONG nibble) const
{
    const ULONGLONG line = LineOfNibble(nibble);
    return LineInBlock(line) == 1 ? line - 1 : line;
}

ULONGLONG CSectorEditWnd::ClusterOfNibble(ULONGLONG nibble) const
{
    return SectorToCluster(SectorOfNibble(nibble));
}

ULONGLONG CSectorEditWnd::GetTotalLines()
{
    const ULONGLONG d = GetDisplaySize();
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    const ULONGLONG r = (ULONGLONG)m_bytesPerRow;
    ULONGLONG lines = (d / s) * ((ULONGLONG)RowsPerSector() + 1);
    if (d % s)
        lines += ((d % s) + r - 1) / r + 1;
    return lines;
}

// ---- settings ----

int CSectorEditWnd::SetMarkRanges(const SectorMarkRange* ranges, int count)
{
    m_marks.clear();
    if (count <= 0 || !ranges)
        return 0;
    try {
        m_marks.assign(ranges, ranges + count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Redraw();
    return 1;
}

int CSectorEditWnd::SetScrollSink(int paneId, int coupled, ISectorScrollSink* sink)
{
    m_paneId = paneId;
    m_coupled = coupled;
    m_scrollSink = sink;
    if (coupled && sink)
        sink->OnPaneScrolled(paneId, GetCaretByte());
    return 1;
}

int CSectorEditWnd::SetTextModeByIndex(unsigned index)
{
    if (index > 5)
        return 0;
    m_textMode = g_sectorTextModes[index];
    RedrawAll();
    return 1;
}

void CSectorEditWnd::SetCodePage(int codePage)
{
    m_codePage = codePage;
    RedrawAll();
}

void CSectorEditWnd::Redraw()
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSectorEditWnd::RedrawAll()
{
    m_fullRepaintRequested = 1;
    Redraw();
}

void CSectorEditWnd::ReloadAndRedraw()
{
    ForgetLoadedSectors();
    RedrawAll();
}

// ---- moving ----

int CSectorEditWnd::SetCaret(ULONGLONG nibble, int keepSelection)
{
    m_caret = nibble;
    const ULONGLONG line = CaretLineOfNibble(nibble);
    const bool inView = line >= m_topLine && line < m_topLine + (ULONGLONG)std::max(m_visibleLines, 0);
    if (keepSelection || !inView)
        m_topLine = line;
    if (!keepSelection)
        m_anchor = m_end = SECTOR_EDIT_NONE;
    SetTopLineAndRedraw(m_topLine);
    return 1;
}

int CSectorEditWnd::GoToSector(ULONGLONG sector)
{
    m_anchor = m_end = SECTOR_EDIT_NONE;
    m_topLine = LineOfNibble(2 * sector * (ULONGLONG)GetSectorSize()) - 1;
    m_caret = NibbleOfLine(m_topLine);
    if (m_host)
        m_host->OnSectorChanged(sector);
    SetTopLineAndRedraw(m_topLine);
    return 1;
}

int CSectorEditWnd::GoToCluster(DWORD cluster)
{
    return GoToSector(ClusterToSector(cluster));
}

int CSectorEditWnd::GoToClusterIndex(int n)
{
    // 64-bit: a file's clusters beyond 4 GiB are reached too.
    const ULONGLONG index = (ULONGLONG)(DWORD)n;
    return SetCaret(index * 2 * (ULONGLONG)GetClusterBytes(), 0);
}

void CSectorEditWnd::SetTopLineAndRedraw(ULONGLONG line)
{
    SetTopLine(line);
    RedrawAll();
}

// ---- selection ----

int CSectorEditWnd::GetSelection(ULONGLONG& anchor, ULONGLONG& end) const
{
    anchor = m_anchor;
    end = m_end;
    return m_anchor != SECTOR_EDIT_NONE && m_end != SECTOR_EDIT_NONE ? 1 : 0;
}

void CSectorEditWnd::SetSelection(ULONGLONG anchor, ULONGLONG end, int noMove)
{
    if (!noMove)
        GoToByte(anchor);
    m_anchor = anchor;
    m_end = end;
    Redraw();
}

// ---- reset ----

BOOL CSectorEditWnd::ResetView()
{
    const BOOL dropped = HasUnwrittenEdits();
    m_undo.clear();
    m_redo.clear();
    ForgetLoadedSectors();
    m_topLine = 0;
    m_caret = 0;
    m_anchor = m_end = SECTOR_EDIT_NONE;
    m_paintedAnchor = m_paintedEnd = SECTOR_EDIT_NONE;
    m_paintedCaret = SECTOR_EDIT_NONE;
    m_dataSize = GetDataSize();
    if (m_host)
        m_host->OnPaneReset();
    RedrawAll();
    return dropped;
}

// ---- scrolling ----

void CSectorEditWnd::UpdateScrollRange()
{
    if (!m_hWnd)
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = (int)std::min<ULONGLONG>(m_totalLines, kScrollMax);
    info.nPage = (UINT)std::max(m_visibleLines, 0);
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CSectorEditWnd::SetTopLine(ULONGLONG line)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!m_hWnd || !::GetScrollInfo(m_hWnd, SB_VERT, &info)) {
        info.nMax = (int)std::min<ULONGLONG>(m_totalLines, kScrollMax);
        info.nPage = (UINT)std::max(m_visibleLines, 0);
        info.nPos = 0;
    }
    const ULONGLONG total = m_totalLines;
    const ULONGLONG page = info.nPage;
    const ULONGLONG maximum = (ULONGLONG)std::max(info.nMax, 0);
    if (total >= page && line > total - page)
        line = total - page;
    const bool notify = m_scrollSink && m_coupled && line != (ULONGLONG)(LONGLONG)info.nPos;
    m_topLine = line;
    ULONGLONG position = line;
    if (total > page && total > maximum && maximum > page) {
        // Sources of more than 2^31 lines map onto the 31-bit range.
        position = (ULONGLONG)((unsigned __int128)line * (maximum - page) / (total - page));
    }
    position = std::min(position, kScrollMax);
    int readBack = (int)position;
    if (m_hWnd) {
        ::SetScrollPos(m_hWnd, SB_VERT, (int)position, TRUE);
        readBack = ::GetScrollPos(m_hWnd, SB_VERT);
    }
    if (readBack == (int)position && notify)
        m_scrollSink->OnPaneScrolled(m_paneId, ByteOfLine(m_topLine));
}
