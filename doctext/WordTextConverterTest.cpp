// The Word text converter on documents LibreOffice writes (compared with
// antiword line by line), on the real sample, and the layout's edge cases.
#include "doctext/WordChars.h"
#include "doctext/WordDocument.h"
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <sstream>

using namespace streamtest;
using namespace wordtest;

namespace {

std::string Docprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
}

std::string Corpus()
{
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/word-fixtures";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-word-fixtures.py' '" + d +
                    "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Convert(const std::vector<BYTE>& bytes, int* opened = nullptr)
{
    MemoryFile m(bytes);
    CWordTextConverter c;
    int ok = c.Open(m.File());
    if (opened)
        *opened = ok;
    CString text;
    if (ok)
        c.Convert(text);
    return std::string(text.GetString(), (size_t)text.GetLength());
}

// A Word 6 document holding text (8-bit, code page 1252).
std::vector<BYTE> Word6(const std::string& text)
{
    std::vector<BYTE> w(8192, 0);
    Put16(w, 0, 0xA5DC);
    Put16(w, 2, 101);
    Put32(w, 0x18, 0x400);
    Put32(w, 0x34, (unsigned)text.size());
    memcpy(&w[0x400], text.data(), text.size());
    return BuildCompound({{"WordDocument", w}});
}

}

TEST(WordTextConverter, CorpusEqualsAntiwordApartFromDocumentedDifferences)
{
    if (!HaveTools("soffice antiword"))
        GTEST_SKIP() << "soffice or antiword missing";
    std::string corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    std::string got = Output("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                             "/doctext/compare-with-antiword.py' '" + Docprobe() + "' '" + corpus + "'");
    std::string expected;
    std::istringstream documented(ReadText(std::string(CORVESSA_SOURCE_DIR) +
                                           "/doctext/testdata/antiword-differences.txt"));
    for (std::string line; std::getline(documented, line);)
        if (line.empty() || line[0] != '#')
            expected += line + "\n";
    EXPECT_EQ(got, expected);
    // Every document of the corpus converts, and its features show.
    struct Case { const char* doc; const char* text; } cases[] = {
        {"notes.doc", "Footnotes[1] and[2] and endnotes[i][ii] in one paragraph.\n"},
        {"notes.doc", "\n-----------------------\n[1]   The first footnote.\n"},
        {"notes.doc", "\n-----------------------\n[i]   An endnote.\n"},
        {"tabs.doc", "\n      Indented by a tab.\n"},
        {"align.doc", "\n                               A centred line\n"},
        {"align.doc", "\n                                                               Right aligned\n"},
        {"align.doc", "broken  into\n"},
        {"align.doc", "\nA paragraph with space before and after.\n\n"},
        {"table.doc", "\n|One                  |Two                  |Three                |\n"},
        {"table.doc", "\n\n\nAfter the table."},
        {"textbox.doc", "\n-----------------------\nText in the box.\n"},
        {"fields.doc", "Page 1 of the document"},
        {"japanese.doc", "\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"japanese.doc", "\ncaf\xc3\xa9 na\xc3\xafve Z\xc3\xbcrich \xe2\x80\xa6 \xe2\x82\xac" "100\n"},
        {"japanese.doc", "\nConstituci\xc3\xb3n 2222, M\xc3\xa9xico D.F. \xe6\x9d\xb1\xe4\xba\xac"},
        {"headings.doc", "\n1 Second level\n"},
    };
    for (const Case& c : cases) {
        std::string text = Output(Docprobe() + " text '" + corpus + "/" + c.doc + "'");
        EXPECT_NE(text.find(c.text), std::string::npos) << c.doc << ": " << c.text << "\n" << text;
    }
}

TEST(WordTextConverter, RealSampleIsRefusedAsAntiwordRefusesIt)
{
    std::string sample = SharedFixturePath("real/office/hachoir_radpoor.doc");
    if (sample.empty() || !HaveTools("antiword"))
        GTEST_SKIP() << "sample or antiword missing";
    // Its "WordDocument" stream is 2,596 bytes: too small for the reader, as
    // for antiword.
    int status = 0;
    std::string text = Output(Docprobe() + " text '" + sample + "' 2>/dev/null", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "");
    std::string theirs = Output("antiword -w 76 -m UTF-8.txt '" + sample + "' 2>&1");
    EXPECT_NE(theirs.find("too small"), std::string::npos) << theirs;
    // Its header gives version 8 (the version word is 0xC2).
    std::string fib = Output(Docprobe() + " cat '" + sample + "' WordDocument");
    ASSERT_GE(fib.size(), 768u);
    bool mac = true;
    EXPECT_EQ(WordVersionFromHeader((const BYTE*)fib.data(), &mac), 8);
    EXPECT_FALSE(mac);
    // docprobe on a file of another kind fails with status 1.
    TempDir dir;
    std::ofstream(dir.File("a.rtf")) << "{\\rtf1\\ansi Hello}";
    Output(Docprobe() + " text '" + dir.File("a.rtf") + "' 2>/dev/null", &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(WordTextConverter, LayoutEdgeCases)
{
    struct Case { const char* name; std::string text; std::string expected; } cases[] = {
        {"a tab at the start gives 6 spaces", "\tX\r", "\n      X\n"},
        {"a tab after 5 columns goes to column 6", "abcde\tX\r", "\nabcde X\n"},
        {"a picture", "A \x01 picture.\r", "\nA [pic] picture.\n"},
        {"field instructions hidden, result shown", "A \x13 PAGE \x14" "7\x15 page.\r", "\nA 7 page.\n"},
        {"dropped codes", "a\x03\x04\x05\x08\x1f" "b\r", "\nab\n"},
        {"non-breaking hyphen", "a\x1e" "b\r", "\na-b\n"},
        {"line break: the line, then a break", "one\x0btwo\r", "\none\n\ntwo\n"},
        {"empty and blank paragraphs", "\r   \rx\r", "\n\n\nx\n"},
        {"break after a hyphen, the hyphen stays",
         std::string(70, 'a') + " bbbb-cccc\r", "\n" + std::string(70, 'a') + " bbbb-\ncccc\n"},
        {"break at a space drops it", std::string(74, 'a') + " bb cc\r", "\n" + std::string(74, 'a') + "\nbb cc\n"},
        {"a word longer than the line stays whole", std::string(80, 'w') + " x\r",
         "\n" + std::string(80, 'w') + "\nx\n"},
        {"unknown note reference", "a\x02" "b\r", "\na[?]b\n"},
        {"cell mark outside a table", "a\x07" "b\r", "\na |b\n"},
        {"code page 1252 quotes", "\x93q\x94\r", "\n\x81\x67q\x81\x68\n"},
    };
    for (const Case& c : cases) {
        int opened = 0;
        std::string got = Convert(Word6(c.text), &opened);
        EXPECT_EQ(opened, 1) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(WordTextConverter, SinkAlignsJustifiesAndLaysOutRows)
{
    // A centred line of 20 columns in 76 columns: 28 spaces.
    {
        CWordTextSink sink;
        OutputLine line(1);
        line[0].text = std::string(20, 'c');
        line[0].width = 20 * 6400;
        sink.PrintAlignedLine(line, 76 * 6400, 1);
        EXPECT_EQ(sink.Text(), "\n" + std::string(28, ' ') + std::string(20, 'c'));
    }
    // Right alignment: the free width.
    {
        CWordTextSink sink;
        OutputLine line(1);
        line[0].text = "right  ";
        line[0].width = 7 * 6400;
        sink.PrintAlignedLine(line, 76 * 6400, 2);
        EXPECT_EQ(sink.Text(), "\n" + std::string(71, ' ') + "right");
    }
    // A row of cells of 1,440 twips: 10 columns each, closed by "|".
    {
        CWordTextSink sink;
        RowInfo row;
        row.cellCount = 2;
        row.cellWidths[0] = row.cellWidths[1] = 1440;
        OutputLine line(1);
        line[0].text = "one two three four\x07x\x07\x07";
        // "three four" fills its 10 columns exactly and ends the cell: kept whole.
        sink.PrintTableRow(line, row);
        EXPECT_EQ(sink.Text(), "\n|one two   |x         |\n|three four|          |");
    }
    // A row whose cells differ from its definition: joined by "|".
    {
        CWordTextSink sink;
        RowInfo row;
        row.cellCount = 3;
        OutputLine line(1);
        line[0].text = "a\x07" "b\x07\x07";
        sink.PrintTableRow(line, row);
        EXPECT_EQ(sink.Text(), "\na|b");
    }
}

TEST(WordTextConverter, NumberTexts)
{
    struct Roman { unsigned n; bool upper; const char* text; } romans[] = {
        {1, true, "I"}, {4, false, "iv"}, {9, true, "IX"}, {14, false, "xiv"}, {40, true, "XL"},
        {90, true, "XC"}, {400, true, "CD"}, {900, true, "CM"}, {1994, true, "MCMXCIV"},
        {3999, true, "MMMCMXCIX"}, {4000, true, ""}, {4001, true, "I"}, {0, true, ""}};
    for (const Roman& r : romans)
        EXPECT_EQ(FormatRoman(r.n, r.upper), r.text) << r.n;
    struct Letters { unsigned n; bool upper; const char* text; } letters[] = {
        {0, true, ""}, {1, true, "A"}, {26, false, "z"}, {27, true, "AA"}, {52, true, "AZ"}, {702, true, "ZZ"},
        {703, true, "AAA"}, {18278, false, "zzz"}, {18279, true, ""}};
    for (const Letters& l : letters)
        EXPECT_EQ(FormatLetters(l.n, l.upper), l.text) << l.n;
    struct Ordinal { unsigned n; const char* text; } ordinals[] = {
        {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
        {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111st"}, {112, "112nd"}};
    for (const Ordinal& o : ordinals)
        EXPECT_EQ(FormatOrdinal(o.n), o.text) << o.n;
    EXPECT_EQ(BuildListNumber(1, 4, "."), "IV. ");
    EXPECT_EQ(BuildListNumber(4, 2, ")"), "b) ");
    EXPECT_EQ(BuildListNumber(0, 12, ".xyz"), "12.xy ");
    EXPECT_EQ(BuildListNumber(23, 5, "\xe2\x80\xa2"), "\xe2\x80\xa2 ");
}

TEST(WordTextConverter, CharacterTranslationAndWidths)
{
    struct Case { int code, version; bool mac; int expected; } cases[] = {
        {0x93, 6, false, 0x201C}, {0x93, 0, false, 0x00F4}, {0x93, 8, true, 0x00EC}, {0xF061, 8, false, 0x03B1},
        {0xF0B7, 8, false, 0x2022}, {3, 8, false, 0}, {4, 8, false, 0}, {5, 8, false, 0}, {30, 8, false, '-'},
        {0x2027, 8, false, 0}, {127, 8, false, 0}, {9, 8, false, 9}, {13, 8, false, 13}, {0x81, 8, false, '?'},
        {0xFF21, 8, false, 0xFF21}};
    for (const Case& c : cases)
        EXPECT_EQ(TranslateChar(c.code, c.version, c.mac, 2), c.expected) << std::hex << c.code;
    EXPECT_EQ(TranslateChar(2, 8, false, 0), WORD_CHAR_FOOTNOTE);
    EXPECT_EQ(TranslateChar(2, 8, false, 1), WORD_CHAR_ENDNOTE);
    EXPECT_EQ(TranslateChar(2, 8, false, 2), WORD_CHAR_NOTE);
    EXPECT_EQ(ColumnWidth(0xFF21), 2);
    EXPECT_EQ(ColumnWidth(0x0301), 0);
    EXPECT_EQ(ColumnWidth(0x65E5), 2);
    EXPECT_EQ(ColumnWidth(0x300A), 1);
    EXPECT_EQ(ColumnWidth(0x1F), -1);
    EXPECT_EQ(ColumnWidth('a'), 1);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(EncodeUtf8(0x20AC, buffer, 3), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(EncodeUtf8(0x20AC, buffer, 4), 3);
    EXPECT_STREQ(buffer, "\xe2\x82\xac");
    EXPECT_EQ(ToUpperLatin1('a'), 'A');
    EXPECT_EQ(ToUpperLatin1(0xE9), 0xC9);
    EXPECT_EQ(ToUpperLatin1(0xF7), 0xF7);
}
