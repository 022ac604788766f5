// Compressed RTF bodies: the format description's own example, the stored
// form, damaged headers and data, and the plain text of RTF documents.
#include "mail/stores/CompressedRtf.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const std::vector<int>& values)
{
    std::string out;
    for (int v : values)
        out += (char)v;
    return out;
}

// The example of the format's description: a literal run and references
// into the starting dictionary and into what was written.
const std::vector<int> kExample = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75,
                                   0xf1, 0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67,
                                   0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09,
                                   0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
                                   0xa0};

TEST(CompressedRtf, DecompressesBothForms)
{
    const std::string example = Bytes(kExample);
    std::string rtf;
    ASSERT_TRUE(DecompressRtf((const BYTE*)example.data(), example.size(), rtf));
    EXPECT_EQ(rtf, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    // Cut anywhere: what the data holds, never more than announced.
    for (size_t cut = 16; cut < example.size(); ++cut) {
        std::string part;
        ASSERT_TRUE(DecompressRtf((const BYTE*)example.data(), cut, part));
        EXPECT_LE(part.size(), rtf.size());
        EXPECT_EQ(part, rtf.substr(0, part.size())) << cut;
    }
    // The stored form holds its bytes as they are.
    std::string stored = Bytes({0x11, 0, 0, 0, 5, 0, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0}) + "{\\rtf1 x}";
    ASSERT_TRUE(DecompressRtf((const BYTE*)stored.data(), stored.size(), rtf));
    EXPECT_EQ(rtf, "{\\rtf");
    // No such body: another type, a size past the cap, a short header.
    std::string other = example;
    other[8] = 'X';
    EXPECT_FALSE(DecompressRtf((const BYTE*)other.data(), other.size(), rtf));
    std::string huge = example;
    huge[7] = 0x7F;
    EXPECT_FALSE(DecompressRtf((const BYTE*)huge.data(), huge.size(), rtf));
    EXPECT_FALSE(DecompressRtf((const BYTE*)example.data(), 15, rtf));
    EXPECT_FALSE(DecompressRtf(nullptr, 0, rtf));
}

TEST(CompressedRtf, PlainTextOfDocuments)
{
    struct Case {
        const char* rtf;
        const char* text; // UTF-8
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n", "hello world"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\pard One\\par Two\\tab x}",
         "One\r\nTwo\tx"},
        // Hex bytes in the document's code page, Unicode with its stand-in skipped.
        {"{\\rtf1\\ansi\\ansicpg1252 Ol\\'e1 \\u8364?\\'80}", "Olá €€"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", "日本"},
        {"{\\rtf1\\uc2 a\\u26085??b}", "a日b"},
        // Destinations that hold no text, escaped characters.
        {"{\\rtf1{\\*\\generator x;}{\\info{\\title t}}{\\pict 0a0b}\\{a\\}\\\\ b\\~c}", "{a}\\ b c"},
        // Encapsulated HTML: the tags and the RTF-only parts go.
        {"{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <p>}\\htmlrtf {\\htmlrtf0 Hi{\\*\\htmltag84 &nbsp;}\\htmlrtf "
         "\\'a0\\htmlrtf0  there}}",
         "Hi there"},
        {"", ""},
        {"{{{{", ""},
        {"\\", ""},
        {"{\\rtf1 \\'4", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiToUtf8(RtfToPlainText(c.rtf)), c.text) << c.rtf;
    // Deep nesting is read without a stack of the data's depth.
    std::string deep = std::string(100000, '{') + "deep" + std::string(100000, '}');
    EXPECT_EQ(RtfToPlainText(deep), "deep");
}

} // namespace
