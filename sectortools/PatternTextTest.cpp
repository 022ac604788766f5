#include "sectortools/PatternText.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Iconv(const std::string& input, const std::string& from, const std::string& to)
{
    TempDir dir;
    WriteHostFile(dir.File("in"), input);
    EXPECT_EQ(RunTool("iconv -f " + from + " -t " + to + " < '" + dir.File("in") + "' > '" + dir.File("out") + "'"), 0);
    return ReadHostFile(dir.File("out"));
}

std::string ToBytes(int kind, const std::string& text, int size = 512)
{
    BYTE out[512];
    const int n = TextToPatternBytes(kind, text.c_str(), out, size);
    return std::string(reinterpret_cast<char*>(out), size_t(n));
}

std::string ToText(int kind, const std::string& bytes)
{
    CString text;
    PatternBytesToText(kind, int(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), text);
    return text.Str();
}

// "日本語のデータ復旧" in UTF-8.
const char* kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
                        "\xE5\xBE\xA9\xE6\x97\xA7";
// "한국어 자료 복구" in UTF-8.
const char* kKorean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x9E\x90\xEB\xA3\x8C \xEB\xB3\xB5\xEA\xB5\xAC";

} // namespace

TEST(PatternText, HexPairs)
{
    struct {
        std::string bytes;
        const char* hex;
    } const cases[] = {
        {"", ""},
        {std::string(1, '\0'), "00 "},
        {"\x01\xAB\xFF", "01 AB FF "},
        {"PK\x03\x04", "50 4B 03 04 "},
    };
    for (const auto& c : cases) {
        char out[64];
        const int n = BytesToHexText(int(c.bytes.size()), reinterpret_cast<const BYTE*>(c.bytes.data()), out);
        EXPECT_STREQ(out, c.hex);
        EXPECT_EQ(n, int(std::strlen(c.hex)));
    }
}

TEST(PatternText, AnsiAndUtf16)
{
    EXPECT_EQ(ToBytes(PATTERN_TEXT_ANSI, "abc"), "abc");
    EXPECT_EQ(ToText(PATTERN_TEXT_ANSI, std::string("a\0b", 3)), "a.b");

    // UTF-16 doubles "abc", and the bytes show "abc" again.
    const std::string wide = ToBytes(PATTERN_TEXT_UTF16, "abc");
    EXPECT_EQ(wide, std::string("a\0b\0c\0", 6));
    EXPECT_EQ(ToText(PATTERN_TEXT_UTF16, wide), "abc");
    EXPECT_EQ(ToText(PATTERN_TEXT_UTF16, std::string("a\0\0\0", 4)), "a.");

    // Japanese text as iconv converts CP932 to UTF-16LE, and back.
    const std::string sjis = Iconv(kJapanese, "UTF-8", "CP932");
    const std::string utf16 = Iconv(kJapanese, "UTF-8", "UTF-16LE");
    EXPECT_EQ(ToBytes(PATTERN_TEXT_UTF16, sjis), utf16);
    EXPECT_EQ(ToText(PATTERN_TEXT_UTF16, utf16), sjis);

    // A full buffer keeps whole units and whole bytes only.
    EXPECT_EQ(ToBytes(PATTERN_TEXT_UTF16, "abc", 5), std::string("a\0b\0", 4));
    EXPECT_EQ(ToBytes(PATTERN_TEXT_ANSI, "abc", 2), "ab");
}

TEST(PatternText, KoreanTextAsJohab)
{
    const std::string ks = Iconv(kKorean, "UTF-8", "EUC-KR");
    const std::string johab = Iconv(kKorean, "UTF-8", "JOHAB");
    EXPECT_EQ(ToBytes(PATTERN_TEXT_JOHAB, ks), johab);
    EXPECT_EQ(ToText(PATTERN_TEXT_JOHAB, johab), ks);
    // A cut does not keep half a character: "한" is two bytes.
    EXPECT_EQ(ToBytes(PATTERN_TEXT_JOHAB, ks, 3), johab.substr(0, 2));
    // Zero bytes show as dots.
    EXPECT_EQ(ToText(PATTERN_TEXT_JOHAB, johab.substr(0, 2) + std::string(1, '\0')), ks.substr(0, 2) + ".");
}
