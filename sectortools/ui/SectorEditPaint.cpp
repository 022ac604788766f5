// The sector editor's painting: the sector cache, the font and the row
// length, header and data lines, slack and marks, the inverted selection
// and the caret bar, full off-screen paints and incremental toggles.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/CodePageText.h"
#include "core/DiskVolume.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/StringTable.h"
#include "sectortools/SectorRowText.h"
#include "ui/DrawFunctions.h"

#include <algorithm>
#include <cstring>

namespace {
const UINT IDS_HEADER_LINE = 51752;
const UINT IDS_HEADER_SIZE = 51753;
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kSlackColor = 0x0000FF;
const COLORREF kCaretColor = 0xFFFF00;
// "ＭＳ ゴシック" in code page 932.
const char kEditorFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// Replaces the first "%s" or "%d" of a text by value.
std::string FillIn(std::string text, const std::string& value)
{
    size_t at = text.find('%');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != 's' && text[at + 1] != 'd')
        at = text.find('%', at + 1);
    if (at == std::string::npos || at + 1 >= text.size())
        return text + value;
    return text.replace(at, 2, value);
}

// Glyph widths of the editor font through the DC, cached per byte.
class CDcCellMeasure : public ISectorCellMeasure {
public:
    CDcCellMeasure(CDC& dc, int cell) : m_dc(dc), m_cell(cell) { std::fill(std::begin(m_single), std::end(m_single), -1); }
    int TextWidth(const char* text, int count) override
    {
        if (count == 1) {
            int& w = m_single[(BYTE)text[0]];
            if (w < 0)
                w = m_dc.GetTextExtent(text, 1).cx;
            return w;
        }
        return m_dc.GetTextExtent(text, count).cx;
    }
    int CellWidth() const override { return m_cell; }

private:
    CDC& m_dc;
    int m_cell;
    int m_single[256];
};

bool InRange(ULONGLONG b, ULONGLONG first, ULONGLONG last)
{
    return first != SECTOR_EDIT_NONE && b >= first && b <= last;
}
} // namespace

// ---- the sector cache ----

long long CSectorEditWnd::BufferOffsetOfByte(ULONGLONG offset) const
{
    if (m_firstLoadedSector == SECTOR_EDIT_NONE || m_loadedCount <= 0)
        return -1;
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    const ULONGLONG sector = offset / s;
    if (sector < m_firstLoadedSector || sector >= m_firstLoadedSector + (ULONGLONG)m_loadedCount)
        return -1;
    const ULONGLONG at = offset - m_firstLoadedSector * s;
    return at < m_sectorBuffer.size() ? (long long)at : -1;
}

int CSectorEditWnd::LoadVisibleSectors()
{
    CEntryReader reader;
    if (!OpenReader(reader))
        return 0;
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    ULONGLONG wanted = (GetVisibleBytes() + s - 1) / s + 1;
    wanted = std::min<ULONGLONG>(wanted, 1u << 20);
    if (!EnsureCacheFor((int)wanted)) {
        CloseReader(reader);
        return 0;
    }
    const int count = (int)std::min<ULONGLONG>(wanted, (ULONGLONG)m_cacheSlots);
    const int result = LoadSectors(reader, SectorOfLine(m_topLine), count);
    CloseReader(reader);
    return result;
}

int CSectorEditWnd::LoadSectors(CEntryReader& reader, ULONGLONG first, int count)
{
    const size_t s = (size_t)GetSectorSize();
    count = std::min(count, m_cacheSlots);
    if (count <= 0 || m_sectorBuffer.size() < (size_t)count * s)
        return 0;
    // Sectors already held from first on move to the front.
    int kept = 0;
    if (m_firstLoadedSector != SECTOR_EDIT_NONE && m_loadedCount > 0 && first >= m_firstLoadedSector &&
        first < m_firstLoadedSector + (ULONGLONG)m_loadedCount) {
        const int from = (int)(first - m_firstLoadedSector);
        kept = std::min(m_loadedCount - from, count);
        if (from > 0) {
            memmove(m_sectorBuffer.data(), m_sectorBuffer.data() + (size_t)from * s, (size_t)kept * s);
            std::move(m_loadedDiskSectors.begin() + from, m_loadedDiskSectors.begin() + from + kept,
                      m_loadedDiskSectors.begin());
            std::move(m_loadedSizes.begin() + from, m_loadedSizes.begin() + from + kept, m_loadedSizes.begin());
            std::move(m_loadedWhole.begin() + from, m_loadedWhole.begin() + from + kept, m_loadedWhole.begin());
        }
    }
    const ULONGLONG sectors = GetSectorCount();
    CDiskVolume* volume = GetVolume();
    int attempted = -1;
    for (int i = kept; i < count; ++i) {
        if (first + (ULONGLONG)i >= sectors) {
            if (i == 0)
                return 0;
            break;
        }
        attempted = i;
        BYTE* slot = m_sectorBuffer.data() + (size_t)i * s;
        const ULONGLONG zeroFilled = volume ? volume->GetOperationZeroFilled() : 0;
        const int got = ReadSectors(reader, slot, first + (ULONGLONG)i, 1);
        if (got <= 0) {
            memset(slot, 0, s);
            m_loadedDiskSectors[(size_t)i] = 0;
            m_loadedSizes[(size_t)i] = 0;
            m_loadedWhole[(size_t)i] = 0;
            continue;
        }
        m_loadedWhole[(size_t)i] = !volume || volume->GetOperationZeroFilled() == zeroFilled;
        m_loadedDiskSectors[(size_t)i] = MapToDiskSector(reader, first + (ULONGLONG)i);
        m_loadedSizes[(size_t)i] = 0;
        const ULONGLONG index = first + (ULONGLONG)i;
        if (volume && m_document && ClusterToSector(SectorToCluster(index)) == index) {
            // The recognisers measure from the volume sector that holds the slot.
            ULONGLONG size = s;
            if (m_document->GetFileTypes().DetectFileType(*m_document, nullptr, m_loadedDiskSectors[(size_t)i], slot,
                                                          size, 1, nullptr, 0) >= 0)
                m_loadedSizes[(size_t)i] = (int)std::min<ULONGLONG>(size, 0x7FFFFFFF);
        }
    }
    if (attempted >= kept)
        ApplyEditsToBuffer(m_sectorBuffer.data() + (size_t)kept * s, first + (ULONGLONG)kept,
                           first + (ULONGLONG)attempted);
    m_firstLoadedSector = first;
    m_loadedCount = count;
    return 1;
}

CString CSectorEditWnd::HeaderTextOfDiskSector(ULONGLONG sector) const
{
    const int radix = GetNumberRadix();
    CString sectorText = Uint64ToText(sector, radix);
    CString clusterText = Uint64ToText(SectorToCluster(sector), radix);
    return CString(
        FillIn(FillIn(LoadStringText(IDS_HEADER_LINE), (const char*)clusterText), (const char*)sectorText).c_str());
}

CString CSectorEditWnd::HeaderLineText(int slot) const
{
    const ULONGLONG sector = slot >= 0 && slot < (int)m_loadedDiskSectors.size() ? m_loadedDiskSectors[(size_t)slot] : 0;
    std::string line = (const char*)HeaderTextOfDiskSector(sector);
    const int size = slot >= 0 && slot < (int)m_loadedSizes.size() ? m_loadedSizes[(size_t)slot] : 0;
    if (size != 0) {
        const ULONGLONG c = (ULONGLONG)GetClusterBytes();
        const ULONGLONG clusters = ((ULONGLONG)(DWORD)size + c - 1) / c;
        line += FillIn(FillIn(LoadStringText(IDS_HEADER_SIZE), std::to_string(size)), std::to_string(clusters));
    }
    return CString(line.c_str());
}

// ---- painting ----

int CSectorEditWnd::OnMouseActivate(CWnd* top, UINT hit, UINT message)
{
    m_fullRepaintRequested = 1;
    return CWnd::OnMouseActivate(top, hit, message);
}

void CSectorEditWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if ((m_fullPaint || m_fullRepaintRequested) &&
        m_buffer.PaintThrough(dc, client, [&](CDC& memory) { PaintLines(memory, client, true); }))
        return;
    PaintLines(dc, client, false);
}

void CSectorEditWnd::PaintLines(CDC& dc, const CRect& client, bool full)
{
    if (full)
        DrawColorRect(&dc, client, kWhite);
    auto finish = [this]() {
        m_fullPaint = 1;
        m_fullRepaintRequested = 0;
    };
    if (!m_document || !m_document->IsSourceSet() || (NeedsFileRecord() && !m_record)) {
        finish();
        return;
    }
    CFont font;
    // A cell height of 12: the face has no internal leading, so its em is
    // 12 pixels too; asked as the em, the substituted face keeps half-width
    // glyphs at whole pixels (6) and full-width ones at exactly two cells.
    font.CreateFont(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, 128, 0, 0, 2, 17, kEditorFace);
    CFont* oldFont = dc.SelectObject(&font);
    const CSize cell = dc.GetTextExtent("0", 1);
    m_charWidth = cell.cx;
    m_charHeight = cell.cy;
    m_lineHeight = cell.cy + 1;
    if (m_charWidth <= 0 || m_lineHeight <= 0) {
        dc.SelectObject(oldFont);
        finish();
        return;
    }

    // Row length from the width; the view stays on the same data.
    int k = (client.Width() / m_charWidth - 76) / 66;
    if (k < 0)
        k = 0;
    const int rowLength = 16 * k + 16;
    if (rowLength != m_bytesPerRow) {
        const bool header = LineInBlock(m_topLine) == 0;
        const ULONGLONG sector = SectorOfLine(m_topLine);
        const ULONGLONG topByte = ByteOfLine(m_topLine);
        m_bytesPerRow = rowLength;
        m_topLine = header ? HeaderLineOfSector(sector) : LineOfByte(topByte);
        m_sectorBuffer.clear();
        m_cacheSlots = 0;
        ForgetLoadedSectors();
    }
    m_visibleLines = client.Height() / m_lineHeight;
    m_totalLines = GetTotalLines();
    const ULONGLONG displaySize = GetDisplaySize();
    const ULONGLONG dataSize = GetDataSize();
    const int S = GetSectorSize();
    const int R = m_bytesPerRow;

    if (!LoadVisibleSectors()) {
        dc.SelectObject(oldFont);
        finish();
        return;
    }

    // Mark colours of the visible bytes.
    const ULONGLONG topByte = ByteOfLine(m_topLine);
    const ULONGLONG visibleBytes = GetVisibleBytes();
    std::vector<COLORREF> marks;
    if (!m_marks.empty() && visibleBytes > 0) {
        marks.assign((size_t)visibleBytes, 0);
        for (const SectorMarkRange& range : m_marks) {
            const ULONGLONG first = std::max<ULONGLONG>(range.first, topByte);
            const ULONGLONG last = std::min<ULONGLONG>(range.last, topByte + visibleBytes - 1);
            for (ULONGLONG b = first; b <= last && range.last >= range.first; ++b)
                marks[(size_t)(b - topByte)] = range.color;
        }
    }

    UpdateScrollRange();
    SetTopLine(m_topLine);

    // The selection now and at the last paint, sorted; a lone caret is its byte.
    ULONGLONG selFirst, selLast, oldFirst, oldLast;
    const bool selected = m_anchor != SECTOR_EDIT_NONE && m_end != SECTOR_EDIT_NONE;
    if (selected) {
        selFirst = std::min(m_anchor, m_end);
        selLast = std::max(m_anchor, m_end);
    } else {
        selFirst = selLast = m_caret / 2;
    }
    const bool wasSelected = m_paintedAnchor != SECTOR_EDIT_NONE && m_paintedEnd != SECTOR_EDIT_NONE;
    if (wasSelected) {
        oldFirst = std::min(m_paintedAnchor, m_paintedEnd);
        oldLast = std::max(m_paintedAnchor, m_paintedEnd);
    } else {
        oldFirst = oldLast = m_paintedCaret == SECTOR_EDIT_NONE ? SECTOR_EDIT_NONE : m_paintedCaret / 2;
    }

    // A code page the layer cannot convert (1151 of the hosts' boxes) shows plain ASCII.
    const int textMode =
        m_textMode == SECTOR_TEXT_WIDE && !IsValidCodePage((UINT)m_codePage) ? SECTOR_TEXT_ASCII : m_textMode;
    CDcCellMeasure measure(dc, m_charWidth);
    ClearCodePageTextCarry();
    bool split = false;
    const int offsetDigits = SectorOffsetDigits(displaySize);
    m_hexAreaColumn = offsetDigits + 2;
    m_textAreaColumn = SectorTextColumn(m_hexAreaColumn, R);
    const int w = m_charWidth, h = m_lineHeight;
    const COLORREF textColor = dc.GetTextColor();
    bool toggledAny = false;
    for (int y = 0; y < m_visibleLines && m_topLine + (ULONGLONG)y < m_totalLines; ++y) {
        const ULONGLONG line = m_topLine + (ULONGLONG)y;
        const ULONGLONG sector = SectorOfLine(line);
        const int slot = (int)(sector - m_firstLoadedSector);
        const ULONGLONG inBlock = LineInBlock(line);
        if (inBlock == 0) {
            if (full) {
                const CString header = HeaderLineText(slot);
                dc.TextOut(0, y * h, header);
            }
            dc.MoveTo(0, y * h - 1);
            dc.LineTo(w * (76 + 66 * k), y * h - 1);
            continue;
        }
        const ULONGLONG rowOffset = ByteOfLine(line);
        SectorRowPlace place;
        place.rowOffset = rowOffset;
        place.offsetInSector = (int)(rowOffset - sector * (ULONGLONG)S);
        place.bytesPerRow = R;
        place.sectorSize = S;
        place.displaySize = displaySize;
        place.offsetDigits = offsetDigits;
        const long long at = BufferOffsetOfByte(rowOffset);
        const bool cached = at >= 0 && slot >= 0 && slot < m_loadedCount;
        const BYTE* bytes = cached ? m_sectorBuffer.data() + at : nullptr;
        const int shown = cached ? SectorRowByteCount(place) : 0;
        std::string row = BuildSectorRowDigits(place, bytes);
        row += "  ";
        row += BuildSectorRowText(bytes, shown, textMode, (UINT)m_codePage, split, measure);
        if (full) {
            dc.TextOut(0, y * h, row.c_str(), (int)row.size());
            if (dataSize != displaySize || !marks.empty()) {
                for (int i = 0; i < shown; ++i) {
                    const ULONGLONG b = rowOffset + (ULONGLONG)i;
                    COLORREF color;
                    if (b >= dataSize)
                        color = kSlackColor;
                    else if (!marks.empty() && b - topByte < marks.size())
                        color = marks[(size_t)(b - topByte)];
                    else
                        continue;
                    dc.SetTextColor(color);
                    const int column = m_hexAreaColumn + 3 * i + 2 * (i / 16);
                    dc.TextOut(column * w, y * h, row.c_str() + column, 2);
                }
                dc.SetTextColor(textColor);
            }
        }
        // Selection cells and the caret bar.
        for (int i = 0; i < shown; ++i) {
            const ULONGLONG b = rowOffset + (ULONGLONG)i;
            const bool inSelection = InRange(b, selFirst, selLast);
            const bool inPainted = InRange(b, oldFirst, oldLast);
            const int digitLeft = (m_hexAreaColumn + 3 * i + 2 * (i / 16)) * w - w / 2;
            const CRect digitCell(digitLeft, y * h, digitLeft + 3 * w - 1, y * h + h - 1);
            const int textLeft = (m_textAreaColumn + i) * w;
            const CRect textCell(textLeft, y * h, textLeft + w - 1, y * h + h - 1);
            if (full ? inSelection : inSelection != inPainted) {
                DrawXorRect(&dc, digitCell, kWhite);
                DrawXorRect(&dc, textCell, kWhite);
                toggledAny = true;
            }
            if (!m_editable)
                continue;
            const bool barNeeded = toggledAny || (!full && selected != wasSelected);
            if (!barNeeded)
                continue;
            auto drawBar = [&](ULONGLONG caret, int column) {
                int left = digitCell.left + w / 4;
                if (caret & 1)
                    left += w + w / 4;
                const CRect digitBar(left, y * h + h - 3, left + w + w / 2 - 1, y * h + h - 2);
                const CRect textBar(textCell.left, y * h + h - 3, textCell.right, y * h + h - 2);
                DrawXorRect(&dc, column ? digitBar : textBar, kCaretColor);
            };
            if (!selected && b == m_caret / 2)
                drawBar(m_caret, m_caretColumn);
            if (!full && !wasSelected && m_paintedCaret != SECTOR_EDIT_NONE && b == m_paintedCaret / 2)
                drawBar(m_paintedCaret, m_paintedCaretColumn);
        }
    }
    m_paintedAnchor = m_anchor;
    m_paintedEnd = m_end;
    m_selectionFirst = selFirst;
    m_selectionLast = selLast;
    m_paintedCaret = m_caret;
    m_paintedCaretColumn = m_caretColumn;
    dc.SelectObject(oldFont);
    finish();
}
