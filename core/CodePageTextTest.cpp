/*
 * Checks the conversion of raw buffers into code-page text, where a two-byte UTF-16 unit becomes a
 * pair of bytes and so keeps its place. Shown runs one conversion, and the tests compare its
 * result with byte strings from Bytes or with iconv output. A unit cut at the end of a buffer
 * leaves a per-thread flag behind, and converters are registered globally, so tests that depend on
 * either clear it first.
 */
#include "core/CodePageText.h"

#include "core/KoreanText.h"
#include "testsupport/GuardedBytes.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Shown(UINT codePage, const std::string& bytes)
{
    GuardedBytes guarded(bytes);
    const std::string text = BytesToCodePageText(codePage, guarded.Data(), int(bytes.size()));
    return text;
}

// Takes ints so that values above 0x7F need no casts in the tables, and appends one char at a
// time, which keeps zero bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// The files carry the zero bytes of UTF-16 unchanged. EXPECT is used since ASSERT cannot stand in
// a function that returns a value; after a failed run the output is still read.
std::string Iconv(const std::string& input, const std::string& from, const std::string& to)
{
    TempDir dir;
    WriteHostFile(dir.File("in"), input);
    EXPECT_EQ(RunTool("iconv -f " + from + " -t " + to + " < '" + dir.File("in") + "' > '" + dir.File("out") + "'"), 0);
    return ReadHostFile(dir.File("out"));
}

} // namespace

TEST(CodePageText, UnitsAndBytesOfABuffer)
{
    ClearCodePageTextCarry();
    struct {
        std::string bytes;
        std::string shown;
    } const cases[] = {
        {"A" + std::string(1, '\0'), "A."},                      // UTF-16 "A"
        {Bytes({0x42, 0x30}), Bytes({0x82, 0xA0})},              // UTF-16 U+3042
        {Bytes({0xFF, 0xFE, 0x41, 0x00}), Bytes({0xFF, 0xFE, 'A', '.'})}, // byte-order mark
        {Bytes({0x00, 0x00, 0x00, 0x00}), "...."},               // U+0000 converts
        // 0x3042 at 0 converts, but the units from byte 1 ("0", "1") run
        // longer: byte 0 is a single byte.
        {Bytes({0x42, 0x30, 0x00, 0x31, 0x00}), "B0.1."},
        // Units that do not convert (a lone surrogate half): the bytes.
        {Bytes({0x41, 0xD8, 0x42, 0xD8}), Bytes({0x41, 0xD8, 0x42, 0xD8})},
        {Bytes({0x01, 0xD8, 0x00, 0xD8}), Bytes({0x01, 0xD8, '.', 0xD8})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(932, c.bytes), c.shown);
        // Two input bytes give two output bytes: a double-byte character fills both and a
        // single-byte one is followed by a dot, so offsets in both match.
        EXPECT_EQ(c.shown.size(), c.bytes.size());
    }
    EXPECT_EQ(Shown(932, ""), "");
    // A lone byte that is no part of a run of units stays a byte.
    EXPECT_EQ(Shown(932, "Z"), "Z");
    EXPECT_EQ(Shown(932, std::string(1, '\0')), ".");
    EXPECT_EQ(Shown(949, Bytes({0x00, 0xAC})), Bytes({0xB0, 0xA1}));
}

TEST(CodePageText, AUnitCutAtTheEndCarriesIntoTheNextCall)
{
    ClearCodePageTextCarry();
    // "\u3042" and the first byte of "A".
    EXPECT_EQ(Shown(932, Bytes({0x42, 0x30, 0x41})), Bytes({0x82, 0xA0, '.'}));
    // The next buffer starts with the second byte of "A".
    EXPECT_EQ(Shown(932, Bytes({0x00, 0x42, 0x00})), ".B.");
    // Nothing carried over any more.
    EXPECT_EQ(Shown(932, Bytes({0x43, 0x00})), "C.");

    // The flag belongs to the thread.
    EXPECT_EQ(Shown(932, Bytes({0x42, 0x30, 0x41})), Bytes({0x82, 0xA0, '.'}));
    std::string other;
    // The new thread has no cut unit pending, so 0x41 is a character of its own. On the first
    // thread, where the flag is still set, the same bytes start with a dot.
    std::thread([&] { other = Shown(932, Bytes({0x41, 0x42, 0x00})); }).join();
    EXPECT_EQ(other, "AB.");
    EXPECT_EQ(Shown(932, Bytes({0x41, 0x42, 0x00})), ".B.");
    ClearCodePageTextCarry();
}

TEST(CodePageText, AUtf16FileMadeWithIconvShowsItsCharacters)
{
    ClearCodePageTextCarry();
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9"
                             "\xE3\x83\x88\xE3\x80\x80\xE5\xBE\xA9\xE5\x85\x83"; // 日本語のテキスト　復元
    // Naming the byte order keeps iconv from writing a byte-order mark, so eleven characters give
    // exactly 22 bytes.
    const std::string utf16 = Iconv(utf8, "UTF-8", "UTF-16LE");
    ASSERT_EQ(utf16.size(), 22u);
    EXPECT_EQ(Shown(932, utf16), Iconv(utf16, "UTF-16LE", "CP932"));
    EXPECT_EQ(Shown(932, Iconv("ABC", "UTF-8", "UTF-16LE")), "A.B.C.");
}

TEST(CodePageText, UnitPairs)
{
    struct {
        UINT codePage;
        WCHAR unit;
        bool converts;
        // A single-byte character has 0 as its second byte; -1 marks rows whose output bytes are
        // not compared.
        int first, second;
    } const cases[] = {
        {932, 0xFEFF, true, 0xFF, 0xFE},
        {932, u'A', true, 'A', 0},
        {932, 0x0000, true, 0, 0},
        {932, 0x3042, true, 0x82, 0xA0},
        {932, 0xFF71, true, 0xB1, 0},    // half-width katakana
        {932, 0xD800, false, -1, -1},    // surrogate half
        {932, 0xAC00, false, -1, -1},    // Hangul is not in 932
        {949, 0xAC00, true, 0xB0, 0xA1},
        {1252, 0x00E9, true, 0xE9, 0},
        {932, 0x00E9, false, -1, -1},    // no best fit counts
    };
    for (const auto& c : cases) {
        // Preset to a value no row expects, so a byte left unwritten fails the comparison.
        BYTE first = 0x55, second = 0x55;
        EXPECT_EQ(WideCharToCodePagePair(c.codePage, c.unit, &first, &second), c.converts)
            << c.codePage << " " << std::hex << int(c.unit);
        if (c.first >= 0) {
            EXPECT_EQ(first, c.first) << std::hex << int(c.unit);
            EXPECT_EQ(second, c.second) << std::hex << int(c.unit);
        }
    }

    // A lead byte alone is not enough: 0x7F is no second byte in 932, and 85 40 has no character
    // assigned. 0xB1 is a half-width katakana, complete by itself.
    struct {
        int first, second;
        bool dbcs;
    } const pairs[] = {
        {0x82, 0xA0, true}, {0x93, 0xFA, true}, {0x81, 0x7F, false}, {0x85, 0x40, false},
        {'A', 'B', false},  {0xB1, 0xB2, false},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(IsAnsiDoubleByteChar(BYTE(p.first), BYTE(p.second)), p.dbcs) << std::hex << p.first;
}

TEST(CodePageText, SystemStrings)
{
    // Null stays null, whereas the empty string below gives an allocated, empty result.
    EXPECT_EQ(AnsiToBstr(nullptr), nullptr);
    EXPECT_EQ(BstrToAnsi(nullptr), nullptr);

    const char* ansi = "A\x93\xFA\x96\x7B"; // "A日本" in 932
    BSTR wide = AnsiToBstr(ansi);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(SysStringLen(wide), 3u);
    EXPECT_TRUE(std::u16string(wide) == u"A\u65E5\u672C");
    char* back = BstrToAnsi(wide);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, ansi);
    std::free(back);
    SysFreeString(wide);

    BSTR empty = AnsiToBstr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    char* emptyBack = BstrToAnsi(empty);
    ASSERT_NE(emptyBack, nullptr);
    EXPECT_STREQ(emptyBack, "");
    std::free(emptyBack);
    SysFreeString(empty);
}

namespace {

// Keeps the order and complements each byte, so BE BD becomes 41 42, which is "AB". The result is
// the number of bytes written.
int ReverseBytes(const BYTE* source, BYTE* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = BYTE(~source[i]);
    return count;
}

bool UpperCase(const char* text, char* output, int size)
{
    int i = 0;
    // Stops one short of size to leave room for the terminator, so size must be at least 1. The
    // BYTE cast keeps negative values from toupper, where they are undefined.
    for (; text[i] && i + 1 < size; ++i)
        output[i] = char(std::toupper(BYTE(text[i])));
    output[i] = 0;
    return true;
}

} // namespace

TEST(CodePageText, ChoicesAndRegisteredConverters)
{
    ClearCodePageTextCarry();
    CString text = "old";
    const std::string utf16 = Bytes({0x42, 0x30, 'A', 0});
    const BYTE* bytes = reinterpret_cast<const BYTE*>(utf16.data());

    const char* shown = ConvertTextByCodePage(TEXT_CHOICE_CODE_PAGE, bytes, 4, text, 932);
    ASSERT_NE(shown, nullptr);
    // The result points into text, so it is valid only until text changes.
    EXPECT_EQ(shown, text.GetString());
    EXPECT_EQ(std::string(shown), Bytes({0x82, 0xA0, 'A', '.'}));

    // Korean: Johab to KS with controls as dots, then every pair exchanged.
    const std::string johab = Bytes({0x88, 0x61, 0x09, 'x', 'y'});
    shown = ConvertTextByCodePage(TEXT_CHOICE_KOREAN, reinterpret_cast<const BYTE*>(johab.data()), 5, text, 932);
    ASSERT_NE(shown, nullptr);
    // 88 61 becomes B0 A1 and the tab a dot, giving B0 A1 . x y; swapping neighbours gives A1 B0 x
    // . y, the odd last byte staying put.
    EXPECT_EQ(std::string(shown, size_t(text.GetLength())), Bytes({0xA1, 0xB0, 'x', '.', 'y'}));

    text = "kept";
    // A failed conversion must leave the caller's text as it was, for an unknown choice as for a
    // converter that is not registered.
    EXPECT_EQ(ConvertTextByCodePage(12345, bytes, 4, text, 932), nullptr);
    RegisterEncodedWordsFunction(nullptr);
    RegisterStoreDecodeFunction(nullptr);
    EXPECT_EQ(ConvertTextByCodePage(TEXT_CHOICE_ENCODED_WORDS, bytes, 4, text, 932), nullptr);
    EXPECT_EQ(ConvertTextByCodePage(TEXT_CHOICE_STORE_PERMUTATION, bytes, 4, text, 932), nullptr);
    EXPECT_STREQ(text.GetString(), "kept");

    RegisterEncodedWordsFunction(&UpperCase);
    RegisterStoreDecodeFunction(&ReverseBytes);
    const std::string header = "subject";
    shown = ConvertTextByCodePage(TEXT_CHOICE_ENCODED_WORDS, reinterpret_cast<const BYTE*>(header.data()), 7, text, 932);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown, "SUBJECT");
    shown = ConvertTextByCodePage(TEXT_CHOICE_STORE_PERMUTATION, reinterpret_cast<const BYTE*>("\xBE\xBD"), 2, text, 932);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown, "AB");
    RegisterEncodedWordsFunction(nullptr);
    RegisterStoreDecodeFunction(nullptr);
}
