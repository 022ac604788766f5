// The Excel preview text: every worksheet of a workbook model as a table of
// TAB-separated cells and LF-ended rows, each value written through the
// number format of its extended format. The text is plain text in the ANSI
// code page and stops growing once it holds 64,000 characters.
#pragma once

#include "doctext/ExcelWorkbookModel.h"

#include <string>

// The output stops growing at this many characters.
const size_t XLS_PREVIEW_TEXT_LIMIT = 64000;
// One formatted piece holds at most this many bytes.
const size_t XLS_FORMAT_BUFFER_SIZE = 16384;

struct XlsSerialDate {
    int year;  // two digits
    int month; // 1 to 12
    int day;
};
struct XlsTimeOfDay {
    int hours, minutes, seconds, tenths;
};

// Date serials of the 1900 date system (1 is 1 January 1900, 60 the
// 29 February 1900 that system counts, 61 is 1 March 1900); date1904 reads
// them in the 1904 system (0 is 1 January 1904). The year is cut to two digits.
XlsSerialDate SplitSerialDate(long serial, bool date1904);
long long YearOfSerial(long serial, bool date1904);
// want: 0 minutes, 1 seconds, 2 tenths (the rounding unit).
XlsTimeOfDay SplitTimeOfDay(double value, int want);
std::string FormatGroupedNumber(const char* format, bool dollar, double value);
std::string FormatFraction(double value, int digits);
// "%.15g"-style texts of number cells read back.
double CellTextAsNumber(const std::string& text);
long CellTextAsInteger(const std::string& text);

class CExcelPreviewText {
public:
    explicit CExcelPreviewText(const CExcelWorkbookModel& model) : m_model(model) {}
    virtual ~CExcelPreviewText() = default;

    // The table of every sheet; a limit that is not negative stops each
    // sheet at that row or column.
    void WriteSheetsAsText(int lastRow, int lastColumn);
    void FormatCellValue(const CXlsString& text, WORD numberFormat, bool isNumber, bool isFormula);
    bool FormatUserDate(const CXlsString& text, int slot);
    int FindUserFormat(WORD index) const;
    // A cell's text; the HTML page writes texts in its own character set.
    virtual void WriteCellText(const CXlsString& text);
    int CellFormatLevel(const CXlsCell& cell) const;
    static bool IsBlankText(const CXlsString* text);

    void AppendPreviewText(const std::string& text);
    void AppendPreviewFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::string& Text() const { return m_text; }
    std::string TakeText() { return std::move(m_text); }
    int InaccurateValues() const { return m_inaccurate; }
    int UnsupportedValues() const { return m_unsupported; }
    bool Full() const { return m_text.size() >= XLS_PREVIEW_TEXT_LIMIT; }

protected:
    const CExcelWorkbookModel& Model() const { return m_model; }

private:
    // An 8-bit text of the workbook in the ANSI code page.
    std::string EightBitToAnsi(const std::string& bytes, BYTE kind) const;

    const CExcelWorkbookModel& m_model;
    std::string m_text;
    int m_inaccurate = 0;
    int m_unsupported = 0;
};
