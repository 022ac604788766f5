// The workbook model of the Excel text preview: a BIFF2 to BIFF8 record loop
// over a workbook stream that fills worksheets with cells, the shared-string
// table, the extended formats, the user number formats and the palette. One
// model serves one conversion; two conversions use two models.
#pragma once

#include "core/ByteStream.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CRecoveredFile;

// Text kinds.
enum : BYTE {
    XLS_TEXT_ASCII = 0, // 8-bit text without bytes of 0x80 or above
    XLS_TEXT_8BIT = 1,  // 8-bit text with such bytes
    XLS_TEXT_UTF16 = 2, // UTF-16 little-endian
};

// Cell types beyond the record ids.
enum : WORD {
    XLS_TYPE_FORMULA_NUMBER = 259,
    XLS_TYPE_FORMULA_BOOLERR = 261,
};

struct CXlsString {
    BYTE kind = XLS_TEXT_ASCII;
    std::string bytes;
    std::string runs; // 4 bytes per run: character position, font index
    BYTE runCount = 0;

    WORD Length() const { return (WORD)bytes.size(); }
    void Clear()
    {
        kind = XLS_TEXT_ASCII;
        bytes.clear();
        runs.clear();
        runCount = 0;
    }
};

struct CXlsCell {
    WORD xf = 0;
    bool hasText = false;
    CXlsString text;
    WORD type = 0;
    BYTE covered = 0;
    WORD rowSpan = 0;
    WORD columnSpan = 0;
    // The link's text, when the cell has one.
    std::unique_ptr<CXlsString> hyperlink;
};

bool IsNumberCell(const CXlsCell& cell);
bool IsFormulaCell(const CXlsCell& cell);

struct CXlsSheet {
    DWORD firstRow = 0;
    int lastRow = -1;
    WORD firstColumn = 0;
    short lastColumn = -1;
    CXlsString name;
    bool merged = false;
    // Rows, each its cells in column order: only the cells a record stored.
    using Row = std::vector<std::pair<WORD, CXlsCell>>;
    std::map<DWORD, Row> rows;

    CXlsCell* Find(DWORD row, WORD column);
    const CXlsCell* Find(DWORD row, WORD column) const { return const_cast<CXlsSheet*>(this)->Find(row, column); }
    // The cell, made empty when the row has none at the column.
    CXlsCell& Insert(DWORD row, WORD column, bool& made);
    // The first cell of the row at or after column.
    static Row::iterator LowerBound(Row& row, WORD column);
};

struct CXlsFormat {
    WORD font = 0;
    WORD numberFormat = 0;
    WORD typeAndProtection = 0;
    WORD alignment = 0;
    WORD word8 = 0;
    WORD word10 = 0;
    WORD borderColours = 0;
    DWORD borderColours2 = 0;
    WORD patternColour = 0;
};

struct CXlsUserFormat {
    WORD index = 0;
    BYTE kind = 0;
    bool hasText = false;
    std::string text;
};

// A cursor over one record's data; reads past the end give 0.
class CBiffRecordReader {
public:
    void Init(const BYTE* data, DWORD size)
    {
        m_data = data;
        m_size = data ? size : 0;
        m_position = 0;
    }
    WORD ReadU16()
    {
        WORD v = U16At(m_position);
        m_position += 2;
        return v;
    }
    WORD U16At(DWORD offset);
    DWORD U32At(DWORD offset);
    double F64At(DWORD offset);
    BYTE ByteAt(DWORD offset);
    bool HasZeroFrom(DWORD offset) const;
    // True when [offset, offset + count) lies in the data.
    bool Fits(DWORD offset, DWORD count) const
    {
        return offset <= m_size && count <= m_size - offset;
    }
    const BYTE* At(DWORD offset) const { return m_data + offset; }
    DWORD Size() const { return m_size; }

private:
    const BYTE* m_data = nullptr;
    DWORD m_size = 0;
    DWORD m_position = 0;
};

// Records longer than this end the reading.
const DWORD BIFF_MAX_RECORD_LENGTH = 8240;
// Cells one conversion keeps; beyond it the reading stops as on exhausted memory.
const size_t XLS_MAX_CELLS = 1000000;

class CExcelWorkbookModel {
public:
    CExcelWorkbookModel();

    void ResetWorkbookModel();
    // The record loop over a workbook stream of streamSize bytes; at its end
    // the sheets are written as text into output.
    void ReadWorkbookRecords(ByteStream& stream, ULONGLONG streamSize, CString& output);
    bool ProcessBiffRecord(BYTE low, BYTE high, const BYTE* data, DWORD length);
    void ProcessSharedStringByte(BYTE low, BYTE high, DWORD index, DWORD length, BYTE b);

    // Model operations.
    CXlsSheet* CreateWorksheet(int index);
    bool GrowWorksheetTable();
    void SetCell(DWORD row, DWORD column, WORD xf, WORD type, BYTE kind, const BYTE* text, DWORD length,
                 int runCount, const BYTE* runs);
    void SetCellText(DWORD row, DWORD column, WORD xf, WORD type, const char* text);
    // A cell without text.
    void AddBlankCell(DWORD row, DWORD column, WORD xf);
    void SetCellHyperlink(DWORD row, DWORD column, const BYTE* text, DWORD length, BYTE kind);
    void AddSharedString(BYTE kind, const BYTE* text, DWORD length, const BYTE* runs, int runCount);
    void SetSheetName(BYTE kind, const BYTE* text, DWORD length);
    void AddExtendedFormat(WORD font, WORD numberFormat, WORD type, WORD alignment, WORD word8, WORD word10,
                           WORD borderColours, DWORD borderColours2, WORD patternColour);
    static const char* BoolErrText(BYTE value, bool isError);
    static double RkBitsAsDouble(DWORD rk);
    // The text of an RK value.
    static std::string RkText(DWORD rk);

    // Read access for the text writer and the tests.
    int SheetSlots() const { return m_lastSheetSlot + 1; }
    const CXlsSheet* Sheet(int index) const
    {
        return index >= 0 && index < (int)m_sheets.size() ? m_sheets[index].get() : nullptr;
    }
    const CXlsFormat* Format(WORD xf) const
    {
        return xf < m_formats.size() ? &m_formats[xf] : nullptr;
    }
    DWORD FormatCount() const { return (DWORD)m_formats.size(); }
    DWORD FormatCapacity() const { return m_formatCapacity; }
    DWORD FontCount() const { return 0; }
    const std::vector<CXlsUserFormat>& UserFormats() const { return m_userFormats; }
    const std::vector<std::unique_ptr<CXlsString>>& SharedStrings() const { return m_strings; }
    DWORD SharedStringCount() const { return m_stringCount; }
    WORD Version() const { return m_version; }
    bool Is1904() const { return m_date1904 != 0; }
    WORD CodePage() const { return m_codePage; }
    const std::string& Author() const { return m_author; }
    const std::string& Title() const { return m_title; }
    const std::string& LastUpdated() const { return m_lastUpdated; }
    const std::vector<std::string>& Palette() const { return m_palette; }
    int UnsupportedCells() const { return m_unsupported; }
    int CellsToCome() const { return m_toCome; }
    bool StopFlagSet() const { return m_sheetOverflow || m_rowOverflow || m_columnOverflow; }
    BYTE LargestKind() const { return m_largestKind; }
    size_t SheetNamesRead() const { return m_sheetNames.size(); }
    bool ColourOutput() const { return m_colourOutput; }
    bool FormulaMark() const { return m_formulaMark; }
    int InaccurateCells() const { return m_inaccurate; }
    // Sheets, rows, columns, strings, fonts, palettes, extended formats, formats.
    void OverflowFlags(bool flags[8]) const
    {
        const bool all[8] = {m_sheetOverflow, m_rowOverflow,      m_columnOverflow, m_stringOverflow,
                             m_fontOverflow,  m_paletteOverflow, m_formatOverflow, m_userFormatOverflow};
        for (int i = 0; i < 8; ++i)
            flags[i] = all[i];
    }
    void SetOverflowForTest(int which, bool on);
    bool StringOverflow() const { return m_stringOverflow; }

private:
    void MergeCells(const BYTE* data, DWORD length);
    void AddUserFormat(WORD index, const BYTE* text, int length, bool hasText);
    CXlsSheet* CurrentSheet();

    // Workbook state.
    WORD m_version = 0;
    int m_sheetIndex = -2;
    std::vector<std::unique_ptr<CXlsSheet>> m_sheets;
    int m_lastSheetSlot = -1;
    std::vector<CXlsString> m_sheetNames;
    std::vector<std::unique_ptr<CXlsString>> m_strings;
    DWORD m_stringCount = 0;
    std::vector<CXlsFormat> m_formats;
    DWORD m_formatCapacity = 64;
    std::vector<CXlsUserFormat> m_userFormats;
    std::vector<std::string> m_palette;
    WORD m_date1904 = 0;
    WORD m_codePage = 0;
    bool m_haveAuthor = false;
    std::string m_author;
    std::string m_title;
    std::string m_lastUpdated;
    BYTE m_largestKind = 0;
    DWORD m_formulaRow = 0, m_formulaColumn = 0;
    WORD m_formulaXf = 0;
    int m_unsupported = 0;
    int m_toCome = 0;
    int m_inaccurate = 0;
    bool m_sheetOverflow = false, m_rowOverflow = false, m_columnOverflow = false, m_stringOverflow = false,
         m_fontOverflow = false, m_formatOverflow = false, m_userFormatOverflow = false, m_paletteOverflow = false;
    bool m_colourOutput = true;
    bool m_formulaMark = true;
    DWORD m_maxRow = 32766;
    size_t m_cellCount = 0;

    // The shared-string parser.
    BYTE m_sstLow = 0;
    std::string m_sstBuffer;
    DWORD m_sstReceived = 0;
    DWORD m_sstExpected = 0;
    DWORD m_sstCharBytes = 0;
    DWORD m_sstChars = 0;
    BYTE m_sstFlags = 0;
    WORD m_sstRuns = 0;
    DWORD m_sstExtension = 0;
    bool m_sstHigh = false;
    bool m_sstContinuing = false;
    BYTE m_sstContinueFlags = 0;
    bool m_sstFlagsPending = false;
};

// The preview text of the workbook in the recovered file's compound
// document ("Workbook", else "Book"). False, with output unchanged, when no
// workbook stream is found or its first 6 bytes cannot be read.
bool ConvertExcelWorkbook(CRecoveredFile* file, CString& output);
