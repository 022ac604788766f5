// The Excel preview reader: workbooks written by xlwt, LibreOffice and
// gnumeric give the table built from xlrd's values through the preview's
// format rules and agree with xls2csv; records written from their layouts
// show the reader's edge cases (stream names, lengths, the shared-string
// index, RK values, merged ranges, formula strings, chart substreams, the
// row and column limits); files that are no compound document fail cleanly.
#include "doctext/ExcelPreviewText.h"
#include "doctext/ExcelTestSupport.h"
#include "doctext/ExcelWorkbookModel.h"
#include "platform/win32/CodePage.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace exceltest;

namespace {

// Runs the command through the shell and gathers its standard output; standard error is not
// captured. If popen fails, the result is empty and status is not written, so a caller that checks
// it sets a failing value first.
std::string Output(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    // Reads in binary blocks until the child closes its end, so zero bytes survive. The pipe must
    // be drained before pclose, which waits for the child to exit.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int s = pclose(p);
    // A child ended by a signal has no exit code and is reported as -1, which differs from every
    // real exit code.
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string Docprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
}

// The quotes close right after the script's path, so callers append their arguments with a leading
// space and quote those themselves.
std::string Script(const std::string& name)
{
    return "/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/" + name + "'";
}

// Two checks must both succeed: python3 imports the three modules, and "which" finds all three
// programs. One missing piece makes the tests that need them skip instead of fail.
bool HaveTools()
{
    return RunTool("/usr/bin/python3 -c 'import xlwt, xlrd, olefile' 2>/dev/null && which xls2csv soffice ssconvert "
                   ">/dev/null 2>&1") == 0;
}

// The workbooks made once per build folder; empty when they cannot be made.
std::string Workbooks()
{
    // Kept for the life of the process. A failed run leaves it empty, so the next caller runs the
    // script again.
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/doctext-fixtures/excel";
        if (RunTool(Script("make-excel-fixtures.py") + " '" + d + "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

// The preview text of a workbook in memory, as UTF-8; "<false>" when the
// conversion fails.
std::string Convert(const Bytes& compound)
{
    wordtest::MemoryFile file(compound);
    // The marker text shows whether a failed conversion touched its output: "<false>unchanged"
    // means that it did not.
    CString text("unchanged");
    if (!ConvertExcelWorkbook(file.File(), text))
        return "<false>" + std::string(text.GetString());
    // The length is passed explicitly, so a zero byte in the text would not cut the comparison
    // short.
    return AnsiToUtf8(std::string_view(text.GetString(), (size_t)text.GetLength()));
}

// The model a stream of records leaves.
struct ReadModel {
    // Feeds the records straight to the model, without a compound document around them. The model
    // stays available for checks on its state, and text holds the output bytes without the UTF-8
    // conversion that Convert makes.
    explicit ReadModel(const Bytes& stream)
    {
        VectorStream s(stream);
        CString out;
        model.ReadWorkbookRecords(s, stream.size(), out);
        text.assign(out.GetString(), (size_t)out.GetLength());
    }
    CExcelWorkbookModel model;
    std::string text;
};

// Wraps the records in the smallest BIFF8 workbook used here: a globals substream (BOF type 5)
// with one extended format, then a worksheet substream (BOF type 0x10). The cells can therefore
// use format index 0, and their order is kept, which matters for records that build on earlier
// ones.
Bytes Biff8Sheet(const std::vector<Bytes>& cells)
{
    std::vector<Bytes> parts = {Bof(0x0600, 5), Xf(0), Eof(), Bof(0x0600, 0x10)};
    parts.insert(parts.end(), cells.begin(), cells.end());
    parts.push_back(Eof());
    return Join(parts);
}

}

TEST(ExcelWorkbook, RealWorkbooksGiveTheTableOfTheirValuesAndAgreeWithXls2csv)
{
    if (!HaveTools())
        GTEST_SKIP() << "python3-xlwt, python3-xlrd, python3-olefile, catdoc, libreoffice or gnumeric missing";
    std::string dir = Workbooks();
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* file;
        // The 9,000-character string in the first case is longer than one record may be (8,240
        // bytes), so it has to be joined from several; the text after it shows that the reader
        // found its place again.
        std::vector<std::string> shows; // pieces the text must hold
    } cases[] = {
        {"formats.xls",
         {"1,234,567.89", "$-1,234.50", "25%", "1.23E+03", "2 3/4", "2000/01/01", "2000年 01 月 01日 ",
          "6:00 PM", "1-Jan-00", "12-31-99", "a<b & \"c\" > d", "café crème", std::string(9000, 'L'),
          "after the long strings"}},
        {"dates1904.xls", {"12-31-99", "2024/02/29", "2-29-24", "1970/01/01"}},
        {"lo.xls", {"example link", "42"}},
        {"gnumeric8.xls", {"** 42", "abcd", "** TRUE", "** #DIV/0!", "merged A2:C3"}},
        {"gnumeric5.xls", {"** 42", "abcd", "** TRUE", "** #DIV/0!", "1,234.50", "12-31-99"}},
        {"ascii.xls", {"merged B4:D4", "row 39"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = dir + "/" + c.file;
        ASSERT_TRUE(HostFileExists(path));
        int status = -1;
        // Goes through the built docprobe program, so the whole path from a file on disk to
        // printed text is compared, not just the model.
        std::string ours = Output(Docprobe() + " text '" + path + "'", &status);
        EXPECT_EQ(status, 0);
        std::string expected = Output(Script("excel-expected.py") + " '" + path + "'");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ours, expected);
        // The fixed pieces guard against the reader and the expectation script sharing a mistake,
        // which the equality above could not show.
        for (const std::string& piece : c.shows)
            EXPECT_NE(ours.find(piece), std::string::npos) << piece.substr(0, 40);
        // In this mode the verdict is the script's exit status; its output is used just to explain
        // a failure.
        std::string peer = Output(Script("excel-expected.py") + " --peer '" + path + "'", &status);
        EXPECT_EQ(status, 0) << peer;
    }
    // The UTF-16 string of 5,000 characters ran over a CONTINUE record too.
    std::string formats = Output(Docprobe() + " text '" + dir + "/formats.xls'");
    // At two bytes a character the string takes 10,000 bytes in the file, more than the 8,240 of
    // one record.
    std::string katakana;
    for (int i = 0; i < 5000; ++i)
        katakana += "テ";
    EXPECT_NE(formats.find(katakana), std::string::npos);
}

TEST(ExcelWorkbook, StreamNamesAndTheFirstBytes)
{
    // The false arguments select the older string and format layouts that go with version 0x0500.
    Bytes biff5 = Join({Bof(0x0500, 5), Xf(0, false), Eof(), Bof(0x0500, 0x10),
                        Label(0, 0, 0, "five", false), Number(0, 1, 0, 2.5), Eof()});
    // Shows the output's shape: a tab between cells, a newline after each row and two more
    // newlines after the sheet.
    EXPECT_EQ(Convert(Compound(biff5, "Book")), "five\t2.5\n\n\n");
    EXPECT_EQ(Convert(Compound(biff5, "Other")), "<false>unchanged");
    // A stream too short to hold 6 bytes.
    EXPECT_EQ(Convert(wordtest::BuildCompound({{"Workbook", Bytes{0x09, 0x08, 0x10}}})), "<false>unchanged");
    // "Workbook" is taken before "Book".
    Bytes biff8 = Biff8Sheet({Label(0, 0, 0, "eight")});
    // The "Book" stream is all zeros, so choosing it could not give "eight". The zeros that pad
    // "Workbook" after its last EOF record must add no text.
    EXPECT_EQ(Convert(wordtest::BuildCompound({{"Book", Bytes(4096, 0)}, {"Workbook", [&] {
                                                   Bytes b = biff8;
                                                   b.resize(4096, 0);
                                                   return b;
                                               }()}})),
              "eight\n\n\n");
}

TEST(ExcelWorkbook, FileThatIsNoCompoundDocumentFails)
{
    std::string path = SharedFixturePath("real/office/biff4_no_format_no_window2.xls");
    if (path.empty())
        GTEST_SKIP() << "shared fixture missing";
    std::string bytes = ReadHostFile(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Convert(Bytes(bytes.begin(), bytes.end())), "<false>unchanged");
    // Read as a bare record stream it still gives what it holds, without a crash.
    ReadModel read(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(read.model.Version(), 4);
}

TEST(ExcelWorkbook, RecordLongerThanTheLimitEndsTheReading)
{
    // One byte over BIFF_MAX_RECORD_LENGTH. The reading ends there but the conversion still
    // succeeds: both sheets are written with the cells read so far, and "lost" is never reached.
    Bytes tooLong = Record(0x0204, Bytes(8241, 'x'));
    Bytes stream = Join({Bof(0x0600, 5), Xf(0), Eof(), Bof(0x0600, 0x10), Label(0, 0, 0, "kept"), Eof(),
                         Bof(0x0600, 0x10), Label(0, 0, 0, "second"), tooLong, Label(1, 0, 0, "lost"), Eof()});
    EXPECT_EQ(Convert(Compound(stream)), "kept\n\n\nsecond\n\n\n");
    // 8,240 bytes are still a record.
    Bytes longest = Record(0x00EF, Bytes(8240, 0));
    EXPECT_EQ(Convert(Compound(Biff8Sheet({longest, Label(0, 0, 0, "after")}))), "after\n\n\n");
}

TEST(ExcelWorkbook, SharedStringIndexIs32Bits)
{
    std::vector<std::string> strings;
    // The last index, 70000, does not fit 16 bits: cut to a WORD it would be 4464 and give "s"
    // instead of "found". Index 70001 is one past the table, so it must yield no cell and set the
    // string overflow flag.
    for (int i = 0; i <= 70000; ++i)
        strings.push_back(i == 70000 ? "found" : "s");
    Bytes stream = Join({Bof(0x0600, 5), Xf(0), Sst(strings), Eof(), Bof(0x0600, 0x10), LabelSst(0, 0, 0, 70000),
                         LabelSst(0, 1, 0, 69999), LabelSst(0, 2, 0, 70001), Eof()});
    ReadModel read(stream);
    EXPECT_EQ(read.model.SharedStringCount(), 70001u);
    EXPECT_EQ(read.text, "found\ts\n\n\n");
    EXPECT_TRUE(read.model.StringOverflow());
}

TEST(ExcelWorkbook, RkValuesAndNumbers)
{
    // 1.5 as the high 30 bits of a double; 20000 as an integer; 12.34 as
    // integer / 100; a MULRK of two integers.
    unsigned long long bits;
    double v = 1.5;
    memcpy(&bits, &v, 8);
    // 1.5 is 0x3FF8000000000000, so the upper half is 0x3FF80000. Its two lowest bits are clear,
    // which marks an RK value as a double that is not divided by 100. Below, bit 1 marks an
    // integer and bit 0 a division by 100: (1234 << 2) | 3 gives 12.34.
    unsigned rkDouble = (unsigned)(bits >> 32);
    // Layout: row, first column, then a format index and RK value for each cell, and last the
    // final column.
    Bytes mulrk;
    Append16(mulrk, 1);
    Append16(mulrk, 0);
    Append16(mulrk, 0);
    Append32(mulrk, (7u << 2) | 2);
    Append16(mulrk, 0);
    Append32(mulrk, (8u << 2) | 2);
    Append16(mulrk, 1);
    Bytes stream = Biff8Sheet({Rk(0, 0, 0, rkDouble), Rk(0, 1, 0, (20000u << 2) | 2), Rk(0, 2, 0, (1234u << 2) | 3),
                               Number(0, 3, 0, -0.125), Record(0x00BD, mulrk)});
    // Row 1 has two cells, but the sheet is four columns wide because of row 0, so the two absent
    // cells are written as single spaces.
    EXPECT_EQ(Convert(Compound(stream)), "1.5\t20000\t12.34\t-0.125\n7\t8\t \t \n\n\n");
}

TEST(ExcelWorkbook, MergedRangeSpansAndCoveredCells)
{
    // Layout: the number of ranges, then first row, last row, first column and last column for
    // each.
    Bytes merge;
    Append16(merge, 1);
    Append16(merge, 0); // rows 0-1
    Append16(merge, 1);
    Append16(merge, 0); // columns 0-2
    Append16(merge, 2);
    std::vector<Bytes> cells = {Label(0, 0, 0, "top")};
    // Blank records give the other cells of both rows an entry, including column 3, which lies
    // outside the range and must stay uncovered.
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (r || c)
                cells.push_back(Record(0x0201, {(BYTE)r, 0, (BYTE)c, 0, 0, 0}));
    cells.push_back(Label(2, 3, 0, "end"));
    cells.push_back(Record(0x00E5, merge));
    ReadModel read(Biff8Sheet(cells));
    const CXlsSheet* sheet = read.model.Sheet(0);
    ASSERT_NE(sheet, nullptr);
    // A reference despite its name; nothing is copied, and Find resolves to the const overload.
    const CXlsSheet& copy = *sheet;
    const CXlsCell* a1 = copy.Find(0, 0);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->rowSpan, 2);
    EXPECT_EQ(a1->columnSpan, 3);
    EXPECT_EQ(a1->covered, 0);
    // The first cell of the range's second row is covered yet keeps a column span of 3, so that
    // row skips the same columns as the top one. The other covered cells have no span.
    struct {
        DWORD row;
        WORD column;
        int covered, columnSpan;
    } expect[] = {{0, 1, 1, 0}, {0, 2, 1, 0}, {1, 0, 1, 3}, {1, 1, 1, 0}, {1, 2, 1, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}};
    for (const auto& e : expect) {
        const CXlsCell* c = copy.Find(e.row, e.column);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->covered, e.covered) << e.row << "," << e.column;
        EXPECT_EQ(c->columnSpan, e.columnSpan) << e.row << "," << e.column;
        EXPECT_EQ(c->rowSpan, 0);
    }
    // A span skips its further columns.
    EXPECT_EQ(read.text, "top\t \n \t \n \t \t \tend\n\n\n");
}

TEST(ExcelWorkbook, FormulaResults)
{
    // Results of kind 0 are strings whose text comes in the STRING record right after the formula,
    // so that order must hold. Kind 1 is a boolean and kind 2 an error code, where 7 is #DIV/0!
    // and the unknown 99 falls back to #ERR. The string result carries no "** " mark.
    Bytes stream = Biff8Sheet({Formula(0, 0, 0, 42), FormulaResult(0, 1, 0, 0, 0), String8("text result"),
                               FormulaResult(0, 2, 0, 1, 1), FormulaResult(0, 3, 0, 2, 7),
                               FormulaResult(0, 4, 0, 2, 99)});
    EXPECT_EQ(Convert(Compound(stream)), "** 42\ttext result\t** TRUE\t** #DIV/0!\t** #ERR\n\n\n");
}

TEST(ExcelWorkbook, ChartSubstreamCountsAsASheetAndItsRecordsAreSkipped)
{
    Bytes chartRecord = Record(0x1003, Bytes(20, 0x41));
    Bytes stream = Join({Bof(0x0600, 5), Xf(0), Eof(), Bof(0x0600, 0x10), Label(0, 0, 0, "one"), Eof(),
                         Bof(0x0600, 0x20), chartRecord, Eof(), Bof(0x0600, 0x10), Label(0, 0, 0, "three"), Eof()});
    ReadModel read(stream);
    EXPECT_NE(read.model.Sheet(0), nullptr);
    // The chart uses up slot 1 without making a sheet, so the next worksheet lands in slot 2. The
    // empty slot adds nothing to the text, not even newlines.
    EXPECT_EQ(read.model.Sheet(1), nullptr);
    ASSERT_NE(read.model.Sheet(2), nullptr);
    EXPECT_EQ(read.text, "one\n\n\nthree\n\n\n");
}

TEST(ExcelWorkbook, CellsBeyondTheLimitsAreDropped)
{
    // Each pair sits on both sides of a limit: the last row is 32766 in BIFF8 and 16383 in BIFF5,
    // and the last column is 256.
    struct Case {
        unsigned version;
        unsigned row, column;
        bool kept;
    } cases[] = {
        {0x0600, 32766, 0, true},  {0x0600, 32767, 0, false}, {0x0500, 16383, 0, true},
        {0x0500, 16384, 0, false}, {0x0600, 0, 256, true},    {0x0600, 0, 257, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.row) + " " + std::to_string(c.column));
        bool biff8 = c.version == 0x0600;
        Bytes stream = Join({Bof(c.version, 5), Xf(0, biff8), Eof(), Bof(c.version, 0x10),
                             Label(0, 0, 0, "a", biff8), Label(c.row, c.column, 0, "far", biff8), Eof()});
        ReadModel read(stream);
        const CXlsSheet* sheet = read.model.Sheet(0);
        ASSERT_NE(sheet, nullptr);
        // The label at row 0, column 0 already set both bounds to 0, so a dropped cell must leave
        // them there.
        EXPECT_EQ(sheet->lastRow, c.kept ? (int)c.row : 0);
        EXPECT_EQ(sheet->lastColumn, c.kept ? (short)c.column : 0);
    }
}

TEST(ExcelWorkbook, TextStopsGrowingPastTheLimit)
{
    std::vector<Bytes> cells;
    std::string piece(100, 'p');
    for (unsigned r = 0; r < 1000; ++r)
        cells.push_back(Label(r, 0, 0, piece));
    ReadModel read(Biff8Sheet(cells));
    // After 633 rows of 101 characters the next text crosses 64,000: it
    // stays whole, and nothing follows it.
    EXPECT_EQ(read.text.size(), 633u * 101u + 100u);
    // 633 rows make 63,933 characters, still under 64,000; the next piece brings the total to
    // 64,033. The text ends with that piece, without its newline.
    EXPECT_EQ(read.text.substr(read.text.size() - 101), "\n" + piece);
}

TEST(ExcelWorkbook, LyingRecordsAreCutToTheirData)
{
    // Builds a label for row 0, column 0 that claims count characters but holds just the given
    // bytes. It names the same cell as "a", so "a" in the result shows that the record did not
    // replace it.
    auto label = [](unsigned count, const std::string& bytes) {
        Bytes d = {0, 0, 0, 0, 0, 0};
        Append16(d, count);
        d.push_back(0);
        d.insert(d.end(), bytes.begin(), bytes.end());
        return Record(0x0204, d);
    };
    // Has room for one RK value in row 1 but claims columns 0 to 300. The expected text has no row
    // 1, so not even that value is kept.
    Bytes mulrk = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append16(mulrk, 300);
    // Claims 1,000 ranges, while the 16 bytes after the count hold two.
    Bytes merged;
    Append16(merged, 1000);
    merged.resize(18, 0);
    // Bytes 48 to 51 form the length 0xFFFFFFFF. Added to an offset it would wrap in 32 bits,
    // which is why the reader's Fits compares the count with the bytes left instead.
    Bytes hlink(60, 0);
    hlink[32] = 0xE0;
    hlink[48] = hlink[49] = hlink[50] = hlink[51] = 0xFF;
    // Rows 0 to 65535 by columns 0 to 255 would be 16,777,216 cells, far beyond XLS_MAX_CELLS.
    Bytes array = {0, 0, 0xFF, 0xFF, 0, 0xFF};
    // The string claims 60,000 two-byte characters, 65,535 formatting runs and an extension of
    // 0xFFFFFFFF bytes, but 40 bytes follow. It is never completed, so the cell that refers to
    // index 0 adds nothing.
    Bytes sst;
    Append32(sst, 2);
    Append32(sst, 2);
    Append16(sst, 60000);
    sst.push_back(0x0C | 1);
    Append16(sst, 0xFFFF);
    Append32(sst, 0xFFFFFFFFu);
    sst.insert(sst.end(), 40, 'z');
    struct Case {
        const char* what;
        Bytes record;
        std::string text;
    } cases[] = {
        {"label longer than its record", label(1000, "abc"), "a\n\n\n"},
        {"mulrk past its record", Record(0x00BD, mulrk), "a\n\n\n"},
        {"merged count past its record", Record(0x00E5, merged), "a\n\n\n"},
        {"hyperlink longer than its record", Record(0x01B8, hlink), "a\n\n\n"},
        {"shared string longer than the stream", Join({Record(0x00FC, sst), LabelSst(0, 1, 0, 0)}), "a\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(Compound(Biff8Sheet({Label(0, 0, 0, "a"), c.record}))), c.text);
    }
    // An ARRAY over every row and column fills a bounded number of cells,
    // and the text stops at its limit.
    ReadModel read(Biff8Sheet({Record(0x0221, array)}));
    EXPECT_GE(read.text.size(), XLS_PREVIEW_TEXT_LIMIT);
    // Each cell adds nine characters with its tab, and the one that crosses the limit is written
    // whole, so the overshoot stays small.
    EXPECT_LT(read.text.size(), XLS_PREVIEW_TEXT_LIMIT + 16);
    EXPECT_EQ(read.text.substr(0, 18), "***Array\t***Array\t");
}

TEST(ExcelWorkbook, CutWorkbooksNeverCrash)
{
    if (!HaveTools())
        GTEST_SKIP() << "python3-xlwt, python3-xlrd, python3-olefile, catdoc, libreoffice or gnumeric missing";
    std::string dir = Workbooks();
    ASSERT_FALSE(dir.empty());
    std::string bytes = ReadHostFile(dir + "/gnumeric8.xls");
    ASSERT_FALSE(bytes.empty());
    std::string whole = Convert(Bytes(bytes.begin(), bytes.end()));
    // Starts with an empty file. Since 509 is three less than a 512-byte sector, each cut falls at
    // a different place within its sector.
    for (size_t cut = 0; cut < bytes.size(); cut += 509) {
        std::string text = Convert(Bytes(bytes.begin(), bytes.begin() + cut));
        // The allowance of 20 leaves room for "<false>unchanged", 16 characters, however short the
        // whole text is.
        EXPECT_LE(text.size(), whole.size() + 20) << cut;
    }
}
