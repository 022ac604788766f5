// DB2 value texts and their writers. Packed decimals and BCD dates follow
// their public definitions; the expected decimal texts of the random cases
// come from Python's decimal module reading the same nibbles. Pages are
// made by the tests' page builder (no DB2 data file is at hand).
#include "database/db2/Db2Values.h"

#include "database/db2/Db2Extractor.h"
#include "database/db2/test/Db2Bench.h"
#include "database/test/DbRecoveryFileReader.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace db2page;

namespace {

// Calls the formatter and folds its result and text into one string, so a single comparison checks
// both: "1:1.23" is success with that text, "0:" a refusal with empty text. The Bytes argument
// keeps calls to this overload apart from the page builder's Decimal, which takes three numbers.
std::string Decimal(int p, int s, const Bytes& b)
{
    char out[DB2_VALUE_TEXT];
    // The filler makes stale bytes visible: a refusal has to leave an ended, empty text, or the
    // result cannot equal "0:".
    std::memset(out, 'z', sizeof out);
    int r = FormatDb2Decimal(p, s, b.data(), out);
    return std::to_string(r) + ":" + out;
}

} // namespace

TEST(Db2Values, PackedDecimalTexts)
{
    // The last byte holds the final digit and the sign, C for plus and D for minus. Whether a zero
    // integer part shows depends on the number of stored integer digits: 5,2 stores three and
    // gives "0.23", while 4,1 is padded to five digits, stores four and gives ".5". With none at
    // all, as in 3,3, the zero is written. Precisions 0 and 32 and a scale above the precision are
    // refused.
    struct Case {
        int precision, scale;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {5, 0, {0x12, 0x34, 0x5C}, "1:12345."},
        {5, 2, {0x00, 0x12, 0x3C}, "1:1.23"},
        {4, 1, {0x00, 0x00, 0x5C}, "1:.5"},
        {5, 2, {0x00, 0x12, 0x3D}, "1:-1.23"},
        {5, 2, {0x00, 0x02, 0x3C}, "1:0.23"},
        {3, 3, {0x12, 0x3C}, "1:0.123"},
        {1, 0, {0x7D}, "1:-7."},
        {6, 2, {0x01, 0x23, 0x45, 0x6F}, "1:1234.56"},
        {31, 0, Bytes(15, 0x99), ""}, // 31 nines and the sign byte
        // Changed: a digit nibble above 9 fails instead of writing ':'.
        {5, 0, {0x1A, 0x34, 0x5C}, "0:"},
        {5, 2, {0x00, 0x12, 0xFC}, "0:"},
        {0, 0, {0x1C}, "0:"},
        {32, 0, Bytes(17, 0), "0:"},
        {2, 3, {0x00, 0x1C}, "0:"},
    };
    // Fifteen bytes of 0x99 hold 30 nines; 0x9C adds the 31st and the plus sign. The index 8 is
    // the place of this case in the table, so a case inserted before it moves the index here and
    // two lines below.
    cases[8].bytes.push_back(0x9C);
    // The case keeps only a pointer into this string, so the string has to live, unchanged, until
    // the loop has run.
    std::string nines = "1:" + std::string(31, '9') + ".";
    cases[8].text = nines.c_str();
    for (const Case& c : cases)
        EXPECT_EQ(Decimal(c.precision, c.scale, c.bytes), c.text) << c.precision << "," << c.scale;
}

TEST(Db2Values, PackedDecimalsAgreeWithPythonsDecimal)
{
    // The seed is fixed and mt19937's sequence is set by the C++ standard, so a failing index
    // names the same case on the next run.
    std::mt19937 random(73);
    std::ostringstream input;
    std::vector<std::string> ours;
    std::vector<int> precisions, scales;
    for (int n = 0; n < 300; ++n) {
        int p = 1 + (int)(random() % 31);
        // The scale runs from 0 to the precision, both included, so texts without a fraction and
        // without integer digits can both occur.
        int s = (int)(random() % (p + 1));
        // The digits and one sign nibble must fill whole bytes, so an even precision gets a pad
        // digit: 6 becomes 7 digits, which with the sign make 4 bytes.
        int odd = p % 2 ? p : p + 1;
        Bytes b((size_t)(odd + 1) / 2, 0);
        for (int i = 0; i < odd; ++i) {
            // Leading zeros now and then, to reach the skipped bytes.
            int digit = (n % 3 == 0 && i < odd / 2) ? 0 : (int)(random() % 10);
            if (p % 2 == 0 && i == 0)
                digit = 0; // the pad digit of an even precision
            // Even positions go to the high half of a byte. The digit count is odd, so the last
            // digit lands in a high half and leaves the low half of the last byte free for the
            // sign.
            b[(size_t)i / 2] |= (BYTE)(i % 2 ? digit : digit << 4);
        }
        b.back() |= random() % 2 ? 0x0D : 0x0C;
        // The script gets the padded digit count, not the precision, because its rule for the
        // leading zero counts stored integer digits: precision 4 and scale 1 send 5 and 1, which
        // gives an even 4.
        input << odd << " " << s;
        for (BYTE x : b)
            input << " " << (int)x;
        input << "\n";
        char out[DB2_VALUE_TEXT];
        // Stops the test at the first refusal, since a skipped text would shift later ones against
        // Python's lines.
        ASSERT_EQ(FormatDb2Decimal(p, s, b.data(), out), 1);
        ours.push_back(out);
    }
    // Python reads the nibbles as digits and the last one as the sign; the
    // texts are then put in this form: an integer keeps its point, and zero
    // integer digits of an even count are left out.
    const char* script =
        "import sys, decimal\n"
        "for line in sys.stdin:\n"
        "    f = [int(x) for x in line.split()]\n"
        "    p, s, b = f[0], f[1], f[2:]\n"
        "    nib = [n for x in b for n in (x >> 4, x & 15)]\n"
        "    digits, sign = nib[:-1], nib[-1]\n"
        "    d = decimal.Decimal((1 if sign == 13 else 0, tuple(digits), -s))\n"
        "    t = format(d, 'f')\n"
        "    k = p - s\n"
        "    if s == 0: t += '.'\n"
        "    neg = t.startswith('-')\n"
        "    body = t[1:] if neg else t\n"
        "    if k % 2 == 0 and k > 0 and body.startswith('0.'): body = body[1:]\n"
        "    print(('-' if neg else '') + body)\n";
    TempDir dir;
    std::string scriptPath = dir.File("dec.py"), inputPath = dir.File("in.txt");
    {
        // Both files are closed before the script starts, so that the buffered text is on disk
        // when Python opens them.
        FILE* f = std::fopen(scriptPath.c_str(), "w");
        std::fputs(script, f);
        std::fclose(f);
        f = std::fopen(inputPath.c_str(), "w");
        std::fputs(input.str().c_str(), f);
        std::fclose(f);
    }
    FILE* p = popen(("python3 " + scriptPath + " < " + inputPath).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buffer[4096];
    // Reads until the pipe ends, so the script can finish writing before pclose waits for it.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        text.append(buffer, n);
    // A missing python3 shows up here and not at popen, which has only started a shell; the
    // shell's exit status is then not 0.
    ASSERT_EQ(pclose(p), 0);
    std::istringstream lines(text);
    for (size_t i = 0; i < ours.size(); ++i) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << i;
        EXPECT_EQ(ours[i], expected) << i;
    }
}

TEST(Db2Values, DateTimeAndTimestampTexts)
{
    struct Case {
        int kind, size;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {0, 4, {0x20, 0x24, 0x01, 0x31}, "1:2024-01-31"},
        {1, 3, {0x13, 0x05, 0x09}, "1:13.05.09"},
        {2, 10, {0x20, 0x24, 0x01, 0x31, 0x13, 0x05, 0x09, 0x12, 0x34, 0x56}, "1:2024-01-31-13.05.09.123456"},
        {0, 3, {0x20, 0x24, 0x01, 0x31}, "0:"},
        {1, 4, {0x13, 0x05, 0x09, 0}, "0:"},
        {2, 9, Bytes(10, 0x11), "0:"},
        // Changed: a nibble above 9 fails.
        {0, 4, {0x20, 0x24, 0x0A, 0x31}, "0:"},
        {1, 3, {0x13, 0xF5, 0x09}, "0:"},
        {2, 10, {0x20, 0x24, 0x01, 0x31, 0x13, 0x05, 0x09, 0x12, 0x34, 0x5B}, "0:"},
    };
    for (const Case& c : cases) {
        // Starts with a text so that a refusal has to empty the buffer to match "0:".
        char out[DB2_VALUE_TEXT] = "junk";
        int r = c.kind == 0   ? FormatDb2Date(c.size, c.bytes.data(), out)
                : c.kind == 1 ? FormatDb2Time(c.size, c.bytes.data(), out)
                              : FormatDb2Timestamp(c.size, c.bytes.data(), out);
        EXPECT_EQ(std::to_string(r) + ":" + out, c.text);
    }
}

namespace {

// Every value type in one table, with a nullable INTEGER first.
CDbTableDef AllTypes()
{
    // AllTypesRow pushes its cells in this column order, and the recovery checks address columns
    // by index, such as 5 for DEC and 10 for VC, so a column added in the middle means changing
    // those and the CSV text.
    return MakeDefinition("ALLTYPES", {{"ID", 12, 4, 0, 1},
                                       {"SI", 10, 2, 0, 0},
                                       {"BI", 13, 8, 0, 0},
                                       {"DBL", 15, 8, 0, 0},
                                       {"RL", 16, 4, 0, 0},
                                       {"DEC", 18, 7, 2, 0},
                                       {"DT", 20, 4, 0, 0},
                                       {"TM", 21, 3, 0, 0},
                                       {"TS", 22, 10, 0, 1},
                                       {"NM", 1, 6, 0, 0},
                                       {"VC", 3, 20, 0, 1},
                                       {"VG", 30, 10, 0, 0},
                                       {"G", 29, 2, 0, 0}});
}

uint64_t Bits(double d)
{
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

// The float overload is chosen by the argument's type. The f in 1.5f matters: the double pattern
// of 1.5 has zeros in its low 32 bits, and a 4-byte field cut from it would read as 0.
uint32_t Bits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// Each row has one NULL in a different column: ID in row 0, VC in row 1, TS in row 2. The cells'
// own texts play no part, because the expected output is written out in kAllTypesCsv.
std::vector<Cell> AllTypesRow(int r, int order)
{
    std::vector<Cell> cells;
    Cell id = Integer(r, order);
    if (r == 0) {
        id = Null();
    }
    cells.push_back(id);
    cells.push_back(SmallInt(-r - 1, order));
    // Needs more than 32 bits, so a reader that takes just half of the field gives another number.
    cells.push_back(BigInt(-5000000000LL * (r + 1), order));
    cells.push_back(Number(Bits(2.5 + r), 8, order, ""));
    cells.push_back(Number(Bits(1.5f), 4, order, ""));
    // Row 1 turns the sign nibble C into D: 0x5C | 1 is 0x5D, so the digits 0012345 with scale 2
    // read as -123.45. Packed digits have no byte order, hence no order argument.
    cells.push_back(Raw({0x00, 0x12, 0x34, (BYTE)(0x5C | (r % 2))}, "", false));
    cells.push_back(Raw(Bcd("20240131"), "", true));
    cells.push_back(Raw(Bcd("130509"), "", true));
    cells.push_back(r == 2 ? Null() : Raw(Bcd("20240131130509123456"), "", true));
    // Three characters in a six-byte field; BuildRow adds the blanks that the CSV shows inside the
    // quotes.
    cells.push_back(Text("nm" + std::to_string(r)));
    cells.push_back(r == 1 ? Null() : Text("varying " + std::to_string(r)));
    // A graphic value starting with a 0 byte is shown as a hex literal.
    cells.push_back(Raw(r == 2 ? Bytes{0x00, 0x41, 0x30, 0x42} : Bytes{0x30, 0x42, 0x30, 0x44}, "", true));
    cells.push_back(Raw({0x30, 0x41, 0x30, 0x42}, "", true));
    return cells;
}

// One text serves both byte orders. A NULL is an empty field without quotes, numbers stand bare,
// and character, graphic and date values are quoted.
const char* kAllTypesCsv =
    "ID,SI,BI,DBL,RL,DEC,DT,TM,TS,NM,VC,VG,G\r\n"
    ",-1,-5000000000,2.500000,1.500000,123.45,\"2024-01-31\",\"13.05.09\",\"2024-01-31-13.05.09.123456\","
    "\"nm0   \",\"varying 0\",\"0B0D\",\"0A0B\"\r\n"
    "1,-2,-10000000000,3.500000,1.500000,-123.45,\"2024-01-31\",\"13.05.09\",\"2024-01-31-13.05.09.123456\","
    "\"nm1   \",,\"0B0D\",\"0A0B\"\r\n"
    "2,-3,-15000000000,4.500000,1.500000,123.45,\"2024-01-31\",\"13.05.09\",,"
    "\"nm2   \",\"varying 2\",\"x'00413042'\",\"0A0B\"\r\n";

class Db2OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.Path());
    }
    TempDir dir;
    // Declared after dir and therefore destroyed first, while the folder with its drive file still
    // exists.
    std::unique_ptr<ScopedDriveTable> drives;
};

} // namespace

TEST_F(Db2OutputTest, EveryTypeInCsvAndTheRecoveryFile)
{
    CDbTableDef def = AllTypes();
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        testdb::DbBench bench;
        PageShape shape;
        shape.order = order;
        std::vector<Bytes> rows;
        for (int r = 0; r < 3; ++r)
            rows.push_back(BuildRow(def, AllTypesRow(r, order), order));
        // Indicator 1 over a non-zero value: the value is present.
        rows[1][8 + 4] = 1;
        PlaceDb2Page(bench, shape, BuildPage(shape, rows), 8, 3);
        bench.MakeRecords();
        for (int mode : {DB_OUTPUT_CSV, DB_OUTPUT_RECOVERY}) {
            CDb2Extractor x(&bench.Volume(), def.name, def.GetColumns(), def.GetColumnCount(),
                            def.GetColumnCount(), 0, 8192, "\r\n");
            std::string name = "T" + std::to_string(order) + std::to_string(mode);
            ASSERT_TRUE(x.OpenExtractorOutput(bench.Normal(0), ("E:\\out\\" + name).c_str(), "E:\\out\\", mode));
            ASSERT_EQ(x.GetRecordCount(), 3u);
            // Opening already stands on the first record, so each record is written before moving
            // on; a loop that moved first would lose row 0.
            do {
                EXPECT_EQ(x.WriteRecord(), 1);
            } while (x.MoveNext());
            ASSERT_TRUE(x.CloseOutput());
            if (mode == DB_OUTPUT_CSV) {
                EXPECT_EQ(ReadHostFile(dir.File("out/" + name + ".csv")), kAllTypesCsv);
                continue;
            }
            RecoveryFile recovery(ReadHostFile(dir.File("out/" + name + ".dat")));
            ASSERT_TRUE(recovery.ok);
            EXPECT_EQ(recovery.engine, 2);
            ASSERT_EQ(recovery.records.size(), 3u);
            // The NULL marker for the null INTEGER, the value for indicator 1 over non-zero bytes.
            EXPECT_FALSE(recovery.records[0][0].has_value());
            // The "-" stands for a missing value, so a wrong NULL gives a readable mismatch.
            EXPECT_EQ(recovery.records[1][0].value_or("-"), "1");
            EXPECT_EQ(recovery.records[1][5].value_or("-"), "-123.45");
            EXPECT_EQ(recovery.records[2][6].value_or("-"), "2024-01-31");
            EXPECT_FALSE(recovery.records[2][8].has_value());
            EXPECT_FALSE(recovery.records[1][10].has_value());
            EXPECT_EQ(recovery.records[0][10].value_or("-"), "varying 0");
            EXPECT_EQ(recovery.records[2][11].value_or("-"), "x'00413042'");
        }
    }
}

TEST(Db2ColumnValues, NullIndicatorsAndFailingValues)
{
    CDbTableDef def = MakeDefinition("N", {{"A", 12, 4, 0, 1}, {"B", 18, 5, 0, 0}, {"C", 1, 3, 0, 0}});
    // Indicator 1 means NULL only over zero bytes; over 7 the value counts. Any indicator tried
    // here other than 0 and 1, namely 2, fails its column, as does the digit nibble A in B. The
    // other columns of the row must still come out.
    struct Case {
        Bytes a;
        BYTE indicator;
        Bytes b;
        const char* texts; // A|B|C, "!" for a column that fails
    } cases[] = {
        {{0, 0, 0, 0}, 1, {0x12, 0x34, 0x5C}, "|12345.|abc"},
        {{7, 0, 0, 0}, 1, {0x12, 0x34, 0x5C}, "7|12345.|abc"},
        {{7, 0, 0, 0}, 0, {0x12, 0x34, 0x5D}, "7|-12345.|abc"},
        {{7, 0, 0, 0}, 2, {0x12, 0x34, 0x5C}, "!|12345.|abc"},
        {{7, 0, 0, 0}, 0, {0x12, 0xA4, 0x5C}, "7|!|abc"},
    };
    for (const Case& c : cases) {
        // The row by hand: the header, A and its indicator, B, C.
        Bytes row = {0, 0, 0, 0, 1, 0, 0, 0};
        row.insert(row.end(), c.a.begin(), c.a.end());
        row.push_back(c.indicator);
        row.insert(row.end(), c.b.begin(), c.b.end());
        row.insert(row.end(), {'a', 'b', 'c'});
        // The row is 8 + 5 + 3 + 3 = 19 bytes long, so the low byte of each little-endian length
        // is enough; the fixed part is the 11 bytes after the header.
        row[2] = (BYTE)row.size();
        row[6] = (BYTE)(row.size() - 8);
        Bytes page = BuildPage(PageShape(), {row});
        // No volume is given, as the page is attached from memory. The row has to be reached
        // through AttachPage, CollectPageRows and NextRecordRow, in that order, before its columns
        // are read.
        CDb2Extractor x(nullptr, "N", def.GetColumns(), 3, 3, 1, 8192, "\r\n");
        ASSERT_EQ(x.AttachPage(page.data()), 1);
        ASSERT_EQ(x.CollectPageRows(), 1);
        ASSERT_EQ(x.NextRecordRow(), 1);
        std::string texts;
        for (int i = 0; i < 3; ++i) {
            char text[64] = "junk";
            texts += (i ? "|" : "") + std::string(x.GetColumnText(i, text, sizeof text) ? text : "!");
        }
        EXPECT_EQ(texts, c.texts);
        // A column that fails is not NULL: the expected text "!" asks for 0 here, just as a value
        // does.
        EXPECT_EQ(x.IsColumnNull(0), c.texts[0] == '|' ? 1 : 0);
    }
}
