/*
 * Checks the pattern conversion against the iconv tool and the text check against a table of
 * patterns. The conversion cases run in both directions, so a loss on the way back shows as well.
 * The same table then fills a format, to test the answer for all its patterns together.
 */
#include "filetypes/PatternConversion.h"

#include "filetypes/CustomFileFormat.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Works through files because the bytes may hold NULs. A failing iconv is recorded, but the test
// goes on.
std::string Iconv(const std::string& input, const std::string& from, const std::string& to)
{
    TempDir dir;
    WriteHostFile(dir.File("in"), input);
    EXPECT_EQ(RunTool("iconv -f " + from + " -t " + to + " < '" + dir.File("in") + "' > '" + dir.File("out") + "'"), 0);
    return ReadHostFile(dir.File("out"));
}

// The converted bytes, or "(failed)".
std::string Convert(int from, int to, const std::string& bytes)
{
    // Sized to the limit ConvertPatternText promises to keep. The count starts at -1, so a success
    // that left it unset could not pass for an empty result.
    BYTE out[CUSTOM_PATTERN_BYTES];
    int n = -1;
    if (!ConvertPatternText(from, to, reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()), out, &n))
        return "(failed)";
    return std::string(reinterpret_cast<char*>(out), size_t(n));
}

// The copy has no bound of its own, so bytes must fit into m_pattern.
CCustomSignature Signature(int encoding, const std::string& bytes)
{
    CCustomSignature s;
    s.m_encoding = encoding;
    s.m_length = LONG(bytes.size());
    std::memcpy(s.m_pattern, bytes.data(), bytes.size());
    return s;
}

const char* kJapanese = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE5\xBE\xA9\xE6\x97\xA7"; // データ復旧
const char* kKorean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 abc";                       // 한국어 abc

} // namespace

TEST(PatternConversion, BetweenEncodings)
{
    const int A = CUSTOM_ENCODING_ANSI, U = CUSTOM_ENCODING_UTF16, J = CUSTOM_ENCODING_JOHAB;
    // ANSI to UTF-16 doubles "abc"; back restores it.
    EXPECT_EQ(Convert(A, U, "abc"), std::string("a\0b\0c\0", 6));
    EXPECT_EQ(Convert(U, A, std::string("a\0b\0c\0", 6)), "abc");
    // Japanese as iconv converts CP932 and UTF-16LE.
    const std::string sjis = Iconv(kJapanese, "UTF-8", "CP932"), wide = Iconv(kJapanese, "UTF-8", "UTF-16LE");
    // Holds only where the ANSI code page is CP932, since the expected bytes are made with it.
    EXPECT_EQ(Convert(A, U, sjis), wide);
    EXPECT_EQ(Convert(U, A, wide), sjis);
    // KS text and Johab as iconv converts them.
    const std::string ks = Iconv(kKorean, "UTF-8", "EUC-KR"), johab = Iconv(kKorean, "UTF-8", "JOHAB");
    EXPECT_EQ(Convert(A, J, ks), johab);
    EXPECT_EQ(Convert(J, A, johab), ks);
    // Through ANSI: ASCII UTF-16 to Johab and back.
    EXPECT_EQ(Convert(U, J, std::string("a\0b\0", 4)), "ab");
    EXPECT_EQ(Convert(J, U, "ab"), std::string("a\0b\0", 4));

    // Equal or unknown encodings, and results over 512 bytes, fail.
    EXPECT_EQ(Convert(A, A, "abc"), "(failed)");
    // 4 and 0 stand for encodings the converter does not know, once as target and once as source.
    EXPECT_EQ(Convert(A, 4, "abc"), "(failed)");
    EXPECT_EQ(Convert(0, U, "abc"), "(failed)");
    // 256 characters double to exactly 512 bytes, the largest result that fits; one more makes
    // 514.
    EXPECT_EQ(Convert(A, U, std::string(256, 'x')).size(), 512u);
    EXPECT_EQ(Convert(A, U, std::string(257, 'x')), "(failed)");
}

TEST(PatternConversion, TextPatterns)
{
    const std::string sjis = Iconv(kJapanese, "UTF-8", "CP932");
    // The Johab bytes 00 00 form a unit below 32 and fail, while the same bytes under the unknown
    // encoding 7 pass.
    struct {
        int encoding;
        std::string bytes;
        bool text;
    } const cases[] = {
        {CUSTOM_ENCODING_ANSI, "Subject: x\r\n", true},
        {CUSTOM_ENCODING_ANSI, sjis, true},
        {CUSTOM_ENCODING_ANSI, "\x01" "abc", false},
        {CUSTOM_ENCODING_ANSI, "ab\x82", false}, // a lead byte without its second
        {CUSTOM_ENCODING_ANSI, "PK\x03\x04", false},
        {CUSTOM_ENCODING_UTF16, std::string("a\0\r\0\n\0", 6), true},
        {CUSTOM_ENCODING_UTF16, std::string("a\0\x01\0", 4), false},
        {CUSTOM_ENCODING_JOHAB, "\x88\x61" "ab", true},
        {CUSTOM_ENCODING_JOHAB, std::string("\0\0", 2), false},
        {7, std::string("\0\0", 2), true},
    };
    CCustomFileFormat format;
    // A format without signatures counts as text.
    EXPECT_TRUE(AreAllPatternsText(format));
    for (const auto& c : cases) {
        EXPECT_EQ(IsTextPattern(Signature(c.encoding, c.bytes)), c.text) << c.encoding << " " << c.bytes;
        // Only the text rows are collected, as one other pattern would turn the next answer to
        // false.
        if (c.text)
            format.AddSignature(Signature(c.encoding, c.bytes));
    }
    EXPECT_TRUE(AreAllPatternsText(format));
    // A single binary pattern behind all the text ones must be enough.
    format.AddSignature(Signature(CUSTOM_ENCODING_ANSI, "PK\x03\x04"));
    EXPECT_FALSE(AreAllPatternsText(format));
}
