// The preview text's number formats, dates, times, fractions, user date
// formats and plain text, over a model read from records.
#include "doctext/ExcelPreviewText.h"
#include "doctext/ExcelTestSupport.h"
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

using namespace exceltest;

namespace {

// A BIFF8 model with one XF, or a BIFF5 one with user formats.
struct Model {
    explicit Model(const Bytes& stream)
    {
        VectorStream s(stream);
        CString out;
        model.ReadWorkbookRecords(s, stream.size(), out);
    }
    CExcelWorkbookModel model;
};

CXlsString Text(const std::string& bytes, BYTE kind = XLS_TEXT_ASCII)
{
    CXlsString s;
    s.bytes = bytes;
    s.kind = kind;
    return s;
}

std::string Formatted(const CExcelWorkbookModel& model, const std::string& text, WORD format, bool number = true,
                      bool formula = false)
{
    CExcelPreviewText writer(model);
    writer.FormatCellValue(Text(text), format, number, formula);
    return AnsiToUtf8(writer.Text());
}

Bytes Biff5Format(unsigned index, const std::string& text)
{
    Bytes d;
    Append16(d, index);
    d.push_back((BYTE)text.size());
    d.insert(d.end(), text.begin(), text.end());
    return Record(0x041E, d);
}

}

TEST(ExcelPreviewText, BuiltInFormats)
{
    Model m(Join({Bof(0x0600, 5), Xf(0), Eof()}));
    struct Case {
        const char* text;
        WORD format;
        const char* shown;
    } cases[] = {
        {"5", 0, "5"},
        {"0.1", 0, "0.1"},
        {"2.5", 1, "2"},
        {"3.5", 1, "4"},
        {"2.345", 2, "2.35"},
        {"-1234", 3, "-1,234"},
        {"999", 3, "999"},
        {"1234.5", 4, "1,234.50"},
        {"1234567.891", 4, "1,234,567.89"},
        {"999", 5, "$999"},
        {"-999", 6, "$-999"},
        {"1234567", 5, "$1,234,567"},
        {"-1234.5", 7, "$-1,234.50"},
        {"0.25", 9, "25%"},
        {"0.12345", 10, "12.35%"},
        {"1234.5", 11, "1.23E+03"},
        {"0.5", 12, "1/2"},
        {"2.75", 12, "2 3/4"},
        {"-0.3333", 12, "-1/3"},
        {"3", 12, "3 "},
        {"0.123", 13, "8/65"},
        {"36526", 14, "1-1-00"},
        {"36525", 14, "12-31-99"},
        {"1", 14, "1-1-00"},
        {"60", 14, "2-29-00"},
        {"61", 14, "3-1-00"},
        {"36526", 15, "1-Jan-00"},
        {"40374", 15, "15-July-10"},
        {"36526", 16, "1-Jan"},
        {"36526", 17, "Jan-00"},
        {"0.75", 18, "6:00 PM"},
        {"0", 18, "12:00 AM"},
        {"0.5", 18, "12:00 PM"},
        {"0.2709", 19, "6:30:06 AM"},
        {"1.75", 20, "18:00"},
        {"0", 21, " "},
        {"0.5000116", 21, "12:00:01"},
        {"-1234.56", 37, "-1,235"},
        {"1234.5", 39, "1,234.50"},
        {"1234", 42, "$1,234"},
        {"1234.5", 44, "$ 1,234.50"},
        {"-1234.5", 44, "$ (1,234.50)"},
        {"12.5", 44, "$ 12.50"},
        {"0.0104", 45, "14:59"},
        {"1.5", 46, "12:00:00"},
        {"0.0104", 46, "14:59"},
        {"0.00001", 47, "00:00.9"},
        {"1e-05", 49, "1e-05"},
        {"36526", 55, "2000/01/01"},
        {"45351", 55, "2024/02/29"},
        {"36526", 57, "2000年 01 月 01日 "},
        {"43831.5", 22, "43831.5 *"},
        {"43831", 50, "43831 *"},
        {"12", 63, "12 *"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(m.model, c.text, c.format), c.shown) << c.text << " in format " << c.format;
    // Indexes at or beyond the XF table's capacity keep the stored text.
    EXPECT_EQ(Formatted(m.model, "36526", 64), "36526");
    EXPECT_EQ(Formatted(m.model, "36526", 164), "36526");
    // Formulas are marked; their texts are written as texts.
    EXPECT_EQ(Formatted(m.model, "5", 0, true, true), "** 5");
    EXPECT_EQ(Formatted(m.model, "#DIV/0!", 0, false, true), "** #DIV/0!");
    // A text that is no number reads as 0.
    EXPECT_EQ(Formatted(m.model, "abc", 2), "0.00");
}

TEST(ExcelPreviewText, SerialDatesInBothSystems)
{
    struct Case {
        long serial;
        bool date1904;
        long long year;
        int month, day;
    } cases[] = {
        {1, false, 1900, 1, 1},     {59, false, 1900, 2, 28},   {60, false, 1900, 2, 29},
        {61, false, 1900, 3, 1},    {36525, false, 1999, 12, 31}, {36526, false, 2000, 1, 1},
        {73051, false, 2100, 1, 1}, {73110, false, 2100, 3, 1},  {0, true, 1904, 1, 1},
        {1, true, 1904, 1, 2},      {35063, true, 1999, 12, 31}, {43889, true, 2024, 2, 29},
    };
    for (const Case& c : cases) {
        XlsSerialDate d = SplitSerialDate(c.serial, c.date1904);
        EXPECT_EQ(YearOfSerial(c.serial, c.date1904), c.year) << c.serial;
        EXPECT_EQ(d.year, (int)(c.year % 100)) << c.serial;
        EXPECT_EQ(d.month, c.month) << c.serial;
        EXPECT_EQ(d.day, c.day) << c.serial;
    }
    // Extreme serials neither hang nor overflow.
    EXPECT_GT(YearOfSerial(0x7FFFFFFFL, false), 5000000);
    XlsTimeOfDay t = SplitTimeOfDay(1e300, 2);
    EXPECT_EQ(t.hours, 0);
}

TEST(ExcelPreviewText, UserDateFormatsOfBiff5)
{
    Model m(Join({Bof(0x0500, 5), Biff5Format(164, "yyyy/mm/dd"), Biff5Format(165, "d-mmm-yy"),
                  Biff5Format(166, "\"on\" dd.mm"), Biff5Format(167, "#,##0"), Biff5Format(168, std::string(200, 'y')),
                  Xf(0, false), Eof()}));
    ASSERT_EQ(m.model.UserFormats().size(), 5u);
    CExcelPreviewText w(m.model);
    EXPECT_EQ(w.FindUserFormat(165), 1);
    EXPECT_EQ(w.FindUserFormat(169), -1);
    EXPECT_EQ(Formatted(m.model, "36526", 164), "2000/01/01");
    EXPECT_EQ(Formatted(m.model, "36526", 165), "1-Jan-00");
    // Starts with no date letter: declines, so the stored text stands.
    EXPECT_EQ(Formatted(m.model, "36526", 166), "36526");
    EXPECT_EQ(Formatted(m.model, "1234", 167), "1234");
    // A user format is taken for numbers only.
    EXPECT_EQ(Formatted(m.model, "text", 164, false), "text");
    // A run of 200 letters writes a field no wider than the cap.
    std::string wide = Formatted(m.model, "36526", 168);
    EXPECT_EQ(wide.size(), 64u);
    EXPECT_EQ(wide.substr(62), "00");
}

TEST(ExcelPreviewText, TextsArePlain)
{
    Model m(Join({Bof(0x0600, 5), Xf(0), Eof()}));
    struct Case {
        CXlsString text;
        const char* shown;
    } cases[] = {
        {Text("a<b & \"c\""), "a<b & \"c\""},
        {Text(""), " "},
        {Text("   "), " "},
        {Text("caf\xE9", XLS_TEXT_8BIT), "café"},
        {Text(std::string("\x26\x20", 2), XLS_TEXT_UTF16), "…"},
        {Text(std::string("\xE5\x65\x2C\x67", 4), XLS_TEXT_UTF16), "日本"},
        {Text("", XLS_TEXT_UTF16), " "},
    };
    for (const Case& c : cases) {
        CExcelPreviewText w(m.model);
        w.WriteCellText(c.text);
        EXPECT_EQ(AnsiToUtf8(w.Text()), c.shown) << c.text.bytes;
    }
    // BIFF5 8-bit texts are read in the workbook's code page.
    Bytes codePage;
    Append16(codePage, 1252);
    Model biff5(Join({Bof(0x0500, 5), Record(0x0042, codePage), Eof()}));
    CExcelPreviewText w(biff5.model);
    w.WriteCellText(Text("\x80 caf\xE9", XLS_TEXT_8BIT));
    EXPECT_EQ(AnsiToUtf8(w.Text()), "€ café");
}

TEST(ExcelPreviewText, GroupedNumbersAndFractions)
{
    EXPECT_EQ(FormatGroupedNumber("%.2f", false, 1234567.891), "1,234,567.89");
    EXPECT_EQ(FormatGroupedNumber("%.0f", true, -1234567), "$-1,234,567");
    EXPECT_EQ(FormatGroupedNumber(" (%.2f)", true, 1234.5), "$ (1,234.50)");
    EXPECT_EQ(FormatGroupedNumber("%.0f", false, 123), "123");
    EXPECT_EQ(FormatFraction(0.5, 1), "1/2");
    EXPECT_EQ(FormatFraction(2.75, 1), "2 3/4");
    EXPECT_EQ(FormatFraction(0.01, 1), "");
    EXPECT_EQ(FormatFraction(0.3125, 2), "5/16");
    EXPECT_EQ(FormatFraction(1e20, 1), "100000000000000000000 ");
}
