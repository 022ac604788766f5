// The files salvaged from a workbook's sheets: a one-sheet workbook per
// worksheet, its cell-data text file, and the format sheets with formulas.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "office/BiffRawWindow.h"
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"
#include "platform/win32/StructuredStorage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Record ids as they read from the first two bytes of a record header, little-endian; the next two
// bytes give the data length.
const WORD kBof = 0x0809;
const WORD kEof = 0x000A;
const WORD kSst = 0x00FC;
const WORD kContinue = 0x003C;

// Where the last written cell left the text file. PutCell works out the line ends and tabs from
// it, so it must match what the file holds.
struct CellCursor {
    DWORD row = 0;
    DWORD column = 0;
};

// Writes one cell's text at (row, column): line ends down to the row, tabs
// across to the column, then the text.
void PutCell(FILE* file, CellCursor& cursor, DWORD row, DWORD column, const std::string& text)
{
    // The line ends, tabs and text of a cell in one write.
    std::string out;
    // A new line starts at column 0, hence the reset. From (0, 4) to (2, 3) this gives two line
    // ends and then three tabs.
    while (cursor.row < row) {
        out += "\r\n";
        ++cursor.row;
        cursor.column = 0;
    }
    if (column > cursor.column)
        out.append(column - cursor.column, '\t');
    out += text;
    win_fwrite(out.data(), 1, out.size(), file);
    cursor.row = row;
    cursor.column = column;
}

std::string NumberText(double v)
{
    char b[64];
    COle2Reader::FormatNumber(v, b, sizeof b);
    return b;
}

double DoubleAt(const BYTE* p)
{
    // Going through an integer and memcpy keeps the read independent of the alignment of p and of
    // the host's byte order.
    ULONGLONG bits = ReadLe64(p);
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// Characters of a BIFF8 string (flags byte first) or of a BIFF5 one (8-bit),
// count characters, narrowed; empty when they do not fit in left bytes.
std::string StringChars(const BYTE* p, size_t left, size_t count, bool biff8)
{
    // BIFF5 text has no flags byte, so all of left may be characters.
    if (!biff8) {
        if (count > left)
            return std::string();
        return std::string((const char*)p, count);
    }
    if (left < 1)
        return std::string();
    BYTE flags = p[0];
    // Bit 0 clear means one byte per character. The flags byte counts against left too, hence the
    // extra 1 in both length checks.
    if (!(flags & 1)) {
        if (count + 1 > left)
            return std::string();
        return std::string((const char*)p + 1, count);
    }
    if (1 + 2 * count > left)
        return std::string();
    std::vector<WCHAR> wide(count);
    for (size_t i = 0; i < count; ++i)
        wide[i] = ReadLe16(p + 1 + 2 * i);
    // Two bytes per character leave room for a double-byte code page, plus the terminator.
    std::vector<char> narrow(count * 2 + 1);
    COle2Reader::ToNarrow(wide.data(), (int)count, narrow.data(), (int)narrow.size());
    return narrow.data();
}

// Text for a BIFF error code; an unknown code still gives a visible marker, not an empty cell.
const char* ErrorText(BYTE code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR!";
    }
}

// The header of the shared string at: its character count, flags and where
// its characters begin and the string ends; false when the data is invalid
// from there on.
bool SharedStringHeader(const BYTE* data, DWORD length, ULONGLONG at, DWORD* count, BYTE* flags, ULONGLONG* chars,
                        ULONGLONG* end)
{
    // Three bytes hold the count and the flags. The 64-bit offset keeps these sums from wrapping
    // near the top of the DWORD range.
    if (at + 3 > length)
        return false;
    *count = ReadLe16(data + at);
    *flags = data[at + 2];
    // Only bits 0x01 (16-bit characters), 0x04 (extra data) and 0x08 (formatting runs) may be set.
    // Any other bit means this is no string header, and a walk over the table stops here.
    if (*flags & 0xF2)
        return false;
    ULONGLONG p = at + 3;
    DWORD runs = 0, ext = 0;
    // The run count comes before the characters, the runs themselves (4 bytes each) after them.
    if (*flags & 0x08) {
        if (p + 2 > length)
            return false;
        runs = ReadLe16(data + p);
        p += 2;
    }
    // The size of the extra data stands here; the data follows the runs.
    if (*flags & 0x04) {
        if (p + 4 > length)
            return false;
        ext = ReadLe32(data + p);
        p += 4;
    }
    *chars = p;
    *end = p + (ULONGLONG)*count * ((*flags & 1) ? 2 : 1) + 4ull * runs + ext;
    // The end is not held against length, so a caller must test it before reading there. With
    // count 5, flags 0x09 and 2 runs, the characters start at at + 5 and the string ends at at + 5
    // + 10 + 8 = at + 23.
    return true;
}

// Where the string after the one at begins; 0 when there is none.
ULONGLONG NextSharedString(const BYTE* data, DWORD length, ULONGLONG at)
{
    DWORD count;
    BYTE flags;
    ULONGLONG chars, end;
    if (!SharedStringHeader(data, length, at, &count, &flags, &chars, &end))
        return 0;
    // At least at + 3, so a valid string never answers 0 and a walk always moves forward.
    return end;
}

// The string at: taken when its character count is below 1024.
bool SharedStringAt(const BYTE* data, DWORD length, ULONGLONG at, char* text, int capacity)
{
    DWORD count;
    BYTE flags;
    ULONGLONG chars, end;
    // A failed lookup leaves an empty string, so capacity must be at least 1.
    text[0] = 0;
    if (!SharedStringHeader(data, length, at, &count, &flags, &chars, &end))
        return false;
    ULONGLONG bytes = (ULONGLONG)count * ((flags & 1) ? 2 : 1);
    // Unlike the header's end, the characters must lie wholly inside the data; runs and extra data
    // behind them may be cut off.
    if (count >= 1024 || chars + bytes > length)
        return false;
    if (flags & 1) {
        std::vector<WCHAR> wide(count + 1);
        for (DWORD c = 0; c < count; ++c)
            wide[c] = ReadLe16(data + chars + 2 * c);
        COle2Reader::ToNarrow(wide.data(), (int)count, text, std::min(capacity, 1025));
    } else {
        // Longer text is cut to leave room for the terminator.
        DWORD n = std::min<DWORD>(count, (DWORD)capacity - 1);
        memcpy(text, data + chars, n);
        text[n] = 0;
    }
    return true;
}

// Writes the cell records of one sheet. withFormulas: formula text (format
// sheet) instead of the cached result alone (cell-data file).
class CCellWriter {
public:
    // Keeps the file and string pointers without copying or closing them, so both must outlive the
    // writer. One writer serves one sheet, since the cursor and a waiting string result carry over
    // between records.
    CCellWriter(FILE* file, bool biff8, const BYTE* strings, DWORD stringsLength, bool withFormulas)
        : m_file(file), m_biff8(biff8), m_strings(strings), m_stringsLength(stringsLength), m_formulas(withFormulas)
    {
    }
    // True once any cell was put, even one with empty text. WriteSheetFiles uses it to decide
    // whether a padded workbook is worth keeping.
    bool HasCells() const { return m_cells; }

    // rec: the whole record, header included.
    void Write(const BYTE* rec, size_t size)
    {
        // The size must be at least 4, or the data length below wraps; both callers pass 4 plus
        // the data length.
        WORD id = ReadLe16(rec);
        const BYTE* d = rec + 4;
        size_t n = size - 4;
        // A STRING record carries the text of the formula just before it. WriteCachedResult has
        // kept that cell's position, as this record has none.
        if (id == 0x0207 && m_pendingString) {
            m_pendingString = false;
            if (n >= 2)
                Put(m_pendingRow, m_pendingColumn, StringChars(d + 2, n - 2, ReadLe16(d), m_biff8));
            return;
        }
        // Any other record drops the waiting cell, so a later STRING cannot land in the wrong
        // place.
        m_pendingString = false;
        // Row, column and format index fill the first 6 bytes of the cell records. MULRK is let
        // through and checks its own length.
        if (n < 6 && id != 0x00BD)
            return;
        DWORD row = n >= 2 ? ReadLe16(d) : 0, column = n >= 4 ? ReadLe16(d + 2) : 0;
        switch (id) {
        case 0x0204: {  // LABEL
            if (n < 8)
                return;
            size_t count = ReadLe16(d + 6);
            if (count == 0 || count > 1024)
                return;
            Put(row, column, StringChars(d + 8, n - 8, count, m_biff8));
            return;
        }
        case 0x00FD: {  // LABELSST
            // Without a string table an index means nothing, and the cell is left out.
            if (n < 10 || !m_strings || !m_stringsLength)
                return;
            char text[1025];
            if (SharedString(ReadLe32(d + 6), text, sizeof text))
                Put(row, column, text);
            return;
        }
        case 0x0203:  // NUMBER
            if (n >= 14)
                Put(row, column, NumberText(DoubleAt(d + 6)));
            return;
        case 0x027E:
        case 0x007E:  // RK
            if (n >= 10)
                Put(row, column, NumberText(COle2Reader::DecodeRk(ReadLe32(d + 6))));
            return;
        case 0x00BD: {  // MULRK
            if (n < 6)
                return;
            // The data is row, first column, 6 bytes per entry (format index, then RK value) and
            // last column. The 6 bytes around the entries come off first: n = 24 gives 3 entries.
            size_t entries = (n - 6) / 6;
            if (entries == 0)
                return;
            std::string text;
            for (size_t i = 0; i < entries; ++i) {
                if (i)
                    text += '\t';
                text += NumberText(COle2Reader::DecodeRk(ReadLe32(d + 4 + 6 * i + 2)));
            }
            Put(row, column, text);
            // Put left the cursor at the first column, but the text already holds entries - 1
            // tabs. For columns 2 to 4 the cursor moves to 4, so a cell in column 5 gets one tab.
            m_cursor.column = column + (DWORD)entries - 1;
            return;
        }
        case 0x0006:
        case 0x0406: {  // FORMULA
            // The 4-byte header and 22 bytes of data, up to and including the token length.
            if (size < 26)
                return;
            if (m_formulas && n >= 22) {
                char text[1024];
                int tokens = ReadLe16(d + 20);
                // Converts into text + 1 to leave the first byte for the equals sign. When the
                // tokens cannot be converted, the cached result is written instead.
                if (COle2Reader::FormulaToText(d + 22, tokens, text + 1, sizeof text - 1, m_biff8 ? 0x0600 : 0x0500,
                                               (int)n - 22)) {
                    text[0] = '=';
                    Put(row, column, text);
                    return;
                }
            }
            WriteCachedResult(d, row, column);
            return;
        }
        default:
            return;
        }
    }

private:
    // GetSharedString through an index of the strings' offsets, built once.
    bool SharedString(DWORD index, char* text, int capacity)
    {
        // Built on the first lookup, so a sheet with many string cells does not walk the table
        // from its start for each one.
        if (!m_indexed) {
            m_indexed = true;
            ULONGLONG at = 0;
            while (at + 3 <= m_stringsLength && m_offsets.size() < m_stringsLength) {
                ULONGLONG next = NextSharedString(m_strings, m_stringsLength, at);
                // The index ends at the first invalid header, because later strings can only be
                // found through the ones before; higher indexes then fail.
                if (next == 0)
                    break;
                m_offsets.push_back((DWORD)at);
                at = next;
            }
        }
        if (index >= m_offsets.size())
            return false;
        return SharedStringAt(m_strings, m_stringsLength, m_offsets[index], text, capacity);
    }

    void Put(DWORD row, DWORD column, const std::string& text)
    {
        PutCell(m_file, m_cursor, row, column, text);
        m_cells = true;
    }
    // A number, or the string, logical or error a non-number result holds.
    void WriteCachedResult(const BYTE* d, DWORD row, DWORD column)
    {
        // A last word of 0xFFFF marks a result that is no number; d[6] then gives its kind and
        // d[8] the logical value or error code. Otherwise all 8 bytes are a double.
        if (ReadLe16(d + 12) != 0xFFFF) {
            Put(row, column, NumberText(DoubleAt(d + 6)));
            return;
        }
        switch (d[6]) {
        // The text is not in this record, so nothing is written until the next record is seen.
        case 0:
            m_pendingString = true;
            m_pendingRow = row;
            m_pendingColumn = column;
            return;
        case 1:
            Put(row, column, d[8] ? "TRUE" : "FALSE");
            return;
        case 2:
            Put(row, column, ErrorText(d[8]));
            return;
        default:
            // An empty text still moves the cursor and counts as a cell.
            Put(row, column, "");
            return;
        }
    }

    FILE* m_file;
    bool m_biff8;
    const BYTE* m_strings;
    DWORD m_stringsLength;
    bool m_formulas;
    bool m_cells = false;
    CellCursor m_cursor;
    bool m_indexed = false;
    std::vector<DWORD> m_offsets;
    bool m_pendingString = false;
    DWORD m_pendingRow = 0, m_pendingColumn = 0;
};


// SST data and CONTINUE data after the globals' BOF, in one buffer.
std::vector<BYTE> CollectSharedStringData(const BYTE* g, DWORD length)
{
    std::vector<BYTE> out;
    if (length < 8 || ReadLe16(g) != kBof)
        return out;
    WORD v = ReadLe16(g + 4);
    // Only BIFF5 and BIFF8 streams whose type word is 0x0005, the workbook globals, can lead to
    // the table.
    if ((v != 0x0500 && v != 0x0600) || ReadLe16(g + 6) != 0x0005)
        return out;
    size_t at = 4 + (size_t)ReadLe16(g + 2);
    bool inSst = false;
    while (at + 4 <= length) {
        WORD id = ReadLe16(g + at), n = ReadLe16(g + at + 2);
        if (at + 4 + n > length)
            break;
        const BYTE* d = g + at + 4;
        if (id == kSst && !inSst) {
            inSst = true;
            // The first 8 bytes are the table's two string counts; without them the buffer starts
            // at the first string header, as SharedStringHeader expects.
            if (n > 8)
                out.insert(out.end(), d + 8, d + n);
        } else if (inSst && id == kContinue) {
            if (n > 0 && d[0] == 0)
                out.insert(out.end(), d + 1, d + n);
            else
                out.insert(out.end(), d, d + n);
        } else if (inSst) {
            // CONTINUE records belong to the record before them, so the first other record closes
            // the table, and later ones continue something else.
            break;
        }
        at += 4 + n;
    }
    return out;
}

// Walks the records of a sheet in memory (no padding; an unrecognised
// record or one that does not fit ends it).
template <class F>
void WalkSheet(const BYTE* sheet, DWORD length, F each)
{
    size_t at = 0;
    // The BOF is stepped over by its own length. If that leads past the end, the loop below does
    // not run.
    if (length >= 4 && ReadLe16(sheet) == kBof)
        at = 4 + ReadLe16(sheet + 2);
    while (at + 4 <= length) {
        WORD id = ReadLe16(sheet + at), n = ReadLe16(sheet + at + 2);
        if (!IsBiffRecord(id) || at + 4 + n > length)
            break;
        if (id == kEof)
            break;
        // Only records that fit whole get here, passed with their header as CCellWriter::Write
        // needs them.
        each(sheet + at, (size_t)4 + n);
        at += 4 + n;
    }
}
}

// Unpacks the 4-byte RK number: bit 1 selects a 30-bit integer over the top 30 bits of a double,
// and bit 0 divides by 100. 0xC0E7 has both set: 0xC0E7 >> 2 is 12345, giving 123.45. 0x3FF00000
// has neither and gives 1.0.
double COle2Reader::DecodeRk(DWORD rk)
{
    double v;
    if (rk & 2) {
        // The shift is done on a signed value to keep the sign: 0xFFFFFFFE gives -1.
        v = (double)((LONG)rk >> 2);
    } else {
        ULONGLONG bits = (ULONGLONG)(rk & 0xFFFFFFFCu) << 32;
        memcpy(&v, &bits, sizeof v);
    }
    if (rk & 1)
        v /= 100;
    return v;
}

// Walks the headers from the first string on each call, so the cost grows with index. Data must
// start at a string header, as CollectSharedStringData leaves it. Text is empty on failure, unless
// the arguments themselves are refused.
BOOL COle2Reader::GetSharedString(const BYTE* data, DWORD length, DWORD index, char* text, int capacity)
{
    if (!data || !text || capacity <= 0)
        return FALSE;
    text[0] = 0;
    ULONGLONG at = 0;
    for (DWORD i = 0; at + 3 <= length && i < index; ++i) {
        at = NextSharedString(data, length, at);
        if (at == 0)
            return FALSE;
    }
    return at + 3 <= length && SharedStringAt(data, length, at, text, capacity);
}

BOOL COle2Reader::WriteSheetFiles(const char* folder, const CFileRecord* record, const BYTE* globals,
                                  DWORD globalsLength, const BYTE* sheet, DWORD sheetLength, int sheetNumber)
{
    // The joined length is passed on as a LONG, and the limit also leaves room for the 16 bytes
    // added to the trimmed buffer.
    if (!folder || !*folder || !record || !globals || !globalsLength || !sheet || !sheetLength ||
        (ULONGLONG)globalsLength + sheetLength > 0x7FFFFFF0ull)
        return FALSE;
    std::string stem = GetOutputStem(record);
    if (stem.empty())
        return FALSE;
    std::vector<BYTE> joined(globals, globals + globalsLength);
    // The sheet follows the globals directly, so its offset in the joined buffer is globalsLength,
    // which the trim call gets as its last argument.
    joined.insert(joined.end(), sheet, sheet + sheetLength);
    std::vector<BYTE> trimmed(joined.size() + 16);
    LONG trimmedLength = 0;
    char name[1100];
    // Set when the workbook had to be padded; only such a file may be removed again at the end.
    bool small = false;
    CString sheetPath;
    if (TrimWorkbookSheetsAt(joined.data(), (LONG)joined.size(), 1, trimmed.data(), &trimmedLength,
                             (LONGLONG)globalsLength)) {
        snprintf(name, sizeof name, "%s_Sheet%02d.xls", stem.c_str(), sheetNumber);
        sheetPath = MakeOutputPath(folder, name);
        if (!sheetPath.IsEmpty() && ConfirmOverwrite(sheetPath.GetString())) {
            // A compound file normally keeps streams below 4096 bytes in its mini stream; zero
            // padding to that size puts this one in ordinary sectors.
            if (trimmedLength < 4096) {
                trimmed.resize(4096, 0);
                small = true;
            } else {
                trimmed.resize((size_t)trimmedLength);
            }
            WCHAR wide[1100];
            ToWide(sheetPath.GetString(), sheetPath.GetLength(), wide, 1100);
            IStorage* storage = nullptr;
            if (CreateDocfile(wide, 1, &storage)) {
                WriteStream(storage, u"Workbook", trimmed.data(), (DWORD)trimmed.size());
                ReleaseInterface(storage);
                // Counted only if the file is there after the storage is released. From here on a
                // non-empty sheetPath means a workbook that was written and counted.
                if (GetFileAttributes(sheetPath.GetString()) != INVALID_FILE_ATTRIBUTES)
                    ++m_written;
                else
                    sheetPath = CString();
            } else {
                sheetPath = CString();
            }
        } else {
            sheetPath = CString();
        }
    }
    std::vector<BYTE> strings = CollectSharedStringData(globals, globalsLength);
    snprintf(name, sizeof name, "%s_sheet%02d_celldata.xls", stem.c_str(), sheetNumber);
    CString dataPath = MakeOutputPath(folder, name);
    // A FALSE from here on does not take back the workbook above, which stays on disk and in
    // m_written.
    if (dataPath.IsEmpty() || !ConfirmOverwrite(dataPath.GetString()))
        return FALSE;
    FILE* file = win_fopen(dataPath.GetString(), "wb");
    if (!file)
        return FALSE;
    ++m_written;
    // The word after the 4-byte BOF header is the version; anything but 0x0600 is read with 8-bit
    // strings.
    bool biff8 = sheetLength >= 8 && ReadLe16(sheet + 4) == 0x0600;
    CCellWriter writer(file, biff8, strings.empty() ? nullptr : strings.data(), (DWORD)strings.size(), false);
    WalkSheet(sheet, sheetLength, [&](const BYTE* rec, size_t size) { writer.Write(rec, size); });
    win_fclose(file);
    // Whether the sheet has cells is known only after the walk. A padded workbook without any is
    // deleted and taken out of the count, while the cell-data file stays.
    if (small && !writer.HasCells() && !sheetPath.IsEmpty() && win_remove(sheetPath.GetString()) == 0)
        --m_written;
    return TRUE;
}

BOOL COle2Reader::WriteFormatSheet(const char* folder, const char* stem, CEntryReader* reader, LONGLONG fileSize,
                                   ULONGLONG offset, WORD version, int count, const BYTE* strings,
                                   DWORD stringsLength)
{
    char name[1100];
    snprintf(name, sizeof name, "%s_FMT_Sheet%d.xls", stem, count);
    CString path = MakeOutputPath(folder, name);
    if (path.IsEmpty() || !ConfirmOverwrite(path.GetString()))
        return FALSE;
    FILE* file = win_fopen(path.GetString(), "wb");
    if (!file)
        return FALSE;
    // Counted as soon as it is open, so a sheet whose BOF fails the test below still leaves an
    // empty file that counts.
    ++m_written;
    CBiffRawWindow window(reader, fileSize);
    BYTE h[4];
    // Offset must point at a BOF record with 8 to 25 bytes of data; the records to write start
    // right behind it.
    if ((LONGLONG)offset + 4 <= fileSize && window.Read(offset, h, 4) == 4 && ReadLe16(h) == kBof &&
        ReadLe16(h + 2) >= 8 && ReadLe16(h + 2) <= 25) {
        CCellWriter writer(file, version == 0x0600, strings, stringsLength, true);
        ULONGLONG at = offset + 4 + ReadLe16(h + 2);
        // The 4-byte header plus 8228 bytes, the largest data length the loop accepts, so each
        // record fits without growing the buffer.
        std::vector<BYTE> rec(8232);
        while ((LONGLONG)at + 4 <= fileSize && window.Read(at, rec.data(), 4) == 4) {
            WORD id = ReadLe16(rec.data()), n = ReadLe16(rec.data() + 2);
            if (!IsBiffRecord(id) || n > 8228 || (LONGLONG)(at + 4 + n) > fileSize)
                break;
            // A further BOF starts another substream, whose cells would mix with this sheet's.
            if (id == kEof || id == kBof)
                break;
            if (n && window.Read(at + 4, rec.data() + 4, n) != n)
                break;
            writer.Write(rec.data(), (size_t)4 + n);
            at += 4 + n;
        }
    }
    win_fclose(file);
    return TRUE;
}

BOOL COle2Reader::WriteFormatSheets(const char* folder, const CFileRecord* record, CEntryReader* reader,
                                    LONGLONG fileSize, const BYTE* strings, DWORD stringsLength)
{
    // Missing input counts as nothing to do and answers TRUE, as does a search that finds no
    // worksheet.
    if (!folder || !*folder || !record || !reader)
        return TRUE;
    std::string stem = GetOutputStem(record);
    if (stem.empty())
        return TRUE;
    ULONGLONG at = 0, found = 0;
    WORD version = 0;
    for (int count = 0; FindNextWorksheet(reader, fileSize, at, &found, &version); ++count) {
        // The result is not used: a sheet that could not be written does not stop the others, and
        // its number stays unused. Numbers start at 0.
        WriteFormatSheet(folder, stem.c_str(), reader, fileSize, found, version, count, strings, stringsLength);
        // Goes on behind the 4-byte header of the BOF just found, so the same sheet is not found
        // twice.
        at = found + 4;
    }
    return TRUE;
}
