#include "doctext/ExcelPreviewText.h"

#include "platform/win32/CodePage.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                     "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
// Days from 1900's serial 0 to 1904's serial 0.
const long k1904Offset = 1462;
// A date field never writes wider than this.
const int kMaxFieldWidth = 64;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[XLS_FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    return std::string(buffer, std::min<size_t>((size_t)n, sizeof buffer - 1));
}

std::string FormatDouble(const char* format, double v)
{
    return Format(format, v);
}

// The ANSI form of one character.
std::string AnsiOf(char16_t unit)
{
    return WideToAnsiString(std::u16string(1, unit));
}

}

// Numbers and dates ---------------------------------------------------------------

double CellTextAsNumber(const std::string& text)
{
    return strtod(text.c_str(), nullptr);
}

long CellTextAsInteger(const std::string& text)
{
    return strtol(text.c_str(), nullptr, 10);
}

namespace {

// The civil date of a day count from 1 January 1970.
void CivilFromDays(long long z, long long& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = (int)(doy - (153 * mp + 2) / 5 + 1);
    m = (int)(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2)
        ++y;
}

// Year, month and day of a serial of the 1900 system: serials up to 60 count
// from 1 January 1900 with the 29 February that system gives 1900; later
// ones follow the calendar.
void SerialToCivil(long serial, bool date1904, long long& y, int& m, int& d)
{
    long long s = serial;
    if (date1904)
        s += k1904Offset;
    if (s >= 0 && s <= 60) {
        y = 1900;
        m = 1;
        long long left = s;
        while (m < 12 && left > kMonthDays[1][m - 1]) {
            left -= kMonthDays[1][m - 1];
            ++m;
        }
        d = left == 0 ? 1 : (int)left;
        return;
    }
    // Serial 61 is 1 March 1900, 25,568 days before 1 January 1970.
    CivilFromDays(s - 25569 + (s < 0 ? 1 : 0), y, m, d);
}

}

XlsSerialDate SplitSerialDate(long serial, bool date1904)
{
    long long y;
    int m, d;
    SerialToCivil(serial, date1904, y, m, d);
    XlsSerialDate r;
    r.year = (int)(((y % 100) + 100) % 100);
    r.month = m;
    r.day = d;
    return r;
}

long long YearOfSerial(long serial, bool date1904)
{
    long long y;
    int m, d;
    SerialToCivil(serial, date1904, y, m, d);
    return y;
}

XlsTimeOfDay SplitTimeOfDay(double t, int want)
{
    XlsTimeOfDay r{0, 0, 0, 0};
    if (!std::isfinite(t) || std::fabs(t) > 1e12)
        return r;
    t += want == 2 ? 1.0 / 1728000 : want == 1 ? 1.0 / 172800 : 1.0 / 2880;
    double x = t * 24;
    double h = std::trunc(x);
    x = (x - h) * 60;
    double m = std::trunc(x);
    x = (x - m) * 60;
    double s = std::trunc(x);
    x = (x - s) * 10;
    r.hours = (int)std::fmod(h, 24.0);
    r.minutes = (int)m;
    r.seconds = (int)s;
    r.tenths = (int)std::trunc(x);
    return r;
}

std::string FormatGroupedNumber(const char* format, bool dollar, double value)
{
    std::string s = FormatDouble(format, std::fabs(value));
    size_t dot = s.find('.');
    std::string integer = s.substr(0, dot == std::string::npos ? s.size() : dot);
    std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot);
    size_t lead = 0;
    while (lead < integer.size() && !(integer[lead] >= '0' && integer[lead] <= '9'))
        ++lead;
    std::string digits = integer.substr(lead);
    std::string out = dollar ? "$" : "";
    if (digits.size() < 4)
        return out += FormatDouble(format, value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        grouped += digits[i];
        size_t left = digits.size() - 1 - i;
        if (left && left % 3 == 0)
            grouped += ',';
    }
    if (value < 0)
        out += '-';
    return out += integer.substr(0, lead) + grouped + fraction;
}

std::string FormatFraction(double value, int digits)
{
    std::string out;
    if (!std::isfinite(value))
        return FormatDouble("%g", value);
    if (value < 0) {
        out += '-';
        value = -value;
    }
    if (value >= 1) {
        double whole = std::floor(value);
        out += whole <= 2147483647.0 ? Format("%d ", (int)whole) : FormatDouble("%.0f ", whole);
        value -= whole;
    }
    int m = digits == 1 ? 9 : 99;
    double best = 1;
    int bestNumerator = 0, bestDenominator = 1;
    for (int d = m; d >= 1; --d)
        for (int n = m; n >= 0; --n) {
            double diff = std::fabs(value - (double)n / d);
            if (diff <= best) {
                best = diff;
                bestNumerator = n;
                bestDenominator = d;
            }
        }
    if (bestNumerator != 0)
        out += Format("%d/%d", bestNumerator, bestDenominator);
    return out;
}

// Output -------------------------------------------------------------------------

void CExcelPreviewText::AppendPreviewText(const std::string& text)
{
    if (m_text.size() < XLS_PREVIEW_TEXT_LIMIT)
        m_text += text;
}

void CExcelPreviewText::AppendPreviewFormat(const char* format, ...)
{
    char buffer[XLS_FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        AppendPreviewText(std::string(buffer, std::min<size_t>((size_t)n, sizeof buffer - 1)));
}

bool CExcelPreviewText::IsBlankText(const CXlsString* text)
{
    if (!text || text->bytes.empty())
        return true;
    for (char c : text->bytes)
        if (c != ' ')
            return false;
    return true;
}

std::string CExcelPreviewText::EightBitToAnsi(const std::string& bytes, BYTE kind) const
{
    if (kind != XLS_TEXT_8BIT)
        return bytes;
    // Eight-bit texts of BIFF8 are UTF-16 with the high bytes left out.
    if (m_model.Version() == 0x0600) {
        std::u16string wide;
        for (char c : bytes)
            wide += (char16_t)(BYTE)c;
        return WideToAnsiString(wide);
    }
    UINT page = m_model.CodePage();
    if (page == 0 || page == 932 || !IsValidCodePage(page))
        return bytes;
    return WideToAnsiString(AnsiToWide(bytes, page));
}

void CExcelPreviewText::WriteCellText(const CXlsString& text)
{
    if (text.kind == XLS_TEXT_UTF16) {
        if (text.bytes.size() < 2) {
            AppendPreviewText(" ");
            return;
        }
        std::u16string wide;
        for (size_t i = 0; i + 1 < text.bytes.size(); i += 2)
            wide += (char16_t)((BYTE)text.bytes[i] | ((BYTE)text.bytes[i + 1] << 8));
        AppendPreviewText(WideToAnsiString(wide));
        return;
    }
    if (IsBlankText(&text)) {
        AppendPreviewText(" ");
        return;
    }
    AppendPreviewText(EightBitToAnsi(text.bytes, text.kind));
}

int CExcelPreviewText::CellFormatLevel(const CXlsCell& cell) const
{
    if (cell.xf >= m_model.FormatCount() || !m_model.Format(cell.xf))
        return 0;
    return m_model.Format(cell.xf)->font < m_model.FontCount() ? 2 : 1;
}

int CExcelPreviewText::FindUserFormat(WORD index) const
{
    const auto& formats = m_model.UserFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].index == index)
            return (int)i;
    return -1;
}

bool CExcelPreviewText::FormatUserDate(const CXlsString& text, int slot)
{
    const CXlsUserFormat& format = m_model.UserFormats()[(size_t)slot];
    const std::string& f = format.text;
    if (!format.hasText || f.empty() || !strchr("yYmMdD", f[0]))
        return false;
    const long serial = CellTextAsInteger(text.bytes);
    const XlsSerialDate date = SplitSerialDate(serial, m_model.Is1904());
    int counters[3] = {0, 0, 0};
    int field = -1;
    std::string out;
    auto flush = [&] {
        if (field < 0)
            return;
        int count = counters[field];
        if (field == 1 && count == 3) {
            out += kMonthNames[date.month - 1];
        } else {
            long long value = field == 0 ? date.year : field == 1 ? date.month : date.day;
            if (count == 4 && field == 0)
                value = YearOfSerial(serial, m_model.Is1904());
            out += Format("%0*lld", std::min(count, kMaxFieldWidth), value);
        }
        field = -1;
    };
    for (char c : f) {
        int kind = c == 'y' || c == 'Y' ? 0 : c == 'm' || c == 'M' ? 1 : c == 'd' || c == 'D' ? 2 : -1;
        if (kind >= 0) {
            if (kind != field)
                flush();
            field = kind;
            if (counters[kind] < 255)
                ++counters[kind];
            continue;
        }
        flush();
        if (c != '"')
            out += c;
        if (out.size() >= XLS_FORMAT_BUFFER_SIZE)
            break;
    }
    flush();
    if (out.size() >= XLS_FORMAT_BUFFER_SIZE)
        out.resize(XLS_FORMAT_BUFFER_SIZE - 1);
    AppendPreviewText(out);
    return true;
}

void CExcelPreviewText::FormatCellValue(const CXlsString& text, WORD numberFormat, bool isNumber, bool isFormula)
{
    int slot = FindUserFormat(numberFormat);
    if (slot >= 0) {
        if (!isNumber || !FormatUserDate(text, slot))
            WriteCellText(text);
        return;
    }
    if (numberFormat >= m_model.FormatCapacity()) {
        WriteCellText(text);
        return;
    }
    if (isFormula) {
        AppendPreviewText("** ");
        ++m_inaccurate;
    }
    if (!isNumber) {
        WriteCellText(text);
        return;
    }
    const double v = CellTextAsNumber(text.bytes);
    const long n = CellTextAsInteger(text.bytes);
    const bool date1904 = m_model.Is1904();
    switch (numberFormat) {
    case 0:
        return AppendPreviewFormat("%.15g", v);
    case 1:
        return AppendPreviewFormat("%.0f", v);
    case 2:
        return AppendPreviewFormat("%.2f", v);
    case 3:
    case 37:
    case 38:
        return AppendPreviewText(FormatGroupedNumber("%.0f", false, v));
    case 4:
    case 39:
    case 40:
    case 41:
    case 43:
        return AppendPreviewText(FormatGroupedNumber("%.2f", false, v));
    case 5:
    case 6:
    case 42:
        return AppendPreviewText(FormatGroupedNumber("%.0f", true, v));
    case 7:
    case 8:
        return AppendPreviewText(FormatGroupedNumber("%.2f", true, v));
    case 9:
        return AppendPreviewFormat("%.0f%%", v * 100);
    case 10:
        return AppendPreviewFormat("%.2f%%", v * 100);
    case 11:
        return AppendPreviewFormat("%.2E", v);
    case 12:
        return AppendPreviewText(FormatFraction(v, 1));
    case 13:
        return AppendPreviewText(FormatFraction(v, 2));
    case 14: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        return AppendPreviewFormat("%d-%d-%02d", d.month, d.day, d.year);
    }
    case 15: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        return AppendPreviewFormat("%d-%s-%02d", d.day, kMonthNames[d.month - 1], d.year);
    }
    case 16: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        return AppendPreviewFormat("%d-%s", d.day, kMonthNames[d.month - 1]);
    }
    case 17: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        return AppendPreviewFormat("%s-%02d", kMonthNames[d.month - 1], d.year);
    }
    case 18:
    case 19: {
        XlsTimeOfDay t = SplitTimeOfDay(v, numberFormat == 19 ? 1 : 0);
        int h = t.hours < 0 ? t.hours + 24 : t.hours;
        const char* half = h < 12 ? "AM" : "PM";
        int shown = h % 12 == 0 ? 12 : h % 12;
        if (numberFormat == 18)
            return AppendPreviewFormat("%d:%02d %s", shown, t.minutes, half);
        return AppendPreviewFormat("%d:%02d:%02d %s", shown, t.minutes, t.seconds, half);
    }
    case 20: {
        XlsTimeOfDay t = SplitTimeOfDay(v, 0);
        return AppendPreviewFormat("%d:%02d", t.hours, t.minutes);
    }
    case 21: {
        XlsTimeOfDay t = SplitTimeOfDay(v, 1);
        if (t.hours == 0 && t.minutes == 0 && t.seconds == 0)
            return AppendPreviewText(" ");
        return AppendPreviewFormat("%d:%02d:%02d", t.hours, t.minutes, t.seconds);
    }
    case 44:
        if (v >= 0)
            return AppendPreviewText(FormatGroupedNumber(" %.2f", true, v));
        return AppendPreviewText(FormatGroupedNumber(" (%.2f)", true, std::fabs(v)));
    case 45: {
        XlsTimeOfDay t = SplitTimeOfDay(v, 1);
        return AppendPreviewFormat("%02d:%02d", t.minutes, t.seconds);
    }
    case 46: {
        XlsTimeOfDay t = SplitTimeOfDay(v, 1);
        if (t.hours > 0)
            return AppendPreviewFormat("%d:%02d:%02d", t.hours, t.minutes, t.seconds);
        return AppendPreviewFormat("%02d:%02d", t.minutes, t.seconds);
    }
    case 47: {
        XlsTimeOfDay t = SplitTimeOfDay(v, 2);
        return AppendPreviewFormat("%02d:%02d.%01d", t.minutes, t.seconds, t.tenths);
    }
    case 49:
        return AppendPreviewFormat("%g", v);
    case 55: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        return AppendPreviewFormat("%04lld/%02d/%02d", YearOfSerial(n, date1904), d.month, d.day);
    }
    case 57: {
        XlsSerialDate d = SplitSerialDate(n, date1904);
        AppendPreviewText(Format("%04lld", YearOfSerial(n, date1904)) + AnsiOf(u'\u5E74') + " " +
                          Format("%02d", d.month) + " " + AnsiOf(u'\u6708') + " " + Format("%02d", d.day) +
                          AnsiOf(u'\u65E5') + " ");
        return;
    }
    default:
        ++m_unsupported;
        if (text.bytes.find('.') != std::string::npos)
            return AppendPreviewFormat("%.15g *", v);
        return AppendPreviewFormat("%ld *", n);
    }
}

void CExcelPreviewText::WriteSheetsAsText(int lastRow, int lastColumn)
{
    for (int s = 0; s < m_model.SheetSlots(); ++s) {
        const CXlsSheet* sheet = m_model.Sheet(s);
        if (!sheet || sheet->lastRow == -1 || sheet->lastColumn == -1)
            continue;
        int rowEnd = lastRow >= 0 ? std::min(lastRow, sheet->lastRow) : sheet->lastRow;
        int columnEnd = lastColumn >= 0 ? std::min(lastColumn, (int)sheet->lastColumn) : sheet->lastColumn;
        for (int row = (int)sheet->firstRow; row <= rowEnd; ++row) {
            // Past the limit nothing more is added.
            if (Full())
                return;
            auto cells = sheet->rows.find((DWORD)row);
            const CXlsSheet::Row* rowCells = cells != sheet->rows.end() ? &cells->second : nullptr;
            size_t next = 0;
            for (int column = sheet->firstColumn; column <= columnEnd;) {
                const CXlsCell* cell = nullptr;
                if (rowCells) {
                    while (next < rowCells->size() && (*rowCells)[next].first < column)
                        ++next;
                    if (next < rowCells->size() && (*rowCells)[next].first == column)
                        cell = &(*rowCells)[next].second;
                }
                if (cell && cell->hasText) {
                    if (CellFormatLevel(*cell) != 0)
                        FormatCellValue(cell->text, m_model.Format(cell->xf)->numberFormat, IsNumberCell(*cell),
                                        IsFormulaCell(*cell));
                    else
                        WriteCellText(cell->text);
                } else {
                    AppendPreviewText(" ");
                }
                if (column != columnEnd)
                    AppendPreviewText("\t");
                column += cell && cell->columnSpan > 0 ? cell->columnSpan : 1;
            }
            AppendPreviewText("\n");
        }
        AppendPreviewText("\n\n");
    }
}
