/*
 * Turns the BIFF records of an Excel workbook stream into a model of sheets, cells, strings and
 * formats, then has a text writer print that model. ConvertExcelWorkbook opens the stream and
 * ReadWorkbookRecords cuts it into records for ProcessBiffRecord; the ones it declines go byte by
 * byte to the shared-string parser. Records lean on state left by earlier ones: the first BOF
 * fixes the version, later ones move m_sheetIndex, shared strings must be in place before cells
 * refer to them, and a text formula waits for its STRING record. New cells are made in SetCell,
 * which enforces the limits.
 */
#include "doctext/ExcelWorkbookModel.h"

#include "doctext/ExcelPreviewText.h"
#include "engine/Ole2ChainStream.h"
#include "office/Ole2Storage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Built from single bytes, so the address may be odd and the host's byte order does not matter: 34
// 12 gives 0x1234.
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// The bytes are widened to DWORD before the shift, since p[3] << 24 on an int would run into the
// sign bit.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// "%.15g" of the value.
std::string DoubleText(double v)
{
    char b[64];
    // to_chars ignores the locale, so the decimal point stays a dot. Fifteen significant digits
    // hide binary rounding: 0.1 + 0.2 prints as 0.3.
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 15);
    if (r.ec != std::errc())
        return std::string(b, (size_t)snprintf(b, sizeof b, "%.15g", v));
    return std::string(b, r.ptr);
}

// Strings of the shared-string table keep at most this many bytes; the rest
// is counted so that the following strings stay in step.
const DWORD kSharedStringKeep = 131072;
// One ARRAY record fills at most this many cells.
const DWORD kArrayCellLimit = 65536;

}

// Looks at the low byte alone: INTEGER, NUMBER, RK and MULRK as SetCell stores them. A formula
// type above 256 passes too when its low byte is one of these four.
bool IsNumberCell(const CXlsCell& cell)
{
    BYTE low = (BYTE)cell.type;
    return low == 0x02 || low == 0x03 || low == 0x7E || low == 0xBD;
}

bool IsFormulaCell(const CXlsCell& cell)
{
    return cell.type > 256 || cell.type == 6;
}

// Relies on the row being sorted by column, which Insert maintains. The result is the first cell
// at or after the column, or the end, so the caller has to compare the column itself.
CXlsSheet::Row::iterator CXlsSheet::LowerBound(Row& row, WORD column)
{
    return std::lower_bound(row.begin(), row.end(), column,
                            [](const std::pair<WORD, CXlsCell>& c, WORD v) { return c.first < v; });
}

// Uses find because rows[row] would add an empty row. Use the pointer at once: a later Insert into
// the same row may move its cells.
CXlsCell* CXlsSheet::Find(DWORD row, WORD column)
{
    auto r = rows.find(row);
    if (r == rows.end())
        return nullptr;
    auto c = LowerBound(r->second, column);
    return c != r->second.end() && c->first == column ? &c->second : nullptr;
}

// Returns the cell at the position, adding an empty one if there is none, and sets made so that
// SetCell can count new cells. Trying the last row first and appending past its last column spares
// both searches for records in sheet order. Others take a sorted insert: column 3 arriving after 2
// and 5 goes between them.
CXlsCell& CXlsSheet::Insert(DWORD row, WORD column, bool& made)
{
    // Records mostly come row by row, columns rising.
    Row& cells = rows.empty() || rows.rbegin()->first != row ? rows[row] : rows.rbegin()->second;
    made = false;
    if (cells.empty() || cells.back().first < column) {
        made = true;
        cells.emplace_back(column, CXlsCell());
        return cells.back().second;
    }
    auto c = LowerBound(cells, column);
    if (c != cells.end() && c->first == column)
        return c->second;
    made = true;
    return cells.emplace(c, column, CXlsCell())->second;
}

// Record reader -----------------------------------------------------------------

WORD CBiffRecordReader::U16At(DWORD offset)
{
    // The position moves on even when the field does not fit. A field that runs past the record
    // reads as 0, so a caller that must tell a missing field from a real zero has to ask Fits
    // first.
    m_position = offset + 2;
    return Fits(offset, 2) ? Le16(m_data + offset) : 0;
}

DWORD CBiffRecordReader::U32At(DWORD offset)
{
    m_position = offset + 4;
    return Fits(offset, 4) ? Le32(m_data + offset) : 0;
}

double CBiffRecordReader::F64At(DWORD offset)
{
    m_position = offset + 8;
    if (!Fits(offset, 8))
        return 0.0;
    // The low half comes first in the record. Copying the finished bits into the double avoids
    // reading one from an unaligned address.
    ULONGLONG bits = (ULONGLONG)Le32(m_data + offset) | ((ULONGLONG)Le32(m_data + offset + 4) << 32);
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

BYTE CBiffRecordReader::ByteAt(DWORD offset)
{
    m_position = offset + 1;
    return Fits(offset, 1) ? m_data[offset] : 0;
}

// Proves that a terminator lies inside the record before C string functions run on the data from
// offset. An offset at or past the end gives false.
bool CBiffRecordReader::HasZeroFrom(DWORD offset) const
{
    for (DWORD i = offset; i < m_size; ++i)
        if (m_data[i] == 0)
            return true;
    return false;
}

// Model -------------------------------------------------------------------------

CExcelWorkbookModel::CExcelWorkbookModel()
{
    ResetWorkbookModel();
}

void CExcelWorkbookModel::ResetWorkbookModel()
{
    m_version = 0;
    // A BOF adds one: the BOF of the globals makes this -1, where SetCell still refuses cells, and
    // the first sheet's BOF makes it 0.
    m_sheetIndex = -2;
    m_sheets.clear();
    m_sheets.resize(4);
    m_lastSheetSlot = -1;
    m_sheetNames.clear();
    m_strings.clear();
    m_strings.reserve(256);
    m_stringCount = 0;
    m_formats.clear();
    m_formatCapacity = 64;
    m_userFormats.clear();
    m_palette.clear();
    m_date1904 = 0;
    m_codePage = 0;
    m_haveAuthor = false;
    m_author.clear();
    m_title.clear();
    m_lastUpdated.clear();
    m_largestKind = 0;
    m_formulaRow = m_formulaColumn = 0;
    m_formulaXf = 0;
    m_unsupported = m_toCome = m_inaccurate = 0;
    m_sheetOverflow = m_rowOverflow = m_columnOverflow = m_stringOverflow = false;
    m_fontOverflow = m_formatOverflow = m_userFormatOverflow = m_paletteOverflow = false;
    m_colourOutput = true;
    m_formulaMark = true;
    // Holds until a BIFF5 BOF lowers it to 16383.
    m_maxRow = 32766;
    m_cellCount = 0;
    m_sstLow = 0;
    m_sstBuffer.clear();
    m_sstReceived = m_sstExpected = m_sstCharBytes = m_sstChars = 0;
    m_sstFlags = 0;
    m_sstRuns = 0;
    m_sstExtension = 0;
    m_sstHigh = m_sstContinuing = m_sstFlagsPending = false;
    m_sstContinueFlags = 0;
}

// Makes the sheet the first time its slot is asked for and returns the same one afterwards; an
// index outside the table gives null, so the table has to grow first. Names arrive from two sides:
// here when the name was read before the sheet was made, and in SetSheetName when the sheet
// already exists.
CXlsSheet* CExcelWorkbookModel::CreateWorksheet(int index)
{
    if (index < 0 || index >= (int)m_sheets.size())
        return nullptr;
    if (!m_sheets[index])
        m_sheets[index] = std::make_unique<CXlsSheet>();
    if (index < (int)m_sheetNames.size() && m_sheets[index]->name.bytes.empty())
        m_sheets[index]->name = m_sheetNames[index];
    return m_sheets[index].get();
}

bool CExcelWorkbookModel::GrowWorksheetTable()
{
    // Slots are added in fours until m_sheetIndex falls inside the table: with 4 slots and index
    // 9, 8 is too few and 12 is taken.
    size_t size = m_sheets.size() + 4;
    while ((int)size <= m_sheetIndex)
        size += 4;
    // A sheet BOF takes at least 8 bytes of the stream, so the table stays
    // within what the stream holds.
    try {
        m_sheets.resize(size);
    } catch (const std::bad_alloc&) {
        m_sheetOverflow = true;
        return false;
    }
    return true;
}

// A sheet is made when its first cell arrives, not at its BOF, so slots can stay null and readers
// of m_sheets must check for that. m_lastSheetSlot follows the highest slot used this way.
CXlsSheet* CExcelWorkbookModel::CurrentSheet()
{
    if (m_sheetIndex < 0)
        return nullptr;
    if (m_sheetIndex >= (int)m_sheets.size() && !GrowWorksheetTable())
        return nullptr;
    CXlsSheet* sheet = CreateWorksheet(m_sheetIndex);
    if (sheet && m_sheetIndex > m_lastSheetSlot)
        m_lastSheetSlot = m_sheetIndex;
    return sheet;
}

// Common way in for cell records. A second write to a position replaces its format and type and
// clears its merge marks. A null text leaves earlier text in place, whereas a non-null text of
// length 0 empties it. Formatting runs take four bytes each. Cells before the first sheet or past
// the row and column limits are dropped without a flag.
void CExcelWorkbookModel::SetCell(DWORD row, DWORD column, WORD xf, WORD type, BYTE kind, const BYTE* text,
                                  DWORD length, int runCount, const BYTE* runs)
{
    if (m_sheetIndex < 0 || row > m_maxRow || column > 256)
        return;
    CXlsSheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    // At the limit, existing cells may still be rewritten, so Find has to come before Insert,
    // which would add the cell.
    if (m_cellCount >= XLS_MAX_CELLS && !sheet->Find(row, (WORD)column)) {
        m_rowOverflow = true;
        return;
    }
    bool made;
    CXlsCell* cell = &sheet->Insert(row, (WORD)column, made);
    if (made)
        ++m_cellCount;
    if (text) {
        cell->hasText = true;
        cell->text.Clear();
        cell->text.kind = kind;
        cell->text.bytes.assign((const char*)text, length);
        if (runCount > 0 && runs) {
            cell->text.runs.assign((const char*)runs, (size_t)runCount * 4);
            cell->text.runCount = (BYTE)std::min(runCount, 255);
        }
    }
    cell->xf = xf;
    cell->type = type;
    cell->covered = 0;
    cell->rowSpan = cell->columnSpan = 0;
    // MergeCells cuts merged ranges to these extents, so blank cells must raise them as well.
    if ((int)row > sheet->lastRow)
        sheet->lastRow = (int)row;
    if ((short)column > sheet->lastColumn)
        sheet->lastColumn = (short)column;
}

void CExcelWorkbookModel::SetCellText(DWORD row, DWORD column, WORD xf, WORD type, const char* text)
{
    SetCell(row, column, xf, type, XLS_TEXT_ASCII, (const BYTE*)text, (DWORD)strlen(text), 0, nullptr);
}

void CExcelWorkbookModel::AddBlankCell(DWORD row, DWORD column, WORD xf)
{
    SetCell(row, column, xf, 0x01, 0, nullptr, 0, 0, nullptr);
}

void CExcelWorkbookModel::SetOverflowForTest(int which, bool on)
{
    // The number follows the order of this array: 5 is the palette, 6 the formats and 7 the user
    // formats. Other numbers do nothing.
    bool* flags[8] = {&m_sheetOverflow, &m_rowOverflow,      &m_columnOverflow, &m_stringOverflow,
                      &m_fontOverflow,  &m_paletteOverflow, &m_formatOverflow, &m_userFormatOverflow};
    if (which >= 0 && which < 8)
        *flags[which] = on;
}

// Attaches a link to a cell that already exists; it makes no cell, so the HLINK record must come
// after the cell's own record. The first link on a cell stays and later ones are ignored.
void CExcelWorkbookModel::SetCellHyperlink(DWORD row, DWORD column, const BYTE* text, DWORD length, BYTE kind)
{
    if (m_sheetIndex < 0 || m_sheetIndex >= (int)m_sheets.size() || !m_sheets[m_sheetIndex])
        return;
    CXlsCell* cell = m_sheets[m_sheetIndex]->Find(row, (WORD)column);
    if (!cell || cell->hyperlink)
        return;
    // The given length counts the terminator, which is dropped here: 10 bytes of UTF-16 keep 8,
    // four characters. A length shorter than the terminator gives an empty link.
    DWORD drop = kind == XLS_TEXT_UTF16 ? 2 : 1;
    cell->hyperlink = std::make_unique<CXlsString>();
    cell->hyperlink->kind = kind;
    cell->hyperlink->bytes.assign((const char*)text, length >= drop ? length - drop : 0);
}

// Strings are numbered by arrival and LABELSST looks them up by that number, so leaving one out
// would shift those after it. m_strings and m_stringCount must therefore grow together.
void CExcelWorkbookModel::AddSharedString(BYTE kind, const BYTE* text, DWORD length, const BYTE* runs,
                                          int runCount)
{
    if (length == 0 || !text) {
        // An empty string only takes its number.
        m_strings.emplace_back();
        ++m_stringCount;
        return;
    }
    auto s = std::make_unique<CXlsString>();
    s->kind = kind;
    s->bytes.assign((const char*)text, length);
    if (runs && runCount > 0) {
        s->runs.assign((const char*)runs, (size_t)runCount * 4);
        // Clipped before the cast: 300 runs are recorded as 255, where a bare cast would leave 44.
        s->runCount = (BYTE)std::min(runCount, 255);
    }
    m_strings.push_back(std::move(s));
    ++m_stringCount;
    if (kind > m_largestKind)
        m_largestKind = kind;
}

// Names are matched to sheet slots by order of arrival: the third name stored belongs to slot 2. A
// sheet that already has a name keeps it.
void CExcelWorkbookModel::SetSheetName(BYTE kind, const BYTE* text, DWORD length)
{
    CXlsString name;
    name.kind = kind;
    name.bytes.assign((const char*)text, length);
    size_t index = m_sheetNames.size();
    m_sheetNames.push_back(name);
    if (index < m_sheets.size() && m_sheets[index] && m_sheets[index]->name.bytes.empty())
        m_sheets[index]->name = name;
}

// Formats stay in stream order, because the xf number in a cell record counts XF records from 0.
void CExcelWorkbookModel::AddExtendedFormat(WORD font, WORD numberFormat, WORD type, WORD alignment, WORD word8,
                                            WORD word10, WORD borderColours, DWORD borderColours2,
                                            WORD patternColour)
{
    // Each XF record takes bytes of the stream: the table is bounded by it.
    if (m_formats.size() >= m_formatCapacity)
        m_formatCapacity += 64;
    m_formats.push_back(
        {font, numberFormat, type, alignment, word8, word10, borderColours, borderColours2, patternColour});
}

// Beyond 128 entries new formats are dropped and flagged, while earlier ones stay. With hasText
// false the text pointer is not read and the entry keeps its index with empty text.
void CExcelWorkbookModel::AddUserFormat(WORD index, const BYTE* text, int length, bool hasText)
{
    if (m_userFormats.size() >= 128) {
        m_userFormatOverflow = true;
        return;
    }
    CXlsUserFormat f;
    f.index = index;
    f.hasText = hasText;
    if (hasText)
        f.text.assign((const char*)text, (size_t)length);
    m_userFormats.push_back(std::move(f));
}

// The results are string literals, so the pointer stays valid after the call. Without isError, a
// value other than 1 reads as FALSE; an error code not listed becomes #ERR.
const char* CExcelWorkbookModel::BoolErrText(BYTE value, bool isError)
{
    if (!isError)
        return value == 1 ? "TRUE" : "FALSE";
    switch (value) {
    case 0:
        return "#NULL!";
    case 7:
        return "#DIV/0!";
    case 15:
        return "#VALUE!";
    case 23:
        return "#REF!";
    case 29:
        return "#NAME?";
    case 36:
        return "#NUM!";
    case 42:
        return "#N/A";
    default:
        return "#ERR";
    }
}

double CExcelWorkbookModel::RkBitsAsDouble(DWORD rk)
{
    // An RK number holds the top 30 bits of a double. Its two lowest bits are flags and are
    // cleared, and the lower half is zero: 0x3FF00000 becomes 0x3FF0000000000000, which is 1.0.
    ULONGLONG bits = (ULONGLONG)(rk & 0xFFFFFFFCu) << 32;
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

std::string CExcelWorkbookModel::RkText(DWORD rk)
{
    char b[64];
    // Bit 1 of the RK selects a signed 30-bit integer instead of a double, and bit 0 a division by
    // 100. So 0x1EE gives 123, 0x1EF gives 1.23 and 0x3FF00001 gives 0.01. Shifting a signed int
    // keeps the sign: 0xFFFFFFFE gives -1.
    long integer = (long)((int)rk >> 2);
    switch (rk & 3) {
    case 0:
        return DoubleText(RkBitsAsDouble(rk));
    case 1:
        return DoubleText(RkBitsAsDouble(rk) / 100);
    case 2:
        return std::string(b, std::to_chars(b, b + sizeof b, integer).ptr);
    default:
        return DoubleText((double)integer / 100);
    }
}

// Marks cells that are already in the model, so the record has to follow the cells it covers:
// positions without a cell get no mark, and a later SetCell clears the marks again.
void CExcelWorkbookModel::MergeCells(const BYTE* data, DWORD length)
{
    CXlsSheet* sheet = m_sheetIndex >= 0 && m_sheetIndex < (int)m_sheets.size() ? m_sheets[m_sheetIndex].get()
                                                                                : nullptr;
    if (!sheet)
        return;
    sheet->merged = true;
    CBiffRecordReader r;
    r.Init(data, length);
    DWORD count = r.U16At(0);
    if ((ULONGLONG)count * 8 > length)
        return;
    for (DWORD i = 0; i < count; ++i) {
        int firstRow = r.U16At(2 + 8 * i), lastRow = r.U16At(4 + 8 * i);
        int firstColumn = r.U16At(6 + 8 * i), lastColumn = r.U16At(8 + 8 * i);
        // An end before the start or past the used area is pulled back to the last used row: rows
        // 2 to 65535 on a sheet ending at row 10 become 2 to 10. A range starting beyond the used
        // area then ends before it starts and is skipped below. Columns work the same way.
        if (lastRow < firstRow || sheet->lastRow < firstRow || sheet->lastRow < lastRow)
            lastRow = sheet->lastRow;
        if (lastColumn < firstColumn || sheet->lastColumn < firstColumn || sheet->lastColumn < lastColumn)
            lastColumn = sheet->lastColumn;
        if (lastRow < firstRow || lastColumn < firstColumn)
            continue;
        for (auto row = sheet->rows.lower_bound((DWORD)firstRow);
             row != sheet->rows.end() && (int)row->first <= lastRow; ++row)
            for (auto c = CXlsSheet::LowerBound(row->second, (WORD)firstColumn);
                 c != row->second.end() && (int)c->first <= lastColumn; ++c) {
                c->second.covered = 1;
                c->second.rowSpan = 0;
                // Covered cells in the first column keep the width of the merge, the others 0. For
                // rows 1 to 2 and columns 1 to 3, cell (2,1) gets 3 and cell (2,2) gets 0.
                c->second.columnSpan = (int)c->first == firstColumn ? (WORD)(lastColumn - firstColumn + 1) : 0;
            }
        // The loop has covered the top left cell too, so this must come after it. A span of 0
        // stands for a single row or column; rows 1 to 2 and columns 1 to 3 give rowSpan 2 and
        // columnSpan 3.
        if (CXlsCell* top = sheet->Find((DWORD)firstRow, (WORD)firstColumn)) {
            top->covered = 0;
            WORD rows = (WORD)(lastRow - firstRow), columns = (WORD)(lastColumn - firstColumn);
            top->rowSpan = rows ? rows + 1 : 0;
            top->columnSpan = columns ? columns + 1 : 0;
        }
    }
}

// Chooses by the low byte of the record id and uses the high byte where it separates layouts, as
// in NUMBER 0x0203. True means the record is finished, whether stored or ignored; false makes the
// caller pass its bytes to ProcessSharedStringByte. Row, column and xf are read up front for the
// cell records; other records give these bytes their own meaning, and a short record yields zeros.
bool CExcelWorkbookModel::ProcessBiffRecord(BYTE low, BYTE high, const BYTE* data, DWORD length)
{
    CBiffRecordReader r;
    r.Init(data, length);
    DWORD row = r.U16At(0), column = r.U16At(2);
    WORD xf = r.U16At(4);
    switch (low) {
    case 0x01: // BLANK
        SetCell(row, column, high == 2 ? xf : 0, low, 0, nullptr, 0, 0, nullptr);
        return true;
    case 0x02: // INTEGER
        if (high == 2) {
            std::string t = std::to_string(r.U16At(7));
            SetCellText(row, column, xf, low, t.c_str());
        } else {
            SetCellText(row, column, 0, low, "****INT");
            ++m_unsupported;
        }
        return true;
    case 0x03: // NUMBER
        if (high == 2) {
            SetCellText(row, column, xf, low, DoubleText(r.F64At(6)).c_str());
        } else {
            char b[32];
            snprintf(b, sizeof b, "****FPv:%d", high);
            SetCellText(row, column, 0, low, b);
            m_unsupported = 1;
        }
        return true;
    case 0x04: { // LABEL
        DWORD count = r.U16At(6);
        // BIFF5 text follows its count directly, at offset 8, one byte per character. BIFF8 has a
        // flags byte there, whose lowest bit means UTF-16, so its text starts at 9 and the count
        // is in characters: five wide ones take 10 bytes.
        if (m_version == 0x0500) {
            DWORD n = 0;
            while (n < count && r.Fits(8 + n, 1) && data[8 + n] != 0)
                ++n;
            // The text ends early at a zero byte.
            if (n == count || (r.Fits(8 + n, 1) && data[8 + n] == 0)) {
                // Bytes from 0x80 up depend on a code page, so such text is kept apart from plain
                // ASCII.
                bool highBytes = std::any_of(data + 8, data + 8 + n, [](BYTE b) { return b >= 0x80; });
                SetCell(row, column, xf, low, highBytes ? XLS_TEXT_8BIT : XLS_TEXT_ASCII, data + 8, n, 0, nullptr);
            }
        } else if (m_version == 0x0600) {
            bool wide = r.ByteAt(8) & 1;
            DWORD bytes = wide ? count * 2 : count;
            if (r.Fits(9, bytes)) {
                bool highBytes = !wide && std::any_of(data + 9, data + 9 + bytes, [](BYTE b) { return b >= 0x80; });
                SetCell(row, column, xf, low, wide ? XLS_TEXT_UTF16 : highBytes ? XLS_TEXT_8BIT : XLS_TEXT_ASCII,
                        data + 9, bytes, 0, nullptr);
            }
        }
        return true;
    }
    case 0x05: // BOOLERR
        if (high == 2) {
            SetCellText(row, column, xf, low, BoolErrText(r.ByteAt(6), r.ByteAt(7) != 0));
        } else {
            SetCellText(row, column, 0, low, "****Bool");
            m_unsupported = 1;
        }
        return true;
    case 0x06: // FORMULA
        // Two 0xFF bytes at the end of the eight-byte result mark it as something other than a
        // number. Byte 6 then tells the kind: 1 is a boolean and 2 an error, with the value in
        // byte 8. For the remaining kinds just the position and format are remembered, for the
        // STRING record that brings the text.
        if (r.ByteAt(12) == 0xFF && r.ByteAt(13) == 0xFF) {
            BYTE type = r.ByteAt(6);
            if (type == 1 || type == 2) {
                SetCellText(row, column, xf, XLS_TYPE_FORMULA_BOOLERR, BoolErrText(r.ByteAt(8), type == 2));
            } else {
                m_formulaRow = row;
                m_formulaColumn = column;
                m_formulaXf = xf;
            }
        } else {
            SetCellText(row, column, xf, XLS_TYPE_FORMULA_NUMBER, DoubleText(r.F64At(6)).c_str());
        }
        return true;
    case 0x07: { // STRING
        DWORD count = r.U16At(0);
        if (m_version == 0x0600) {
            bool wide = r.ByteAt(2) & 1;
            DWORD room = length >= 3 ? length - 3 : 0;
            // A STRING record has no position of its own and goes to the cell the last FORMULA
            // left behind. The text is cut to what the record holds, in whole UTF-16 units: five
            // wide characters in a 10-byte record leave room for 7 bytes, so 6 are kept.
            DWORD bytes = std::min(wide ? count * 2 : count, wide ? room & ~1u : room);
            bool highBytes = !wide && std::any_of(data + 3, data + 3 + bytes, [](BYTE b) { return b >= 0x80; });
            SetCell(m_formulaRow, m_formulaColumn, m_formulaXf, low,
                    wide ? XLS_TEXT_UTF16 : highBytes ? XLS_TEXT_8BIT : XLS_TEXT_ASCII, length >= 3 ? data + 3 : data,
                    bytes, 0, nullptr);
        } else if (m_version == 0x0500) {
            DWORD bytes = std::min(count, length >= 2 ? length - 2 : 0);
            bool highBytes = std::any_of(data + 2, data + 2 + bytes, [](BYTE b) { return b >= 0x80; });
            SetCell(m_formulaRow, m_formulaColumn, m_formulaXf, low, highBytes ? XLS_TEXT_8BIT : XLS_TEXT_ASCII,
                    length >= 2 ? data + 2 : data, bytes, 0, nullptr);
        } else {
            SetCellText(m_formulaRow, m_formulaColumn, m_formulaXf, low, "***String Formula");
            ++m_toCome;
        }
        return true;
    }
    case 0x09: // BOF
        if (m_version == 0) {
            // The first BOF decides the version for the whole stream, and with it the record
            // layouts chosen in the other cases. With a high byte of 8 it is the first word of the
            // data; otherwise the high byte itself serves.
            m_version = high == 8 ? r.U16At(0) : high;
            if (m_version == 0x0500) {
                m_colourOutput = false;
                m_maxRow = 16383;
            }
        }
        ++m_sheetIndex;
        if (m_sheetIndex >= (int)m_sheets.size())
            GrowWorksheetTable();
        return true;
    case 0x18: // NAME
        // strstr and strlen need a terminator, so the record must hold a zero byte at or after
        // offset 15.
        if (r.HasZeroFrom(15)) {
            const char* text = (const char*)data + 15;
            if (const char* at = strstr(text, "LastUpdate")) {
                // Skips the ten letters and three more bytes, and the test keeps that start within
                // the string. Title works alike with five letters and three bytes.
                if ((size_t)(at - text) + 13 <= strlen(text))
                    m_lastUpdated = at + 13;
            } else if (const char* title = strstr(text, "Title")) {
                if ((size_t)(title - text) + 8 <= strlen(text))
                    m_title = title + 8;
            }
        }
        return true;
    case 0x1E: // FORMAT
    case 0x61:
        // This layout has a one-byte text length at offset 2. FORMAT records of a BIFF8 stream are
        // consumed without being stored.
        if (m_version != 0x0600) {
            WORD index = r.U16At(0);
            int n = r.ByteAt(2);
            AddUserFormat(index, data + 3, n, r.Fits(3, (DWORD)n));
        }
        return true;
    case 0x21: { // ARRAY
        DWORD firstRow = r.U16At(0), lastRow = r.U16At(2);
        DWORD firstColumn = r.ByteAt(4), lastColumn = r.ByteAt(5);
        DWORD filled = 0;
        // Both loops watch the same count, since a short record can name a huge range: rows 0 to
        // 65535 with columns 0 to 255 stop after row 255, at 65536 cells.
        for (DWORD y = firstRow; y <= lastRow && y <= m_maxRow && filled < kArrayCellLimit; ++y)
            for (DWORD x = firstColumn; x <= lastColumn && filled < kArrayCellLimit; ++x, ++filled)
                SetCellText(y, x, 0, low, "***Array");
        m_toCome = 1;
        return true;
    }
    case 0x22: // 1904
        m_date1904 = r.U16At(0);
        return true;
    case 0x42: { // CODEPAGE
        WORD page = r.U16At(0);
        // 1200 is the number for UTF-16, which is no code page for 8-bit text, so it is stored as
        // 0, the value after a reset.
        m_codePage = page == 1200 ? 0 : page;
        return true;
    }
    case 0x5C: // WRITEACCESS
        if (!m_haveAuthor) {
            // Set before the length is checked, so the first record settles the matter even when
            // its text does not fit and the author stays empty.
            m_haveAuthor = true;
            if (m_version == 0x0600) {
                DWORD n = r.U16At(0);
                bool wide = r.ByteAt(2) & 1;
                if (wide)
                    n *= 2;
                if (r.Fits(3, n))
                    m_author.assign((const char*)data + 3, n);
            } else {
                DWORD n = r.ByteAt(0);
                if (r.Fits(1, n))
                    m_author.assign((const char*)data + 1, n);
            }
        }
        return true;
    case 0x7E: // RK
        SetCellText(row, column, xf, low, RkText(r.U32At(6)).c_str());
        return true;
    case 0x85: { // BOUNDSHEET
        if (r.ByteAt(4) & 0x0F)
            return true;
        // The name length is at offset 6 in both layouts. BIFF8 adds a flags byte at 7, which
        // moves the text to 8 and may double its size.
        if (m_version == 0x0600) {
            DWORD n = r.ByteAt(6);
            bool wide = r.ByteAt(7) & 1;
            if (wide)
                n *= 2;
            if (n && r.Fits(8, n))
                SetSheetName(wide ? XLS_TEXT_UTF16 : XLS_TEXT_ASCII, data + 8, n);
        } else {
            DWORD n = r.ByteAt(6);
            if (n && r.Fits(7, n))
                SetSheetName(XLS_TEXT_ASCII, data + 7, n);
        }
        return true;
    }
    case 0x92: { // PALETTE
        DWORD count = r.U16At(0);
        // The last byte read is at offset 4 * count, so the strict comparison keeps the reads
        // inside the record. Three bytes of an entry are used and the fourth is skipped: FF 99 00
        // 00 becomes FF9900.
        if ((ULONGLONG)count * 4 < length) {
            m_palette.clear();
            for (DWORD i = 0; i < count; ++i) {
                char b[8];
                snprintf(b, sizeof b, "%02X%02X%02X", r.ByteAt(2 + 4 * i), r.ByteAt(3 + 4 * i), r.ByteAt(4 + 4 * i));
                m_palette.push_back(b);
            }
        }
        return true;
    }
    case 0xB8: { // HLINK
        DWORD linkRow = r.U16At(0), linkColumn = r.U16At(4);
        // Byte 32 picks the layout: with 0xE0 there, a byte length at 48 and UTF-16 text at 52.
        // Otherwise a length at 50 with 8-bit text at 54 is tried, and if that does not fit, a
        // character count at 32 with UTF-16 text at 36. The Fits calls with size 0 come before
        // length - 52 and length - 36, which would wrap around in a shorter record.
        if (r.ByteAt(32) == 0xE0) {
            DWORD n = r.U32At(48);
            if (!r.Fits(52, 0))
                return true;
            n = std::min<DWORD>(n, length - 52) & ~1u;
            SetCellHyperlink(linkRow, linkColumn, data + 52, n, XLS_TEXT_UTF16);
        } else {
            DWORD n = r.U32At(50);
            if (r.Fits(54, n)) {
                SetCellHyperlink(linkRow, linkColumn, data + 54, n, XLS_TEXT_ASCII);
            } else {
                DWORD chars = r.U32At(32);
                if (r.Fits(36, 0)) {
                    DWORD bytes = (DWORD)std::min<ULONGLONG>((ULONGLONG)chars * 2, length - 36) & ~1u;
                    SetCellHyperlink(linkRow, linkColumn, data + 36, bytes, XLS_TEXT_UTF16);
                }
            }
        }
        return true;
    }
    case 0xBD: { // MULRK
        if (length < 2)
            return true;
        // The last column is in the final two bytes of the record. The test below asks for the end
        // of the last RK value: columns 2 to 4 need 6 * 2 + 10 = 22 bytes. It rejects last < first
        // beforehand, because the unsigned difference would wrap.
        DWORD first = column, last = r.U16At(length - 2);
        if (last < first || length < 6 * (last - first) + 10)
            return true;
        for (DWORD i = 0; i <= last - first; ++i)
            SetCellText(row, first + i, r.U16At(4 + 6 * i), low, RkText(r.U32At(6 + 6 * i)).c_str());
        return true;
    }
    case 0xBE: { // MULBLANK
        if (length < 2)
            return true;
        // Built like MULRK, but with just a two-byte xf per column, so columns 2 to 4 need 2 * 2 +
        // 6 = 10 bytes.
        DWORD first = column, last = r.U16At(length - 2);
        if (last < first || length < 2 * (last - first) + 6)
            return true;
        for (DWORD i = 0; i <= last - first && 2 * i + 6 <= length; ++i)
            SetCell(row, first + i, r.U16At(4 + 2 * i), low, 0, nullptr, 0, 0, nullptr);
        return true;
    }
    case 0xD6: // RSTRING
        if (length >= 8) {
            DWORD n = r.U16At(6);
            if (r.Fits(8, n)) {
                bool highBytes = std::any_of(data + 8, data + 8 + n, [](BYTE b) { return b >= 0x80; });
                SetCell(row, column, xf, low, highBytes ? XLS_TEXT_8BIT : XLS_TEXT_ASCII, data + 8, n, 0, nullptr);
            }
        }
        return true;
    case 0xE0: // XF
        if (m_version == 0x0600)
            AddExtendedFormat(r.U16At(0), r.U16At(2), r.U16At(4), r.U16At(6), r.U16At(8), r.U16At(10), r.U16At(12),
                              (WORD)r.U32At(14), r.U16At(18));
        else
            AddExtendedFormat(r.U16At(0), r.U16At(2), r.U16At(4), r.U16At(6), r.U16At(8), r.U16At(10), 0, 0,
                              r.U16At(12) & 0x1FFF);
        return true;
    case 0xE5: // MERGEDCELLS
        MergeCells(data, length);
        return true;
    case 0xFD: { // LABELSST
        // The string is looked up now and copied into the cell, so the table must have been read
        // before the sheets. A number past the table sets the flag and makes no cell.
        DWORD index = r.U32At(6);
        if (index >= m_stringCount) {
            m_stringOverflow = true;
            return true;
        }
        const CXlsString* s = m_strings[index].get();
        if (!s) {
            SetCellText(row, column, xf, low, "String Table Error");
            return true;
        }
        SetCell(row, column, xf, low, s->kind, (const BYTE*)s->bytes.data(), (DWORD)s->bytes.size(), s->runCount,
                s->runs.empty() ? nullptr : (const BYTE*)s->runs.data());
        return true;
    }
    // Known records without use for the text. Returning true keeps their bytes away from the
    // shared-string parser.
    case 0x08:
    case 0x14:
    case 0x15:
    case 0x31:
    case 0x67:
    case 0x8D:
    case 0x93:
    case 0xBC:
        return true;
    default:
        return false;
    }
}

// Parses the shared-string table one byte at a time, so that strings may be cut anywhere by record
// ends. While m_sstExpected is 0, m_sstBuffer collects a string header; after that it collects the
// characters, runs and extension until m_sstReceived reaches m_sstExpected. The state survives
// from one call to the next. CONTINUE bytes count only if the last record begun here was an SST.
void CExcelWorkbookModel::ProcessSharedStringByte(BYTE low, BYTE high, DWORD index, DWORD length, BYTE b)
{
    (void)length;
    const bool continuing = low == 0x3C;
    if (!continuing && index == 0) {
        m_sstLow = low;
        m_sstBuffer.clear();
        m_sstReceived = m_sstExpected = 0;
        m_sstContinuing = false;
        m_sstHigh = false;
    }
    if (high == 0x10 || m_sstLow != 0xFC)
        return;
    // The total and unique counts.
    if (!continuing && index < 8)
        return;
    // When the record ended inside a string, the CONTINUE opens with a fresh flags byte that is
    // not part of the text. Between strings, or within a header, there is none and the byte is
    // parsed as header data.
    if (continuing && index == 0 && m_sstExpected != 0) {
        m_sstContinueFlags = b;
        m_sstContinuing = true;
        return;
    }
    if (m_sstExpected == 0) {
        // The header of a string.
        if (m_sstBuffer.size() >= 16)
            return;
        m_sstBuffer.push_back((char)b);
        const BYTE* h = (const BYTE*)m_sstBuffer.data();
        size_t n = m_sstBuffer.size();
        bool ready = false;
        // A header takes 3 bytes, plus 2 for a run count (flag 8) and 4 for an extension size
        // (flag 4), so 3, 5, 7 or 9 in all. The bytes 03 00 08 02 00 announce three 8-bit
        // characters and two runs: 3 + 4 * 2 = 11 bytes follow.
        if (n == 3) {
            m_sstChars = Le16(h);
            m_sstFlags = h[2];
            m_sstRuns = 0;
            m_sstExtension = 0;
            ready = m_sstFlags <= 3;
        } else if (n == 5 && (m_sstFlags & 0x0C) == 8) {
            m_sstRuns = Le16(h + 3);
            ready = true;
        } else if (n == 7 && (m_sstFlags & 0x0C) == 4) {
            m_sstExtension = Le32(h + 3);
            ready = true;
        } else if (n == 9 && (m_sstFlags & 0x0C) == 0x0C) {
            m_sstRuns = Le16(h + 3);
            m_sstExtension = Le32(h + 5);
            ready = true;
        }
        if (!ready)
            return;
        m_sstCharBytes = (m_sstFlags & 1) ? m_sstChars * 2 : m_sstChars;
        ULONGLONG expected = (ULONGLONG)m_sstCharBytes + 4ull * m_sstRuns + m_sstExtension;
        // The extension size can be any 32-bit number, so the sum is made in 64 bits and capped
        // rather than left to wrap.
        m_sstExpected = (DWORD)std::min<ULONGLONG>(expected, 0xFFFFFFFFu);
        m_sstBuffer.clear();
        m_sstReceived = 0;
        m_sstHigh = false;
        m_sstContinuing = false;
        // No further byte would come to complete an empty string, so it is added at once.
        if (m_sstExpected == 0)
            AddSharedString(XLS_TEXT_ASCII, nullptr, 0, nullptr, 0);
        return;
    }
    // The string's bytes.
    auto take = [&](BYTE v) {
        if (m_sstReceived < m_sstCharBytes && !(m_sstFlags & 1) && (v & 0x80))
            m_sstHigh = true;
        // Bytes past the cap are counted without being stored, so the next header is still found
        // where it starts.
        if (m_sstBuffer.size() < kSharedStringKeep)
            m_sstBuffer.push_back((char)v);
        ++m_sstReceived;
    };
    // A UTF-16 string may go on in 8-bit form after a CONTINUE; a zero is then added after each
    // character byte, so 41 becomes 41 00. This has to be worked out before take moves
    // m_sstReceived.
    const bool widen = m_sstContinuing && (m_sstFlags & 1) && !(m_sstContinueFlags & 1) &&
                       m_sstReceived < m_sstCharBytes;
    take(b);
    if (widen && m_sstReceived < m_sstExpected)
        take(0);
    if (m_sstReceived < m_sstExpected)
        return;
    const BYTE kind = (m_sstFlags & 1) ? XLS_TEXT_UTF16 : m_sstHigh ? XLS_TEXT_8BIT : XLS_TEXT_ASCII;
    // The buffer may hold less than the string because of the cap, and the text must still end on
    // a whole UTF-16 unit.
    DWORD textBytes = std::min<DWORD>(m_sstCharBytes, (DWORD)m_sstBuffer.size());
    if (kind == XLS_TEXT_UTF16)
        textBytes &= ~1u;
    const BYTE* text = (const BYTE*)m_sstBuffer.data();
    DWORD runBytes = 4u * m_sstRuns;
    // The runs follow the characters and are passed on only if the buffer holds them completely.
    bool haveRuns = m_sstRuns && (ULONGLONG)m_sstCharBytes + runBytes <= m_sstBuffer.size();
    AddSharedString(kind, textBytes ? text : nullptr, textBytes, haveRuns ? text + m_sstCharBytes : nullptr,
                    haveRuns ? m_sstRuns : 0);
    m_sstBuffer.clear();
    m_sstExpected = m_sstReceived = 0;
    m_sstChars = 0;
    m_sstContinuing = false;
}

void CExcelWorkbookModel::ReadWorkbookRecords(ByteStream& stream, ULONGLONG streamSize, CString& output)
{
    std::vector<BYTE> data;
    ULONGLONG position = 0;
    while (position + 4 <= streamSize) {
        BYTE header[4];
        if (stream.Read(header, 4) != 4)
            break;
        position += 4;
        BYTE low = header[0], high = header[1];
        DWORD length = Le16(header + 2);
        // A length that cannot be right ends the reading, and what was gathered up to there is
        // still written out.
        if (length > BIFF_MAX_RECORD_LENGTH || position + length > streamSize)
            break;
        // One spare zero byte gives even an empty record a valid data pointer.
        data.assign(length + 1, 0);
        if (length && stream.Read(data.data(), length) != length)
            break;
        position += length;
        // Dispatch goes by the low byte, so an id such as 0x1003 would otherwise be taken for
        // NUMBER.
        if (high == 0x10)
            continue;
        if (!ProcessBiffRecord(low, high, data.data(), length))
            for (DWORD i = 0; i < length; ++i)
                ProcessSharedStringByte(low, high, i, length, data[i]);
        if (StopFlagSet())
            break;
    }
    // The writer works from the finished model, since names, strings, merges and formula texts may
    // change it up to the last record.
    CExcelPreviewText writer(*this);
    writer.WriteSheetsAsText(-1, -1);
    std::string text = writer.TakeText();
    output = CString(text.data(), (int)text.size());
}

// Returns false when there is no file, no workbook stream, or a stream that cannot be opened or is
// shorter than 6 bytes. Once reading has started the result is true, even if the records break off
// early.
bool ConvertExcelWorkbook(CRecoveredFile* file, CString& output)
{
    if (!file)
        return false;
    COle2Storage storage(file);
    // BIFF8 workbooks use the first name, BIFF5 ones the second.
    const COle2StorageEntry* found = storage.FindStream("Workbook");
    if (!found)
        found = storage.FindStream("Book");
    if (!found)
        return false;
    const COle2StorageEntry entry = *found;
    COle2ChainStream stream;
    if (!stream.Open(file, entry.size, entry.startSector, &storage))
        return false;
    BYTE head[6];
    // A trial read: the bytes are not examined, and Skip(-6) goes back so that the record reader
    // starts at the first BOF.
    if (entry.size < 6 || stream.Read(head, 6) != 6 || !stream.Skip(-6))
        return false;
    CExcelWorkbookModel model;
    model.ReadWorkbookRecords(stream, entry.size, output);
    // Comes after the reading, because the chain stream was opened with a pointer to this storage.
    storage.Release();
    return true;
}
