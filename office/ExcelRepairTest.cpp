// The workbook repair: damaged copies of workbooks made by xlwt, LibreOffice
// and gnumeric graded, repaired by docprobe and read back with xlrd and
// LibreOffice; the rebuild, output names, number and formula texts.
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/OfficeTestSupport.h"
#include "office/Ole2Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

using namespace officetest;

namespace {

// The program the tests drive; each use adds a subcommand, options and quoted paths.
std::string Docprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
}

// The script behind the tests: damage makes a broken copy, check compares a repair's output with
// the original, and numbers prints doubles with their expected text.
std::string Helper()
{
    return "/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/repair-readback.py'";
}

// The imports are tried in the interpreter that Helper uses, so a missing module skips a test
// instead of failing it.
bool HaveXlrd()
{
    return RunTool("/usr/bin/python3 -c 'import xlrd, xlwt, olefile' 2>/dev/null") == 0;
}

// The workbooks made once per build folder; empty when they cannot be made.
std::string Workbooks()
{
    static std::string dir;
    // Once made, the folder's name is kept for the whole run; after a failure dir stays empty and
    // the next call tries again.
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/office-fixtures/repair";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/make-repair-workbooks.py' '" + d +
                    "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

std::vector<std::string> Lines(const std::string& text)
{
    // getline drops the line end and adds no empty line for a final newline, so two ended lines
    // give two entries.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Takes the first line made of key, a tab and the value. The tab is part of the comparison, so a
// longer key with the same beginning does not match. A missing key gives an empty string, just as
// an empty value does.
std::string Value(const std::string& output, const std::string& key)
{
    for (const std::string& line : Lines(output))
        if (line.compare(0, key.size() + 1, key + "\t") == 0)
            return line.substr(key.size() + 1);
    return std::string();
}

// Lines with a leading slash are the paths of the files written. The search is case-sensitive,
// which keeps _Sheet and _sheet files apart. A name such as book_FMT_Sheet0.xls contains _Sheet
// too, so it counts only when part itself has FMT.
int CountFiles(const std::string& output, const std::string& part)
{
    int n = 0;
    for (const std::string& line : Lines(output))
        if (line.find('/') == 0 && line.find(part) != std::string::npos &&
            (part.find("FMT") != std::string::npos || line.find("_FMT_") == std::string::npos))
            ++n;
    return n;
}

// One row of the table: a workbook, the damage done to a copy of it, and what assessment, repair
// and read-back have to give.
struct DamageCase {
    // Base name of a file in the Workbooks() folder, without .xls.
    const char* workbook;
    const char* damage;   // "" for the intact file
    int code;             // the assessment
    int rebuiltSheets;    // sheets of the rebuilt workbook, 0 none, -1 not compared
    int sheetFiles;       // _SheetNN.xls files written
    int cellDataFiles;    // _sheetNN_celldata.xls files written
    int formatSheets;     // _FMT_SheetN.xls files written
    int complete;         // sheets whose cells must all be in the files
};

// Each case goes through damage, assess, repair and check. assess and repair must report the same
// code, the written files are counted by name, and the helper compares their contents with the
// undamaged original.
TEST(ExcelRepair, DamagedWorkbooksAreGradedRepairedAndReadBack)
{
    if (!HaveXlrd() || !HaveTools("soffice ssconvert"))
        GTEST_SKIP() << "python3-xlrd, python3-xlwt, olefile, soffice or ssconvert missing";
    std::string books = Workbooks();
    ASSERT_FALSE(books.empty());
    // Header intact and every record of the stream whole: 0, no repair.
    // Damage past the stream's first 4,000 bytes fails the record walk: 9,
    // the sheets before it rebuilt. Header zeroed: the scan road (1), from
    // the live directory where LibreOffice leaves an old one near the start.
    // Globals damaged: 9, no rebuild (no complete substream), no globals:
    // format sheets only. FAT sector zeroed or the file cut: 6/7, the raw scans.
    const DamageCase cases[] = {
        {"xlwt", "", 0, 0, 0, 0, 0, 3},
        {"xlwt", "zero512", 1, 3, 3, 3, 3, 3},
        {"xlwt", "globals", 9, 0, 0, 0, 3, 3},
        {"xlwt", "lastsheet", 9, -1, 3, 3, 3, 2},
        {"xlwt", "fatsector", 7, -1, 3, 3, 3, 3},
        {"xlwt", "half", 7, 0, 1, 1, 2, 1},
        {"small", "lastsheet", 9, 2, 2, 3, 3, 2},
        {"small", "zero512", 1, 3, 3, 3, 3, 3},
        {"libreoffice", "", 0, 0, 0, 0, 0, 3},
        {"libreoffice", "zero512", 1, 3, 3, 3, 3, 3},
        {"libreoffice", "globals", 9, 0, 0, 0, 3, 3},
        {"libreoffice", "fatsector", 7, -1, 3, 3, 3, 3},
        {"libreoffice", "half", 6, 0, 1, 1, 2, 1},
        {"gnumeric8", "", 0, 0, 0, 0, 0, 3},
        {"gnumeric8", "zero512", 1, 3, 3, 3, 3, 3},
        {"gnumeric8", "globals", 9, 0, 0, 0, 3, 3},
        {"gnumeric8", "half", 7, 0, 1, 1, 2, 1},
        {"gnumeric5", "", 0, 0, 0, 0, 0, 3},
        {"gnumeric5", "zero512", 1, 3, 3, 3, 3, 3},
        {"gnumeric5", "globals", 9, 0, 0, 0, 3, 3},
        {"gnumeric5", "fatsector", 7, -1, 3, 3, 3, 3},
        {"gnumeric5", "half", 7, 0, 1, 1, 2, 1},
    };
    TempDir dir;
    // Set by the first case with a rebuilt workbook, xlwt with zero512, so LibreOffice converts
    // just that one.
    bool convertedOne = false;
    for (const DamageCase& c : cases) {
        // Names the damaged file, its output folder and the files expected there: xlwt-zero512, or
        // plain xlwt for the intact copy.
        std::string name = std::string(c.workbook) + (*c.damage ? std::string("-") + c.damage : "");
        SCOPED_TRACE(name);
        std::string original = books + "/" + c.workbook + ".xls";
        ASSERT_TRUE(FileExists(original));
        std::string damaged = dir.File(name + ".xls");
        if (*c.damage)
            ASSERT_EQ(RunTool(Helper() + " damage " + c.damage + " '" + original + "' '" + damaged + "'"), 0);
        else
            ASSERT_EQ(RunTool("cp '" + original + "' '" + damaged + "'"), 0);
        // assess prints the code alone on one line.
        EXPECT_EQ(Output(Docprobe() + " assess --task excel '" + damaged + "'"), std::to_string(c.code) + "\n");
        std::string dest = dir.File("out-" + name);
        ASSERT_EQ(RunTool("mkdir -p '" + dest + "'"), 0);
        std::string result = Output(Docprobe() + " repair --task excel '" + damaged + "' '" + dest + "'");
        EXPECT_EQ(Value(result, "code"), std::to_string(c.code)) << result;
        EXPECT_EQ(CountFiles(result, "_Sheet"), c.sheetFiles) << result;
        EXPECT_EQ(CountFiles(result, "_sheet"), c.cellDataFiles) << result;
        EXPECT_EQ(CountFiles(result, "_FMT_Sheet"), c.formatSheets) << result;
        // Three lines of the result are not file paths. For xlwt with zero512 there are ten files,
        // one rebuilt and three of each other kind, so 13 lines and a written value of 10.
        int written = (int)Lines(result).size() - 3;
        EXPECT_EQ(Value(result, "written"), std::to_string(written)) << result;
        std::string rebuilt = dest + "/" + name + ".xls";
        // With codes 6 and 7 a file under the plain name is not ruled out here, and -1 leaves the
        // rebuilt workbook open; in the other cases 0 demands that there is none.
        if (c.rebuiltSheets == 0 && c.code != 7 && c.code != 6)
            EXPECT_FALSE(FileExists(rebuilt));
        // Both 0 and -1 tell the helper to compare no rebuilt sheets.
        int compare = c.rebuiltSheets > 0 ? c.rebuiltSheets : 0;
        // The script's error output is merged in, so a Python traceback appears in the failed
        // comparison instead of being lost.
        EXPECT_EQ(Output(Helper() + " check '" + original + "' '" + dest + "' '" + name + "' " +
                         std::to_string(c.complete) + " " + std::to_string(compare) + " 2>&1"),
                  "ok\n");
        if (c.rebuiltSheets > 0 && !convertedOne) {
            // LibreOffice opens the rebuilt workbook.
            convertedOne = true;
            // A HOME of its own gives soffice a fresh profile, and the timeout ends a conversion
            // that hangs. The exit code is not looked at; the CSV file is the proof.
            std::string csv = dir.File("csv");
            RunTool("HOME='" + dir.File("home") + "' timeout 300 soffice --headless --convert-to csv --outdir '" + csv +
                    "' '" + rebuilt + "' >/dev/null 2>&1");
            EXPECT_TRUE(FileExists(csv + "/" + name + ".csv"));
        }
    }
    // A BIFF4 worksheet outside any compound file: no header, no directory
    // and no BIFF5/8 globals, so nothing usable (5) and nothing written.
    if (std::string biff4 = RealSample("biff4_no_format_no_window2.xls"); !biff4.empty()) {
        EXPECT_EQ(Output(Docprobe() + " assess --task excel '" + biff4 + "'"), "5\n");
        std::string dest = dir.File("out-biff4");
        RunTool("mkdir -p '" + dest + "'");
        std::string result = Output(Docprobe() + " repair --task excel '" + biff4 + "' '" + dest + "'");
        EXPECT_EQ(Value(result, "written"), "0");
        // ls -A also lists names that begin with a dot, so an empty answer means the folder holds
        // nothing.
        EXPECT_EQ(Output("ls -A '" + dest + "'"), "");
    }
}

// gnumeric writes its MiniFAT sector before the FAT: with the header zeroed
// the scan must take the FAT, not the MiniFAT, and the rebuilt workbook
// must read back with every sheet.
TEST(ExcelRepair, HeaderlessGnumericWorkbooksAreRebuiltFromTheirFat)
{
    if (!HaveXlrd() || !HaveTools("ssconvert dd mkfs.fat mcopy"))
        GTEST_SKIP() << "python3-xlrd, ssconvert or mtools missing";
    std::string books = Workbooks();
    ASSERT_FALSE(books.empty());
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"gnumeric8", "gnumeric5"}) {
        std::string zeroed = dir.File(std::string(name) + ".xls");
        // dd overwrites the first 512 bytes, the compound file header, and conv=notrunc keeps the
        // rest of the file in place.
        ASSERT_EQ(RunTool("cp '" + books + "/" + name + ".xls' '" + zeroed + "' && dd if=/dev/zero of='" + zeroed +
                          "' bs=512 count=1 conv=notrunc status=none"),
                  0);
        paths.push_back(zeroed);
    }
    // The FAT scan is called directly on the files inside this image, while docprobe further down
    // gets the copies in the host folder.
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    for (const char* name : {"gnumeric8", "gnumeric5"}) {
        SCOPED_TRACE(name);
        std::string original = books + "/" + name + ".xls";
        std::string bytes = ReadHostFile(original);
        ASSERT_GE(bytes.size(), 1024u);
        const BYTE* h = (const BYTE*)bytes.data();
        // 0x2C holds the number of FAT sectors. With exactly one, that sector is the whole
        // expected result.
        ASSERT_EQ(ReadLe32(h + 0x2C), 1u);
        // Sector n begins at (n + 1) * 512 because the header takes the first 512 bytes, so sector
        // 0 is at 512. 0x4C holds the number of the first FAT sector, 0x3C that of the first
        // MiniFAT sector.
        std::string fatSector = bytes.substr(((size_t)ReadLe32(h + 0x4C) + 1) * 512, 512);
        std::string miniFat = bytes.substr(((size_t)ReadLe32(h + 0x3C) + 1) * 512, 512);
        // If the two were equal, a scan that took the wrong one would pass unnoticed.
        ASSERT_NE(fatSector, miniFat);
        // The scan finds the one FAT sector the header named, and only it.
        auto file = image.Open(std::string(name) + ".xls");
        ASSERT_TRUE(file);
        CEntryReader* reader = file->GetReader();
        COle2Reader r;
        BYTE* fat = nullptr;
        DWORD fatSize = 0;
        // The result comes in a block that the test frees. The string compared is fatSize long, so
        // a second sector taken along would fail the comparison.
        ASSERT_TRUE(r.ScanFatSectors(reader, reader->GetSize(), &fat, &fatSize));
        EXPECT_EQ(std::string((const char*)fat, fatSize), fatSector);
        free(fat);
        std::string dest = dir.File(std::string("out-") + name);
        ASSERT_EQ(RunTool("mkdir -p '" + dest + "'"), 0);
        std::string result =
            Output(Docprobe() + " repair --task excel '" + dir.File(std::string(name) + ".xls") + "' '" + dest + "'");
        EXPECT_EQ(Value(result, "code"), "1") << result;
        EXPECT_EQ(Output(Helper() + " check '" + original + "' '" + dest + "' '" + name + "' 3 3 2>&1"), "ok\n");
    }
}

// Three runs go into one folder: the first writes the files, the second finds them there without
// anyone's consent, and the third consents through --yes.
TEST(ExcelRepair, ExistingOutputsAreKeptUnlessTheUserAgrees)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd missing";
    std::string books = Workbooks();
    ASSERT_FALSE(books.empty());
    TempDir dir;
    std::string damaged = dir.File("w.xls");
    ASSERT_EQ(RunTool(Helper() + " damage zero512 '" + books + "/xlwt.xls' '" + damaged + "'"), 0);
    std::string dest = dir.File("out");
    RunTool("mkdir -p '" + dest + "'");
    std::string first = Output(Docprobe() + " repair --task excel '" + damaged + "' '" + dest + "'");
    // One rebuilt workbook and three files of each of the three other kinds, as in the table above
    // for xlwt with zero512.
    ASSERT_EQ(Value(first, "written"), "10") << first;
    // The marker text shows whether a file was written again, since a repaired sheet would replace
    // it.
    ASSERT_TRUE(WriteHostFile(dest + "/w_sheet01_celldata.xls", "keep"));
    ASSERT_TRUE(WriteHostFile(dest + "/w_Sheet02.xls", "keep"));
    std::string again = Output(Docprobe() + " repair --task excel '" + damaged + "' '" + dest + "'");
    // The ten names exist by now, so without consent no file may be written, the two marked ones
    // included.
    EXPECT_EQ(Value(again, "written"), "0") << again;
    EXPECT_EQ(ReadHostFile(dest + "/w_sheet01_celldata.xls"), "keep");
    EXPECT_EQ(ReadHostFile(dest + "/w_Sheet02.xls"), "keep");
    std::string yes = Output(Docprobe() + " repair --task excel '" + damaged + "' '" + dest + "' --yes");
    EXPECT_EQ(Value(yes, "written"), "10") << yes;
    EXPECT_NE(ReadHostFile(dest + "/w_Sheet02.xls"), "keep");
}

// The Word and presentation entries run the same shared steps; of the
// halved files the presentation's slides are left to salvage, and of the
// document the text runs of its bytes.
TEST(ExcelRepair, WordAndPowerPointRunTheSharedStepsAndCountWhatTheyWrite)
{
    std::string fixtures = Fixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "documents cannot be made";
    TempDir dir;
    // written is the number of text files expected from the halved copy: one for the document, one
    // per slide for the presentation.
    struct {
        const char* file;
        const char* task;
        int written;
    } cases[] = {{"letter.doc", "word", 1}, {"slides.ppt", "ppt", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = ReadHostFile(fixtures + "/" + c.file);
        ASSERT_FALSE(bytes.empty());
        // The untouched file must grade 0, so the code from 6 to 9 below can be put down to the
        // cut.
        EXPECT_EQ(Output(Docprobe() + " assess --task " + c.task + " '" + fixtures + "/" + c.file + "'"), "0\n");
        // Cut in half: the header road finds no directory.
        std::string damaged = dir.File(c.file);
        ASSERT_EQ(RunTool(Helper() + " damage half '" + fixtures + "/" + c.file + "' '" + damaged + "'"), 0);
        std::string dest = dir.File(std::string("out-") + c.task);
        RunTool("mkdir -p '" + dest + "'");
        std::string result = Output(Docprobe() + " repair --task " + c.task + " '" + damaged + "' '" + dest + "'");
        // atoi turns a missing code into 0, which the lower bound then rejects.
        int code = std::atoi(Value(result, "code").c_str());
        EXPECT_GE(code, 6);
        EXPECT_LE(code, 9);
        EXPECT_EQ(Value(result, "result"), "1");
        EXPECT_EQ(Value(result, "written"), std::to_string(c.written));
        // A file's line starts with a slash, so this checks the listed paths against the expected
        // number.
        EXPECT_EQ(CountFiles(result, "/"), c.written) << result;
        // For the document only the presence of text is checked; the slides' texts are compared
        // whole.
        if (std::string(c.task) == "word") {
            EXPECT_FALSE(ReadHostFile(dest + "/letter/TXT_letter.doc").empty()) << result;
            continue;
        }
        // File numbers start at 0 and slide numbers at 1: TextBox0.txt holds the heading and
        // second line of slide 1, each ended by CR LF.
        for (int n = 0; n < c.written; ++n)
            EXPECT_EQ(ReadHostFile(dest + "/slides/TextBox/TextBox" + std::to_string(n) + ".txt"),
                      "Slide " + std::to_string(n + 1) + " heading\r\nSecond line of slide " + std::to_string(n + 1) +
                          "\r\n");
    }
}

TEST(RepairOutputNames, RecordsGiveTheirOutputNames)
{
    // A leading 0xE5, the FAT mark of a deleted entry, is shown as #. A found record whose name
    // holds a character such as ? or * is named by # and its location, with its extension if that
    // is not too long: a?b.doc at 123456 gives #123456.doc, while the 34-character extension is
    // dropped.
    struct {
        const char* name;
        int status;
        ULONGLONG location;
        const char* expected;
    } cases[] = {
        {"book.xls", RECORD_STATUS_FOUND, 0, "book.xls"},
        {"\xE5" "ook.xls", 0, 0, "#ook.xls"},
        // A double-byte first character whose trail byte is still there.
        {"\xE5\x9F\x83\x8C.xls", 0, 0, "##\x83\x8C.xls"},
        // The second byte starts a pair of its own: one mark.
        {"\xE5\x83\x8C.xls", 0, 0, "#\x83\x8C.xls"},
        {"a?b.doc", RECORD_STATUS_FOUND, 123456, "#123456.doc"},
        {"a?b.0123456789012345678901234567890123", RECORD_STATUS_FOUND, 123456, "#123456"},
        {"no*extension", RECORD_STATUS_FOUND, 7, "#7"},
        {"", RECORD_STATUS_FOUND, 7, ""},
        // Only scan finds are renamed for an invalid name.
        {"a?b.doc", 0, 5, "a?b.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CFileRecord record;
        // For the empty case SetName is not called, so it tests a record that was given no name.
        if (*c.name)
            record.SetName(c.name);
        record.m_status = (BYTE)c.status;
        record.m_location = c.location;
        EXPECT_STREQ(COle2Reader::GetOutputName(&record), c.expected);
    }
    EXPECT_STREQ(COle2Reader::GetOutputName(nullptr), "");
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the escape. It is an array because ReplaceDeletedMark changes the text in place.
    char single[] = "\xE5" "abc";
    COle2Reader::ReplaceDeletedMark(single);
    EXPECT_STREQ(single, "#abc");
}

TEST(ExcelFormulaText, NumberTextsAndRkValues)
{
    // The texts carry up to 17 significant digits, a point even in whole numbers and an exponent
    // of three digits. Below 0.1 the exponent form sets in: 0.1 stays 0.10000000000000001, while
    // 0.05 becomes 5.0000000000000003e-002.
    struct {
        double value;
        const char* text;
    } cases[] = {{5, "5."},
                 {-2, "-2."},
                 {0, "0."},
                 {1234.5, "1234.5"},
                 {0.5, "0.5"},
                 {0.1, "0.10000000000000001"},
                 {1.0 / 3, "0.33333333333333331"},
                 {0.03125, "3.125e-002"},
                 {0.05, "5.0000000000000003e-002"},
                 {1e50, "1.0000000000000001e+050"}, {-2.5e-7, "-2.4999999999999999e-007"},
                 {123456789012345678.0, "123456789012345680."}};
    for (const auto& c : cases) {
        char text[64];
        COle2Reader::FormatNumber(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    char text[64];
    // In an RK value bit 1 marks an integer in the upper 30 bits and bit 0 a division by 100, so
    // 150 with both bits set is 150 / 100 = 1.5. The last value, 3 / 100, prints as
    // 2.9999999999999999e-002 because the nearest double lies just below 0.03.
    COle2Reader::FormatNumber(COle2Reader::DecodeRk((5u << 2) | 2), text, sizeof text);
    EXPECT_STREQ(text, "5.");
    COle2Reader::FormatNumber(COle2Reader::DecodeRk((150u << 2) | 3), text, sizeof text);
    EXPECT_STREQ(text, "1.5");
    COle2Reader::FormatNumber(COle2Reader::DecodeRk((3u << 2) | 3), text, sizeof text);
    EXPECT_STREQ(text, "2.9999999999999999e-002");
    // Random doubles against the text Python builds from 17 digits.
    std::string expected = Output(Helper() + " numbers 10000 57");
    // Counted because an empty answer from the helper would skip the loop; the check at the end
    // then fails the test.
    int compared = 0;
    for (const std::string& line : Lines(expected)) {
        // A line holds the double's 64 bits as 16 hex digits, then one separator, and from
        // position 17 the expected text.
        ULONGLONG bits = std::stoull(line.substr(0, 16), nullptr, 16);
        double v;
        // Copying the bits gives exactly the double the helper meant, with no rounding from a
        // decimal text.
        memcpy(&v, &bits, sizeof v);
        COle2Reader::FormatNumber(v, text, sizeof text);
        EXPECT_EQ(std::string(text), line.substr(17)) << line;
        ++compared;
    }
    EXPECT_GT(compared, 9900);
}

// Two digits make one byte and an odd last digit is dropped. Blanks have to be removed first, as
// TokenCases does.
std::vector<BYTE> Hex(const std::string& hex)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((BYTE)std::stoul(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(ExcelFormulaText, TokenCases)
{
    // Tokens stand in postfix order. For (1+2)*3, 1E0100 and 1E0200 push 1 and 2, 03 adds them, 15
    // puts the sum in parentheses, 1E0300 pushes 3 and 05 multiplies.
    struct {
        // The version sets the layout of a cell reference. In BIFF8, 44 0000 00C0 has a row word
        // and a column word with the two relative bits; in BIFF5, 44 00C0 00 has those bits in the
        // row word and a column of one byte. Both mean A1.
        WORD version;
        const char* hex;
        const char* text;  // null: the call fails
    } cases[] = {
        {0x0600, "44000000C01E020005", "A1*2"},
        {0x0600, "44000000001E020005", "$A$1*2"},
        {0x0500, "4400C0001E020005", "A1*2"},
        {0x0600, "250000FFFF00000200", "$A:$C"},
        {0x0600, "250000020000C0FFC0", "1:3"},
        {0x0600, "44000000C044000001C044000002C022030400", "SUM(A1,B1,C1)"},
        {0x0600, "250000020000C000C0 1910 0000", "SUM(A1:A3)"},
        {0x0600, "1E01001E020003 15 1E030005", "(1+2)*3"},
        {0x0600, "1702006162 17010063 08", "\"ab\"&\"c\""},
        {0x0600, "1D01 1D00 0B", "TRUE = FALSE"},
        {0x0600, "44000000C0 21 1800", "ABS(A1)"},
        {0x0600, "22 00 4A00", "NOW()"},
        {0x0600, "2A00000000", "#REF!"},
        {0x0600, "1F000000000000F83F", "1.5"},
        // What the text cannot express: names, 3-D references, fixed
        // functions of two operands, unknown tokens and functions, and
        // operators short of operands.
        {0x0600, "2301000000", nullptr},
        {0x0600, "3A0000000000C0", nullptr},
        {0x0600, "1E01001E0200 211B00", nullptr},
        {0x0600, "FF", nullptr},
        {0x0600, "1E0100 21FFFF", nullptr},
        {0x0600, "1E010003", nullptr},
        {0x0600, "1E01001E0200", nullptr},
        {0x0400, "1E0100", nullptr},
        {0x0600, "190300", nullptr},
    };
    for (const auto& c : cases) {
        std::string hex;
        // Blanks in the table are there for reading only and are taken out before the bytes are
        // made.
        for (const char* p = c.hex; *p; ++p)
            if (*p != ' ')
                hex += *p;
        SCOPED_TRACE(hex);
        std::vector<BYTE> tokens = Hex(hex);
        char text[256] = {};
        BOOL ok = COle2Reader::FormulaToText(tokens.data(), (int)tokens.size(), text, sizeof text, c.version,
                                             (int)tokens.size());
        if (c.text) {
            EXPECT_TRUE(ok);
            EXPECT_STREQ(text, c.text);
        } else {
            // On an unexpected success the text that was produced is shown.
            EXPECT_FALSE(ok) << text;
        }
    }
}

// A workbook stream of globals with one BOUNDSHEET per sheet and a TABID,
// then the sheets; each sheet BOF, a NUMBER, EOF.
std::vector<BYTE> MakeStream(int sheets, std::vector<size_t>* sheetAt = nullptr)
{
    std::vector<BYTE> s;
    // Appends one record: id and data length, low byte first, then the data.
    auto rec = [&](WORD id, const std::vector<BYTE>& data) {
        s.push_back((BYTE)id);
        s.push_back((BYTE)(id >> 8));
        s.push_back((BYTE)data.size());
        s.push_back((BYTE)(data.size() >> 8));
        s.insert(s.end(), data.begin(), data.end());
    };
    std::vector<BYTE> bof(16, 0);
    // Version 0x0600 and, in the next bytes, type 0x0005, both low byte first: the globals of a
    // BIFF8 workbook. The sheets below reuse these bytes with type 0x0010.
    bof[1] = 0x06;
    bof[2] = 0x05;
    rec(0x0809, bof);
    std::vector<BYTE> tab;
    for (int i = 1; i <= sheets; ++i) {
        tab.push_back((BYTE)i);
        tab.push_back((BYTE)(i >> 8));
    }
    rec(0x013D, tab);
    std::vector<size_t> bound;
    for (int i = 0; i < sheets; ++i) {
        bound.push_back(s.size());
        // The first four data bytes are the sheet's position, still 0 here because it is known
        // only once the sheet itself is appended.
        rec(0x0085, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
    }
    rec(0x000A, {});
    for (int i = 0; i < sheets; ++i) {
        size_t at = s.size();
        // The position goes behind the BOUNDSHEET's 4-byte header, low byte first.
        for (int b = 0; b < 4; ++b)
            s[bound[(size_t)i] + 4 + (size_t)b] = (BYTE)(at >> (8 * b));
        if (sheetAt)
            sheetAt->push_back(at);
        std::vector<BYTE> sb = bof;
        sb[2] = 0x10;
        rec(0x0809, sb);
        std::vector<BYTE> number(14, 0);
        // The sheet's index is stored as the NUMBER's row, so that a test can tell which sheet's
        // data it has in hand.
        number[0] = (BYTE)i;
        rec(0x0203, number);
        rec(0x000A, {});
    }
    return s;
}

// What the rebuild tests compare: the sheet positions from the BOUNDSHEETs, the ids in the TABID
// and the offsets of the BOFs, each in stream order.
struct Parsed {
    std::vector<DWORD> positions;
    std::vector<WORD> tabid;
    std::vector<size_t> bofs;
};

Parsed Parse(const BYTE* d, size_t n)
{
    Parsed p;
    // Steps by header and length alone, so the records handed in have to be whole.
    for (size_t at = 0; at + 4 <= n;) {
        WORD id = ReadLe16(d + at), len = ReadLe16(d + at + 2);
        if (id == 0x0085)
            p.positions.push_back(ReadLe32(d + at + 4));
        if (id == 0x013D)
            for (WORD i = 0; i < len / 2; ++i)
                p.tabid.push_back(ReadLe16(d + at + 4 + 2 * i));
        if (id == 0x0809)
            p.bofs.push_back(at);
        at += 4 + len;
    }
    return p;
}

TEST(ExcelRebuild, StreamsAreCutToTheirCompleteSheets)
{
    // 200 sheets make a TABID of 400 bytes, 0x0190, so the upper byte of its length is put to use
    // as well.
    for (int sheets : {1, 3, 200}) {
        SCOPED_TRACE(sheets);
        std::vector<BYTE> stream = MakeStream(sheets + 1);
        // The last sheet cut in its NUMBER record.
        stream.resize(stream.size() - 10);
        // The ten bytes cut off are the EOF's four and the last six of the NUMBER, which leaves
        // the last substream open. The room is reckoned for one sheet more than the rebuild keeps.
        std::vector<BYTE> out(stream.size() + 2 * (sheets + 1) + 8);
        LONG outLength = 0;
        ASSERT_TRUE(COle2Reader::RebuildWorkbookStream(stream.data(), (LONG)stream.size(), out.data(), &outLength));
        Parsed p = Parse(out.data(), (size_t)outLength);
        ASSERT_EQ(p.positions.size(), (size_t)sheets);
        ASSERT_EQ(p.tabid.size(), (size_t)sheets);
        for (int i = 0; i < sheets; ++i) {
            EXPECT_EQ(p.tabid[(size_t)i], i + 1);
            // Every kept position points at its sheet's BOF.
            EXPECT_EQ(p.positions[(size_t)i], p.bofs[(size_t)i + 1]);
        }
        EXPECT_EQ(p.bofs.size(), (size_t)sheets + 1);
    }
    // Only the globals complete: nothing to rebuild.
    std::vector<BYTE> one = MakeStream(1);
    one.resize(one.size() - 10);
    std::vector<BYTE> out(one.size() + 16);
    LONG outLength = 0;
    EXPECT_FALSE(COle2Reader::RebuildWorkbookStream(one.data(), (LONG)one.size(), out.data(), &outLength));
    EXPECT_FALSE(COle2Reader::RebuildWorkbookStream(one.data(), 0, out.data(), &outLength));
    // One sheet of many: its position follows the new globals.
    std::vector<size_t> sheetAt;
    std::vector<BYTE> three = MakeStream(3, &sheetAt);
    // The globals end where the first sheet begins, at byte 73. Cut down to one sheet they lose 4
    // bytes of TABID and two BOUNDSHEETs of 13, so the position in the result has to be 43.
    std::vector<BYTE> globals(three.begin(), three.begin() + (long)sheetAt[0]);
    std::vector<BYTE> joined = globals;
    joined.insert(joined.end(), three.begin() + (long)sheetAt[2], three.end());
    std::vector<BYTE> trimmed(joined.size() + 16);
    ASSERT_TRUE(COle2Reader::TrimWorkbookSheetsAt(joined.data(), (LONG)joined.size(), 1, trimmed.data(), &outLength,
                                                  (LONGLONG)globals.size()));
    Parsed p = Parse(trimmed.data(), (size_t)outLength);
    ASSERT_EQ(p.positions.size(), 1u);
    ASSERT_EQ(p.bofs.size(), 2u);
    EXPECT_EQ(p.positions[0], p.bofs[1]);
    // The offset passes the BOF's header (4) and data (16) and the NUMBER's header (4) to reach
    // the low byte of the row, where MakeStream put the sheet's index.
    EXPECT_EQ(trimmed[p.bofs[1] + 4 + 16 + 4], 2);  // the third sheet's NUMBER
}
}

namespace {
// Applied to both sides of a comparison, so that blanks around operators do not matter; those
// inside quoted strings go as well.
std::string WithoutSpaces(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Splits tab-separated text into rows ended by CR LF. A row with n tabs has n + 1 cells, and text
// that ends in CR LF gives one more row with a single empty cell.
std::vector<std::vector<std::string>> Grid(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (true) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> cells;
        size_t a = 0, tab;
        while ((tab = line.find('\t', a)) != std::string::npos) {
            cells.push_back(line.substr(a, tab - a));
            a = tab + 1;
        }
        cells.push_back(line.substr(a));
        rows.push_back(cells);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return rows;
}

// With the globals damaged the repair leaves only the format sheets. Their text has to give back
// the formulas of formulas.txt from the stored tokens, for the workbook from xlwt and for the one
// from LibreOffice.
TEST(ExcelFormulaText, FormulasGivenToXlwtComeBackInTheFormatSheet)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd missing";
    std::string books = Workbooks();
    ASSERT_FALSE(books.empty());
    std::vector<std::string> formulas = Lines(ReadHostFile(books + "/formulas.txt"));
    // The 16 formulas stand in column 2 of rows 4 to 19, counted from 0, which is where the Python
    // line and the grid look below.
    ASSERT_EQ(formulas.size(), 16u);
    TempDir dir;
    for (const char* book : {"xlwt", "libreoffice"}) {
        SCOPED_TRACE(book);
        std::string damaged = dir.File(std::string(book) + ".xls");
        ASSERT_EQ(RunTool(Helper() + " damage globals '" + books + "/" + book + ".xls' '" + damaged + "'"), 0);
        std::string dest = dir.File(std::string("out-") + book);
        RunTool("mkdir -p '" + dest + "'");
        Output(Docprobe() + " repair --task excel '" + damaged + "' '" + dest + "'");
        auto grid = Grid(ReadHostFile(dest + "/" + book + "_FMT_Sheet0.xls"));
        // The cached values as xlrd reads them.
        std::string cached = Output("/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + books + "/" + book +
                                    ".xls').sheet_by_index(0); print('\\n'.join(repr(s.cell_value(r, 2)) for r in "
                                    "range(4, 20)))\"");
        // repr puts strings in quotes, so an empty cached string arrives as two quote marks.
        std::vector<std::string> values = Lines(cached);
        ASSERT_EQ(values.size(), formulas.size());
        for (size_t i = 0; i < formulas.size(); ++i) {
            SCOPED_TRACE(formulas[i]);
            // Stops the test before a sheet with too few rows is indexed past its end.
            ASSERT_GT(grid.size(), i + 4);
            ASSERT_GT(grid[i + 4].size(), 2u);
            const std::string& got = grid[i + 4][2];
            // rfind with position 0 tests how the text begins. The cached numbers are compared as
            // values, since the format sheet writes 5. where Python writes 5.0.
            if (formulas[i].rfind("ROUND(", 0) == 0) {
                // A fixed-argument function of two operands has no text: the
                // cached value stands in.
                if (values[i] == "''")
                    EXPECT_EQ(got, "");
                else
                    EXPECT_EQ(std::stod(got), std::stod(values[i]));
                continue;
            }
            // The format sheet puts an equals sign before a formula; the lines of formulas.txt
            // have none.
            EXPECT_EQ(WithoutSpaces(got), "=" + WithoutSpaces(formulas[i]));
        }
    }
}
}

// The raw scans find every worksheet start after the one given, whatever
// the start's alignment, with records across the scans' read pieces (but
// none in a last part block), and the shared strings past the first piece.
TEST(ExcelRawScans, WorksheetsAndSharedStringsAreFoundFromAnyStart)
{
    const size_t kMiB = 1 << 20;
    std::string file(2 * kMiB + 3000, 'a');
    // The filler is lowercase letters only, so no record id or zero byte turns up by chance and a
    // hit can only be a planted one.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = (char)('a' + i * 7 % 26);
    // End of one substream, a worksheet BOF (BIFF8) and its INDEX.
    std::string start("\x0A\x00\x00\x00\x09\x08\x10\x00\x00\x06\x10\x00", 12);
    // The BOF claims 16 data bytes: version and type in the literal above and these twelve. The
    // INDEX id then stands exactly where that length leads, and the pattern is 26 bytes long.
    start += std::string(12, '\x01') + std::string("\x0B\x02", 2);
    // Offsets of the EOF records. One starts 3 bytes before the 1 MiB piece boundary, one runs
    // across a block boundary behind it, and the last lies in the file's closing part block, where
    // it is not to be found.
    const size_t ends[] = {100, kMiB - 3, kMiB + 509, kMiB + 4097, 2 * kMiB + 1, 2 * kMiB + 2900};
    for (size_t e : ends)
        file.replace(e, start.size(), start.substr(0, std::min(start.size(), file.size() - e)));
    // Shared strings past the first megabyte: one string of five letters.
    const size_t sst = kMiB + 2000;
    // The length of 16 is 8 for the two counts and 8 for the string: its count of 5, an option
    // byte of 0 and five letters. The zeros behind it pass as the next string's length and, not
    // being a CONTINUE, end the strings there.
    file.replace(sst, 24, std::string("\xFC\x00\x10\x00\x01\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00hello\0\0\0\0", 24));
    CInputVolume volume((const uint8_t*)file.data(), file.size());
    CEntryReader reader(&volume);
    ASSERT_TRUE(reader.OpenAtCluster(file.size(), 0, 0));
    // Starts on, just before and just after block and 4 KiB boundaries shift the scan's blocks and
    // its aligned reads against the planted records.
    for (ULONGLONG from : std::vector<ULONGLONG>{0, 1, 511, 4095, 4097, kMiB - 1}) {
        SCOPED_TRACE(from);
        // From start 0 the last record, at 2 MiB + 2900, lies in a block that would end at 2 MiB +
        // 3072, past the file's 2 MiB + 3000, so it is not expected. The other entries are 4
        // higher than the planted offsets because the scan returns the BOF behind the EOF.
        std::vector<ULONGLONG> expected, found;
        // Only whole 512-byte blocks from the start are looked at.
        for (size_t e : ends)
            if (e >= from && from + (e - from) / 512 * 512 + 512 <= file.size())
                expected.push_back(e + 4);
        ULONGLONG at = from, offset = 0;
        WORD version = 0;
        while (COle2Reader::FindNextWorksheet(&reader, (LONGLONG)file.size(), at, &offset, &version)) {
            found.push_back(offset);
            EXPECT_EQ(version, 0x0600);
            // Leaves the hit behind. The blocks are counted from this new start, so their
            // alignment changes with each worksheet found.
            at = offset + 4;
        }
        EXPECT_EQ(found, expected);
    }
    BYTE* strings = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(COle2Reader::FindSharedStrings(&reader, (LONGLONG)file.size(), &strings, &length));
    // The 12 bytes passed over are the record's id and length and the two counts, which the result
    // leaves out.
    EXPECT_EQ(std::string((const char*)strings, length), file.substr(sst + 12, 8));
    free(strings);
}
