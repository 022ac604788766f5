#include "html/HtmlText.h"

#include "html/HtmlTestSupport.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string Entities(std::string s)
{
    s.push_back(0);
    DecodeHtmlEntities(s.data());
    return std::string(s.c_str());
}

std::string Text(std::string s)
{
    s.push_back(0);
    DecodeHtmlText(s.data());
    return std::string(s.c_str());
}

std::string Owned(char* p)
{
    std::string s = p ? p : "";
    free(p);
    return s;
}

} // namespace

TEST(HtmlTextTest, ReferencesDecodeOnceToTheirCharacters)
{
    // Expected texts in UTF-8; the decoded text is code page 932, with the
    // run's own codes for characters the code page lacks.
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&AMP;&apos;&rarr;&alpha;&le;", "&'\u2192\u03B1\u2264"},
        {"&nbsp", "&nbsp"},
        {"&#65;", "A"},
        {"&#65 x", "Ax"},
        {"&#321;", "\u0141"},
        {"&#x41;", "A"},
        {"&#X6a;z", "jz"},
        {"&#0;", "&#0;"},
        {"&#256;", "\u0100"},
        {"a&#65", "aA"},
        {"a&#", "a&#"},
        {"&#;b", "&#;b"},
        {"&#-191;", "&#-191;"},
        {"&#8212;&#12354;&#x263A;", "\u2014\u3042\u263A"},
        {"&#128512;|&#x1F600;", "\U0001F600|\U0001F600"},
        {"&#150;&#xD800;&#99999999999;", "\u2013\uFFFD\uFFFD"},
        {"x &lt;b&gt; &quot;y&quot;", "x <b> \"y\""},
        {"&copy;&nbsp;&yen;", "\u00A9\u00A0\u00A5"},
        {"&mdash;&ndash;&hellip;", "\u2014\u2013\u2026"},
        {"&euro;&trade;&bull;", "\u20AC\u2122\u2022"},
        {"&NotEqualTilde;", "\u2242\u0338"},
        {"&unknown;&CounterClockwiseContourIntegral;x", "&unknown;\u2233x"},
        {"&#65abc;d", "Ad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUtf8(Entities(c.in)), c.out) << c.in;
        EXPECT_EQ(AnsiToUtf8(Text(c.in)), c.out) << c.in;
    }
    // Characters of the code page keep its own codes; the others take codes
    // of the user-defined area.
    const std::string both = Entities("&#12354;&hearts;");
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both.substr(0, 2), "\x82\xA0");
    EXPECT_GE((unsigned char)both[2], 0xF0);
    EXPECT_LE((unsigned char)both[2], 0xF9);
}

TEST(HtmlTextTest, TableRowsMatchTheCodePointsOfPythonsEntityNames)
{
    const HtmlEntityRow* table = HtmlEntityTable();
    int rows = 0;
    std::string names;
    for (const HtmlEntityRow* r = table; r->byte; ++r, ++rows) {
        std::string ref = r->reference;
        ASSERT_GE(ref.size(), 3u);
        ASSERT_EQ(ref.front(), '&');
        ASSERT_EQ(ref.back(), ';');
        ASSERT_LE(ref.size(), 10u);
        names += ref.substr(1, ref.size() - 2) + " ";
    }
    ASSERT_EQ(rows, 125);
    // Per name: the code point and its windows-1252 byte (-1 when none).
    std::string out = htmltest::CommandOutput(
        "python3 -c \"import html.entities as h, sys\n"
        "for n in sys.argv[1:]:\n"
        "  cp = h.name2codepoint.get(n, -1)\n"
        "  try: b = chr(cp).encode('cp1252')[0] if cp >= 0 else -1\n"
        "  except UnicodeEncodeError: b = -1\n"
        "  print(n, cp, b)\" " + names);
    std::istringstream in(out);
    std::map<std::string, std::pair<int, int>> python;
    std::string name;
    int cp, b;
    while (in >> name >> cp >> b)
        python[name] = {cp, b};
    ASSERT_EQ(python.size(), 125u) << out;
    int row = 0;
    for (const HtmlEntityRow* r = table; r->byte; ++r, ++row) {
        std::string ref = r->reference;
        auto [codePoint, cp1252] = python[ref.substr(1, ref.size() - 2)];
        ASSERT_GE(codePoint, 0) << ref;
        if (row < 100) {
            // The markup four and ISO 8859-1: the byte is the code point.
            EXPECT_EQ((int)r->byte, codePoint) << ref;
            if (row >= 4) {
                EXPECT_EQ(r->byte, 0xA0 + row - 4) << ref;
            }
        } else {
            // Windows-1252 bytes where the code page has the character,
            // else an ASCII or Latin-1 stand-in.
            const bool stand_in = r->byte < 0x80 || (r->byte == 0xFF && codePoint == 0x178);
            EXPECT_TRUE((int)r->byte == cp1252 || stand_in) << ref << " " << (int)r->byte << " " << cp1252;
        }
    }
}

TEST(HtmlTextTest, EncodingWritesTheFirstMatchingRow)
{
    EXPECT_EQ(Owned(EncodeHtmlEntities("\"")), "&quot;");
    EXPECT_EQ(Owned(EncodeHtmlEntities("\xFF")), "&yuml;");
    EXPECT_EQ(Owned(EncodeHtmlEntities("EeSsf^~-,")),
              "&OElig;&oelig;&Scaron;&scaron;&fnof;&circ;&tilde;&ndash;&sbquo;");
    EXPECT_EQ(Owned(EncodeHtmlEntities("a<b>&c")), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(Owned(EncodeHtmlEntities("")), "");
    EXPECT_EQ(EncodeHtmlEntities(nullptr), nullptr);
}

TEST(HtmlTextTest, Latin1AndUtf8ConvertBothWays)
{
    std::string s = "caf\xC3\xA9 \xC2\xA0 \xE3\x81\x82 \xC3\x28 \xC2\x7F";
    s.push_back(0);
    DecodeUtf8ToLatin1(s.data());
    // Three-byte sequences and pairs outside the table stay.
    EXPECT_STREQ(s.c_str(), "caf\xE9 \xA0 \xE3\x81\x82 \xC3\x28 \xC2\x7F");
    EXPECT_EQ(Owned(EncodeLatin1ToUtf8("caf\xE9\xFF\xA0!")), "caf\xC3\xA9\xC3\xBF\xC2\xA0!");
    // Every byte round-trips.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back((char)c);
    std::string utf8 = Owned(EncodeLatin1ToUtf8(all.c_str()));
    utf8.push_back(0);
    DecodeUtf8ToLatin1(utf8.data());
    EXPECT_EQ(std::string(utf8.c_str()), all);
}

TEST(HtmlTextTest, JapaneseTextBecomesShiftJisPaddedToItsFormerLength)
{
    // "日本語" in UTF-8, EUC-JP and ISO-2022-JP, with an entity.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea<";
    struct Case {
        std::string in;
    };
    const Case cases[] = {
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e&lt;"},
        {"\xc6\xfc\xcb\xdc\xb8\xec&lt;"},
        {"\x1b$BF|K\\8l\x1b(B&lt;"},
        {"\x93\xfa\x96\x7b\x8c\xea&lt;"},
    };
    for (const Case& c : cases) {
        std::string buffer = c.in;
        buffer.push_back(0);
        const size_t decodedLength = Entities(c.in).size();
        DecodeHtmlText(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str()), sjis);
        // The bytes after the shorter result up to the decoded length are NULs.
        for (size_t i = sjis.size(); i < decodedLength; ++i)
            EXPECT_EQ(buffer[i], 0) << i;
    }
    EXPECT_EQ(Text("plain &amp; simple"), "plain & simple");
    EXPECT_EQ(DecodeHtmlText(nullptr), nullptr);
}
