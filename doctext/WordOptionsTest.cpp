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

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace streamtest;
using namespace wordtest;

namespace {

// Runs the script until it first succeeds and then remembers the folder for the whole process. A
// failed run leaves the string empty, which the tests assert against, and the next call tries
// again.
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

// A document that does not open gives an empty string, so a caller sees the failure in its
// comparisons.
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
    // The leading line feed ties both searches to the start of a line, so the same word inside a
    // paragraph does not match. Both must be present for the result to mean anything.
    size_t from = text.find("\n" + first), to = text.find("\n" + next);
    size_t longest = 0;
    std::stringstream in(text.substr(from + 1, to - from - 1));
    std::string line;
    while (std::getline(in, line))
        longest = std::max(longest, line.size());
    // The length is in bytes, which equals columns only for ASCII text.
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

// The conversions run in a fixed order because the font table is shared by the process: empty,
// then filled, then released, with the last result compared to the first.
TEST(WordOptions, ProportionalOutputMeasuresInTheChosenFontsWidths)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    ASSERT_FALSE(Fixtures().empty());
    const std::vector<BYTE> doc = ReadBytes(Fixtures() + "/fonts.doc");
    const std::string plain = Convert(doc, GetWordOptions());
    // The second letter tells "Serif" from "Sans" and so picks the paragraph that follows each.
    for (const char* first : {"Serif", "Sans"})
        EXPECT_LE(LongestLineOf(plain, first, first[1] == 'e' ? "Sans" : "Mono"), 76u) << "76 columns";

    // No font table: every font is Courier (600/1000 em): at 10 points 81
    // characters fill the 76 columns, fewer at larger sizes.
    ASSERT_EQ(GetFontCount(), 0);
    // The line is 76 * 6400 = 486400 milli-points wide, and a Courier character at 10 points takes
    // 6000, so 81 fit and 82 do not.
    const std::string proportional = Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8));
    EXPECT_NE(proportional, plain);
    const size_t sans = LongestLineOf(proportional, "Sans", "Mono");
    // More than 76 characters shows that the font's width was used and not the fixed column.
    EXPECT_GT(sans, 76u);
    EXPECT_LE(sans, 81u);
    EXPECT_TRUE(MeasureIsFixedWidth()) << "the conversion resets the measure";

    // Fonts the table names are measured in their PostScript widths.
    for (int number = 0; number < 256; ++number)
        AddFontEntry(0, number, "Helvetica");
    const std::string helvetica = Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8));
    // Helvetica's letters are on average narrower than Courier's, so a line takes more than the 81
    // characters possible before.
    EXPECT_GT(LongestLineOf(helvetica, "Serif", "Sans"), 81u);
    EXPECT_EQ(Convert(doc, GetWordOptions()), plain) << "plain text never asks the table";
    // Emptying the table must bring the Courier result back, and it keeps these entries out of the
    // other tests.
    ReleaseFontTable();
    EXPECT_EQ(Convert(doc, Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8)), proportional);
}

// Lookups are checked by the order of the four calls, which gives the entries the indexes 0 to 3.
TEST(WordOptions, FontTableLookupsAndFontIndexes)
{
    AddFontEntry(0, 3, "Times-Roman");
    AddFontEntry(1, 3, "Times-Bold");
    AddFontEntry(0, 4, "Courier");
    AddFontEntry(0, 5, "A font name far longer than thirty-two characters");
    EXPECT_EQ(GetFontCount(), 4);
    EXPECT_EQ(FindFontByNumber(3, 1), 1);
    // Number 3 exists in styles 0 and 1; asking for style 2 fails and does not fall back to
    // either.
    EXPECT_EQ(FindFontByNumber(3, 2), -1);
    // The first 32 characters remain, and the terminator takes the last byte of the 33.
    EXPECT_STREQ(GetFontName(3), "A font name far longer than thir");
    EXPECT_EQ(GetFontName(4), nullptr);
    EXPECT_EQ(FindFontByName("Courier", 0), 2);
    EXPECT_EQ(FindFontByName("Courier", 1), -1);
    int walked = 0;
    for (const WordFontEntry* e = NextFontEntry(nullptr); e; e = NextFontEntry(e))
        ++walked;
    EXPECT_EQ(walked, 4);
    const WordOptions proportional = Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_LATIN1);
    // The style 0x05 is cut to 0x01 and finds "Times-Bold"; the 5 is its index among the
    // PostScript fonts, not in the table.
    EXPECT_EQ(SelectFontIndex(proportional, 3, 0x01 | 0x04, 20), 5) << "bold counts, underline does not";
    EXPECT_EQ(SelectFontIndex(proportional, 3, 0, 20), 4);
    // Number 9 has no entry, so the index falls back to 0.
    EXPECT_EQ(SelectFontIndex(proportional, 9, 0, 20), 0);
    EXPECT_FALSE(MeasureIsFixedWidth());
    // Sizes are in half points: each "i" is 278/1000 em, and at size 20, which is 10 points, the
    // two take 5560 milli-points.
    EXPECT_EQ(MeasureText("ii", 2, 4, 20), (278L * 2 * 20 + 1) / 2);
    EXPECT_EQ(SelectCourierIndex(proportional, 20), 0);
    // This call also switches the shared measure to fixed width and UTF-8, on which the next two
    // checks depend.
    EXPECT_EQ(SelectFontIndex(GetWordOptions(), 3, 1, 20), 0) << "plain text is fixed width";
    EXPECT_TRUE(MeasureIsFixedWidth());
    // One character of three bytes that is two columns wide.
    EXPECT_EQ(MeasureText("\xe6\x97\xa5", 3, 0, 20), 2 * 6400);
    ResetMeasure();
    EXPECT_EQ(MeasureEncoding(), WORD_ENCODING_NEUTRAL);
    // After the reset the encoding is no longer UTF-8, so the same three bytes count as three
    // columns.
    EXPECT_EQ(MeasureText("\xe6\x97\xa5", 3, 0, 20), 3 * 6400);
    ReleaseFontTable();
    EXPECT_EQ(GetFontCount(), 0);
    EXPECT_EQ(NextFontEntry(nullptr), nullptr);
}

// Each case opens the same document under other options and compares the bullet stored in the
// paragraph with the one GetBulletText gives, so the two cannot drift apart.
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
        // Reads on through the text until a character belongs to a paragraph with number format
        // 23, the list item; a negative character ends the search.
        while (!item && doc.ReadListChar(0, &at, &stream, &property) >= 0) {
            const ParagraphInfo* p = doc.ParagraphAt(at);
            if (p && p->numberFormat == 23)
                item = p;
        }
        // Stops the test here when no item was found, since the next lines read through the
        // pointer.
        ASSERT_NE(item, nullptr) << c.options.encoding;
        EXPECT_EQ(item->numberFormat, 23);
        EXPECT_STREQ(item->listText, c.bullet) << c.options.outputKind << " " << c.options.encoding;
        // Room for the longest bullet, three UTF-8 bytes and the terminator.
        char buffer[8];
        GetBulletText(c.options.outputKind, c.options.encoding, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.bullet);
    }
}

// Opens the same file with three sets of options. The list stays empty for plain text and for
// picture level 1, and is filled for proportional output at the default level 2.
TEST(WordOptions, PictureDataListReadsTheEmbeddedPicture)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "soffice missing";
    ASSERT_FALSE(Fixtures().empty());
    const std::vector<BYTE> bytes = ReadBytes(Fixtures() + "/picture.doc");
    const std::vector<BYTE> png = ReadBytes(Fixtures() + "/picture.png");
    MemoryFile m(bytes);
    {
        CWordDocument plain(m.File(), (LONGLONG)bytes.size());
        ASSERT_EQ(plain.Open(), WORD_VERSION_8);
        EXPECT_TRUE(plain.Pictures().Blocks().empty()) << "plain text builds no picture list";
    }
    WordOptions noPictures = Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8);
    noPictures.pictureLevel = 1;
    CWordDocument none(m.File(), (LONGLONG)bytes.size(), noPictures);
    ASSERT_EQ(none.Open(), WORD_VERSION_8);
    EXPECT_TRUE(none.Pictures().Blocks().empty());

    CWordDocument doc(m.File(), (LONGLONG)bytes.size(), Kind(WORD_OUTPUT_PROPORTIONAL, WORD_ENCODING_UTF8));
    ASSERT_EQ(doc.Open(), WORD_VERSION_8);
    CWordPictureData& data = doc.Pictures();
    // The lengths of the blocks must add up to the stream size, so no byte of the stream is left
    // out or counted twice.
    ULONGLONG covered = 0;
    for (const DataBlock& b : data.Blocks())
        covered += b.length;
    EXPECT_EQ(covered, doc.Streams().data.size) << "the whole Data stream";
    std::vector<BYTE> stream;
    ASSERT_TRUE(doc.ReadWholeStream(doc.Streams().data, stream));
    // The picture in the data, read through the list.
    auto at = std::search(stream.begin(), stream.end(), png.begin(), png.begin() + 8);
    ASSERT_NE(at, stream.end());
    const LONGLONG pictureAt = at - stream.begin();
    ASSERT_TRUE(data.SeekData(pictureAt));
    EXPECT_EQ(data.GetDataPosition(), pictureAt);
    std::vector<BYTE> read;
    // Reads byte by byte so that the reader itself has to move from one window to the next.
    for (size_t i = 0; i < png.size(); ++i)
        read.push_back((BYTE)data.ReadDataByte());
    EXPECT_EQ(read, png) << "the PNG crosses the 512-byte windows whole";
    if (pictureAt + png.size() < stream.size())
        EXPECT_EQ(data.GetDataPosition(), pictureAt + (LONGLONG)png.size());
    else
        EXPECT_EQ(data.ReadDataByte(), -1) << "the data ends with the picture";
    // The header fields: IHDR's length, width and height big-endian.
    ASSERT_TRUE(data.SeekData(pictureAt + 8));
    // The seek above passed the eight signature bytes, so this is the length of the IHDR data.
    // Skipping four bytes passes the chunk type and leads to the width.
    EXPECT_EQ(data.ReadDataBe32(), 13);
    EXPECT_TRUE(data.SkipData(4));
    EXPECT_EQ(data.ReadDataBe32(), 48);
    // The height, 40, is read as two 16-bit halves, which must come as 0 and 40.
    EXPECT_EQ(data.ReadDataBe16(), 0);
    EXPECT_EQ(data.ReadDataBe16(), 40);
    ASSERT_TRUE(data.SeekData(0));
    // The top byte is widened to DWORD before the shift, so a value of 0x80 or more does not run
    // into the sign bit of an int.
    EXPECT_EQ(data.ReadDataLe32(), (LONGLONG)(stream[0] | stream[1] << 8 | stream[2] << 16 | (DWORD)stream[3] << 24));
    // Continues at byte 4, which shows that the 32-bit read moved the position by four.
    EXPECT_EQ(data.ReadDataLe16(), stream[4] | stream[5] << 8);
    // Data offsets map to the file.
    const LONGLONG file = data.DataToFileOffset(pictureAt);
    ASSERT_GE(file, 0);
    // The mapped offset is checked against the raw file bytes, independently of the list's own
    // reads.
    EXPECT_EQ(memcmp(&bytes[(size_t)file], png.data(), 8), 0);
    // The size is one past the last valid offset, so mapping, seeking and reading must all fail
    // there.
    EXPECT_EQ(data.DataToFileOffset(doc.Streams().data.size), -1);
    EXPECT_FALSE(data.SeekData(doc.Streams().data.size));
    EXPECT_EQ(data.ReadDataByte(), -1);
    // The end of the data ends the reads.
    ASSERT_TRUE(data.SeekData(doc.Streams().data.size - 1));
    // From the last byte, either the skip fails or the read after it does; the test accepts both.
    EXPECT_FALSE(data.SkipData(1) && data.ReadDataByte() >= 0);
    data.ReleaseDataBlocks();
    EXPECT_TRUE(data.Blocks().empty());
}

// The file has 1024 bytes, so a block at 512 is readable and one at 1024 has nothing behind it.
TEST(WordOptions, PictureDataReadFailureIsAnInputOutputError)
{
    // A block past the end of the file.
    std::vector<BYTE> bytes(1024, 0x11);
    MemoryFile m(bytes);
    CWordPictureData data;
    data.SetFile(m.File());
    ASSERT_TRUE(data.AddDataBlock(DataBlock{512, 0, 512}));
    // File offset 512 + 512 = 1024 and data offset 0 + 512 = 512 both continue the first block, so
    // the list still has one entry, now of 1024 bytes.
    ASSERT_TRUE(data.AddDataBlock(DataBlock{1024, 512, 512})) << "continues: merged";
    EXPECT_EQ(data.Blocks().size(), 1u);
    // A negative file offset and a length of zero are both refused.
    EXPECT_FALSE(data.AddDataBlock(DataBlock{-1, 0, 4}));
    EXPECT_FALSE(data.AddDataBlock(DataBlock{0, 0, 0}));
    // Cleared first, so that the EIO found below comes from these seeks.
    errno = 0;
    // The first window lies inside the file and loads; adding the blocks above did not report the
    // missing half.
    ASSERT_TRUE(data.SeekData(0));
    EXPECT_FALSE(data.SeekData(512)) << "the merged block's second window lies past the file";
    EXPECT_EQ(errno, EIO);
    // After the failed seek no byte of the earlier window may be handed out.
    EXPECT_EQ(data.ReadDataByte(), -1);
}

// First the built-in translations without a map, then the same function with one loaded; the order
// matters because the map is shared state.
TEST(WordOptions, EightBitTranslationsCharacterMapAndHelpers)
{
    // Under version 6 the code is a byte that still has to be mapped, as 0x93 to U+201C; under
    // version 8 it is already Unicode. The full-width case works out as 0xFF21 - 0xFEE0 = 0x41,
    // "A".
    struct Case { int code, version, kind, encoding, expected; } cases[] = {
        {0x93, 6, 1, WORD_ENCODING_LATIN1, '"'},          // U+201C has no Latin-1 byte
        {0x93, 6, 3, WORD_ENCODING_LATIN1, 148},          // PostScript Latin-1 position
        {0xE9, 8, 1, WORD_ENCODING_LATIN1, 0xE9},
        {0x20AC, 8, 1, WORD_ENCODING_LATIN1, 'E'},
        {0x2122, 8, 1, WORD_ENCODING_LATIN1, 0},
        {0x2122, 8, 3, WORD_ENCODING_LATIN1, 141},
        {0x03A9, 8, 1, WORD_ENCODING_LATIN1, '?'},
        {0xFF21, 8, 1, WORD_ENCODING_LATIN1, 'A'},        // full width loses 0xFEE0
        {0xFF21, 8, 1, WORD_ENCODING_UTF8, 0xFF21},
        {0xE8, 8, 1, WORD_ENCODING_LATIN2, 0xE8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateChar(c.code, c.version, c.kind, c.encoding, false, 2), c.expected)
            << std::hex << c.code << " " << std::dec << c.kind << " " << c.encoding;

    TempDir dir;
    const std::string map = dir.File("map.txt");
    {
        std::ofstream out(map);
        // Good lines come with and without the 0x prefix and with trailing text. Between them
        // stand a comment, a blank line, a byte that is too low, a code above 16 bits and a line
        // of 90 letters; none of these may stop the lines after them from loading.
        out << "# Mac-like map\n\n0x80 0x20AC euro\nCA 00A0 no-break space\n7F 0041 out of range\n"
            << "90 1F600 above 16 bits\n" << std::string(90, 'x') << "\nDB 2122 trade mark";
    }
    // The value without a map; after loading, the map's own entry for 00A0 changes it to 0xCA.
    EXPECT_EQ(GetNonBreakingSpace(), 160);
    ASSERT_TRUE(LoadCharacterMap(map.c_str()));
    EXPECT_EQ(LookupCharacterMap(0x20AC), 0x80);
    // The entry for 0x41 was given byte 7F and must have been dropped.
    EXPECT_EQ(LookupCharacterMap(0x41), -1);
    EXPECT_EQ(LookupCharacterMap(0x1F600), -1);
    EXPECT_EQ(LookupCharacterMap(0x2122), 0xDB) << "a last line without a line feed";
    EXPECT_EQ(GetNonBreakingSpace(), 0xCA);
    // The same call gave "E" in the table above, so a loaded map goes before the built-in
    // translation.
    EXPECT_EQ(TranslateChar(0x20AC, 8, 1, WORD_ENCODING_LATIN1, false, 2), 0x80);
    EXPECT_EQ(TranslateChar(0x20AC, 8, 1, WORD_ENCODING_UTF8, false, 2), 0x20AC) << "UTF-8 never asks the map";
    // Without the release, later 8-bit translations in this process would still use the map.
    ReleaseCharacterMap();
    EXPECT_FALSE(LoadCharacterMap(dir.File("none.txt").c_str()));

    const WORD name[] = {'W', 'o', 'r', 'd', 0x00E9, 0x03A9, 0x0003, 0};
    char buffer[10];
    // The filler shows whether the rest of the buffer is really cleared, since the comparison
    // covers all ten bytes.
    memset(buffer, 'z', sizeof buffer);
    ConvertUtf16Name(name, buffer, sizeof buffer);
    // U+00E9 fits in one byte and is kept, while U+03A9 and the control character become question
    // marks.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("Word\xe9??\0\0\0", 10));
    // The length is in bytes: seven units before the terminator make 14.
    EXPECT_EQ(Utf16Length(name), 14u);

    // The first non-empty of LC_ALL, LC_CTYPE and LANG decides, so "C" hides a UTF-8 LANG. Upper
    // or lower case does not matter, text after "@" is no character set, and UTF-16 must not pass
    // for UTF-8.
    struct Locale { const char *all, *ctype, *lang; bool utf8; } locales[] = {
        {"", "", "ja_JP.UTF-8", true}, {"C", "", "ja_JP.UTF-8", false}, {"", "en_US.utf8@euro", "", true},
        {"", "", "de_DE@euro.UTF-8", false}, {"", "", "en_US.UTF-16", false}, {"", "", "", false}};
    const char* saved[3] = {getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")};
    std::string keep[3];
    // The values are copied because setenv may invalidate what getenv returned; afterwards the
    // saved pointers serve just to tell set from unset.
    for (int i = 0; i < 3; ++i)
        keep[i] = saved[i] ? saved[i] : "";
    for (const Locale& l : locales) {
        setenv("LC_ALL", l.all, 1);
        setenv("LC_CTYPE", l.ctype, 1);
        setenv("LANG", l.lang, 1);
        EXPECT_EQ(IsUtf8Locale(), l.utf8) << l.all << "|" << l.ctype << "|" << l.lang;
    }
    const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // A variable that was unset is removed again and not left as an empty string, so later tests
    // find the environment as it was.
    for (int i = 0; i < 3; ++i)
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
}

// The two recognisers look at the first bytes alone, and Open must answer no version even where
// one of them says yes.
TEST(WordOptions, RtfAndWordPerfectAreRecognisedButNotOpened)
{
    // Each case has 12 bytes; the third is an RTF header with version 2, which must not be taken
    // for RTF.
    struct Case { std::vector<BYTE> bytes; bool rtf, wp; } cases[] = {
        {std::vector<BYTE>{'{', '\\', 'r', 't', 'f', '1', '\\', 'a', 'n', 's', 'i', '}'}, true, false},
        {std::vector<BYTE>{0xFF, 'W', 'P', 'C', 0x10, 0, 0, 0, 1, 10, 0, 0}, false, true},
        {std::vector<BYTE>{'{', '\\', 'r', 't', 'f', '2', 0, 0, 0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        MemoryFile m(c.bytes);
        CWordDocument doc(m.File(), (LONGLONG)c.bytes.size());
        EXPECT_EQ(doc.IsRtfFile(), c.rtf);
        EXPECT_EQ(doc.IsWordPerfectFile(), c.wp);
        EXPECT_EQ(doc.Open(), WORD_VERSION_NONE);
    }
}
