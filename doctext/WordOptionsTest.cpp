// The Word reader under conversion options other than the program's plain
// UTF-8 text, on documents LibreOffice writes: the proportional measure and
// its font choice, the list bullets of the 8-bit outputs, the picture data
// list; and the 8-bit translations with the user character map.
#include "doctext/WordCharacterMap.h"
#include "doctext/WordChars.h"
#include "doctext/WordDocument.h"
#include "doctext/WordFontTable.h"
#include "doctext/WordMeasure.h"
#include "doctext/WordTestSupport.h"
#include "doctext/WordTextConverter.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using namespace streamtest;
using namespace wordtest;

namespace {

std::string Fixtures()
{
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/word-option-fixtures";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-word-option-fixtures.py' '" +
                    d + "' >/dev/null 2>&1") == 0)
            dir = d;
    }
    return dir;
}

std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Convert(const std::vector<BYTE>& bytes, const WordOptions& options)
{
    MemoryFile m(bytes);
    CWordTextConverter c;
    c.SetOptions(options);
    CString text;
    if (c.Open(m.File()))
        c.Convert(text);
    return std::string(text.GetString(), (size_t)text.GetLength());
}

// The longest output line of the paragraph that starts with `first`.
size_t LongestLineOf(const std::string& text, const std::string& first, const std::string& next)
{
    size_t from = text.find("\n" + first), to = text.find("\n" + next);
    size_t longest = 0;
    std::stringstream in(text.substr(from + 1, to - from - 1));
    std::string line;
    while (std::getline(in, line))
        longest = std::max(longest, line.size());
    return longest;
}

WordOptions Kind(int outputKind, int encoding)
{
    WordOptions o;
    o.outputKind = outputKind;
    o.encoding = encoding;
    return o;
}

}

TEST(WordOptions, ProportionalOutputMeasuresInTheChosenFontsWidths)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    ASSERT_FALSE(Fixtures().empty());
    const std::vector<BYTE> doc = ReadBytes(Fixtures() + "/fonts.doc");
    const std::string plain = Convert(doc, GetWordOptions());
    for (const char* first : {"Serif", "Sans"})
        EXPECT_LE(LongestLineOf(plain, first, first[1] == 'e' ? "Sans" : "Mono"), 76u) << "76 columns";

    // No font table: every font is Courier (600/1000 em): at 10 points 81
    // characters fill the 76 columns, fewer at larger sizes.
    ASSERT_EQ(GetFontCount(), 0);
    const std::string proportional = Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8));
    EXPECT_NE(proportional, plain);
    const size_t sans = LongestLineOf(proportional, "Sans", "Mono");
    EXPECT_GT(sans, 76u);
    EXPECT_LE(sans, 81u);
    EXPECT_TRUE(MeasureIsFixedWidth()) << "the conversion resets the measure";

    // Fonts the table names are measured in their PostScript widths.
    for (int number = 0; number < 256; ++number)
        AddFontEntry(0, number, "Helvetica");
    const std::string helvetica = Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8));
    EXPECT_GT(LongestLineOf(helvetica, "Serif", "Sans"), 81u);
    EXPECT_EQ(Convert(doc, GetWordOptions()), plain) << "plain text never asks the table";
    ReleaseFontTable();
    EXPECT_EQ(Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8)), proportional);
}

TEST(WordOptions, FontTableLookupsAndFontIndexes)
{
    AddFontEntry(0, 3, "Times-Roman");
    AddFontEntry(1, 3, "Times-Bold");
    AddFontEntry(0, 4, "Courier");
    AddFontEntry(0, 5, "A font name far longer than thirty-two characters");
    EXPECT_EQ(GetFontCount(), 4);
    EXPECT_EQ(FindFontByNumber(3, 1), 1);
    EXPECT_EQ(FindFontByNumber(3, 2), -1);
    EXPECT_STREQ(GetFontName(3), "A font name far longer than thir");
    EXPECT_EQ(GetFontName(4), nullptr);
    EXPECT_EQ(FindFontByName("Courier", 0), 2);
    EXPECT_EQ(FindFontByName("Courier", 1), -1);
    int walked = 0;
    for (const WordFontEntry* e = NextFontEntry(nullptr); e; e = NextFontEntry(e))
        ++walked;
    EXPECT_EQ(walked, 4);
    const WordOptions proportional = Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_LATIN1);
    EXPECT_EQ(SelectFontIndex(proportional, 3, 0x01 | 0x04, 20), 5) << "bold counts, underline does not";
    EXPECT_EQ(SelectFontIndex(proportional, 3, 0, 20), 4);
    EXPECT_EQ(SelectFontIndex(proportional, 9, 0, 20), 0);
    EXPECT_FALSE(MeasureIsFixedWidth());
    EXPECT_EQ(MeasureText("ii", 2, 4, 20), (278L * 2 * 20 + 1) / 2);
    EXPECT_EQ(SelectCourierIndex(proportional, 20), 0);
    EXPECT_EQ(SelectFontIndex(GetWordOptions(), 3, 1, 20), 0) << "plain text is fixed width";
    EXPECT_TRUE(MeasureIsFixedWidth());
    EXPECT_EQ(MeasureText("\xe6\x97\xa5", 3, 0, 20), 2 * 6400);
    ResetMeasure();
    EXPECT_EQ(MeasureEncoding(), WORD_ENCODING_NEUTRAL);
    EXPECT_EQ(MeasureText("\xe6\x97\xa5", 3, 0, 20), 3 * 6400);
    ReleaseFontTable();
    EXPECT_EQ(GetFontCount(), 0);
    EXPECT_EQ(NextFontEntry(nullptr), nullptr);
}

TEST(WordOptions, BulletsAreTheOutputEncodingsBullet)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    ASSERT_FALSE(Fixtures().empty());
    const std::vector<BYTE> bytes = ReadBytes(Fixtures() + "/fonts.doc");
    struct Case { WordOptions options; const char* bullet; } cases[] = {
        {GetWordOptions(), "\xe2\x80\xa2"},
        {Kind(WORD_OUTPUT_PLAIN, WORD_ENCODING_LATIN1), "."},
        {Kind(WORD_OUTPUT_POSTSCRIPT, WORD_ENCODING_LATIN1), "\x8f"},
        {Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_LATIN2), "."},
    };
    for (const Case& c : cases) {
        MemoryFile m(bytes);
        CWordDocument doc(m.File(), (LONGLONG)bytes.size(), c.options);
        ASSERT_EQ(doc.Open(), WORD_VERSION_8);
        // The paragraph entry of the first list item.
        LONGLONG at, stream;
        WORD property;
        const ParagraphInfo* item = nullptr;
        while (!item && doc.ReadListChar(0, &at, &stream, &property) >= 0) {
            const ParagraphInfo* p = doc.ParagraphAt(at);
            if (p && p->numberFormat == 23)
                item = p;
        }
        ASSERT_NE(item, nullptr) << c.options.encoding;
        EXPECT_EQ(item->numberFormat, 23);
        EXPECT_STREQ(item->listText, c.bullet) << c.options.outputKind << " " << c.options.encoding;
        char buffer[8];
        GetBulletText(c.options.outputKind, c.options.encoding, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.bullet);
    }
}
