#include "sectortools/PatternText.h"

#include "resources/ProgramResources.h"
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

// The fixed-buffer forms the search dialogs use, against iconv.
TEST(PatternText, SearchFieldForms)
{
    const std::string sjis = Iconv(kJapanese, "UTF-8", "CP932");
    const std::string ks = Iconv(kKorean, "UTF-8", "EUC-KR");
    struct Case {
        int kind;
        std::string text;  // typed
        std::string bytes; // the pattern
        std::string shown; // the bytes shown back as text
    } const cases[] = {
        {PATTERN_TEXT_ANSI, "AB", "AB", "AB"},
        {PATTERN_TEXT_UTF16, "AB", std::string("A\0B\0", 4), "AB"},
        {PATTERN_TEXT_UTF16, sjis, Iconv(kJapanese, "UTF-8", "UTF-16LE"), sjis},
        {PATTERN_TEXT_JOHAB, ks, Iconv(kKorean, "UTF-8", "JOHAB"), ks},
        {PATTERN_TEXT_ANSI, sjis, sjis, sjis},
        // Any other id is plain bytes.
        {1217, "AB", "AB", "AB"},
        {0, sjis, sjis, sjis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.text.size()));
        BYTE bytes[kPatternBufferBytes + 1];
        std::memset(bytes, 0xCC, sizeof bytes);
        const int n = TextToPatternBytes(c.kind, c.text.c_str(), bytes);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(n)), c.bytes);
        if (c.kind != PATTERN_TEXT_UTF16)
            EXPECT_EQ(bytes[n], 0) << "the text's terminator is copied";
        char text[kPatternBufferBytes + 1];
        std::memset(text, 0xCC, sizeof text);
        const int length = PatternBytesToText(c.kind, n, bytes, text);
        EXPECT_EQ(std::string(text), c.shown);
        EXPECT_EQ(length, int(c.shown.size()));
    }

    // NUL bytes show as dots; the input is left as it was.
    const BYTE withNul[] = {0x41, 0x00, 0x42};
    char text[8] = {};
    EXPECT_EQ(PatternBytesToText(PATTERN_TEXT_ANSI, 3, withNul, text), 3);
    EXPECT_STREQ(text, "A.B");
    EXPECT_EQ(withNul[1], 0);
    const BYTE wideNul[] = {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x43};
    EXPECT_EQ(PatternBytesToText(PATTERN_TEXT_UTF16, 7, wideNul, text), 3) << "whole units only";
    EXPECT_STREQ(text, "A.B");

    // No bytes: nothing written but for UTF-16, which writes the empty text.
    std::strcpy(text, "keep");
    EXPECT_EQ(PatternBytesToText(PATTERN_TEXT_ANSI, 0, withNul, text), 0);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(PatternBytesToText(PATTERN_TEXT_UTF16, 0, withNul, text), 0);
    EXPECT_STREQ(text, "");

    // 300 typed letters: 256 UTF-16 units at most.
    BYTE bytes[kPatternBufferBytes];
    EXPECT_EQ(TextToPatternBytes(PATTERN_TEXT_UTF16, std::string(300, 'x').c_str(), bytes), 512);
    // 200 double-byte characters shown from UTF-16: at most 255 bytes, whole characters.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += Iconv(kJapanese, "UTF-8", "UTF-16LE").substr(0, 2);
    char longText[kPatternBufferBytes];
    EXPECT_EQ(PatternBytesToText(PATTERN_TEXT_UTF16, int(wide.size()), reinterpret_cast<const BYTE*>(wide.data()),
                                 longText),
              254);
}

TEST(PatternText, SmallTextHelpers)
{
    RegisterProgramResources();
    char out[16];
    EXPECT_EQ(BytesToHexText(3, reinterpret_cast<const BYTE*>("\x00\x7F\xAB"), out), 9);
    EXPECT_STREQ(out, "00 7F AB ");
    EXPECT_EQ(BytesToHexText(2, reinterpret_cast<const BYTE*>("\x0A\xFF"), out), 6);
    EXPECT_STREQ(out, "0A FF ");

    struct {
        const char* text;
        ULONGLONG value;
    } const numbers[] = {
        {"123x4", 123}, {"", 0}, {"x1", 0}, {"0511", 511}, {"18446744073709551615", ~0ULL},
        {"18446744073709551616", 0}, // wraps
    };
    for (const auto& n : numbers)
        EXPECT_EQ(ParseDecimalU64(n.text), n.value) << n.text;

    char dots[8] = "zzzzzzz";
    ReplaceNulWithDots(3, "a\0b", dots);
    EXPECT_EQ(std::string(dots, 4), std::string("a.b\0", 4));
    std::strcpy(dots, "same");
    dots[1] = 0;
    ReplaceNulWithDots(4, dots, dots);
    EXPECT_STREQ(dots, "s.me");
    std::strcpy(dots, "keep");
    ReplaceNulWithDots(0, "x", dots);
    EXPECT_STREQ(dots, "keep");

    struct {
        int kind;
        int code;
        const char* name; // empty: left unchanged
    } const kinds[] = {
        {PATTERN_TEXT_ANSI, 1, "ANSI"}, {PATTERN_TEXT_UTF16, 2, "UTF-16"}, {PATTERN_TEXT_JOHAB, 3, nullptr},
        {1217, 1, ""}, {1221, 1, ""}, {-1, 1, ""},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(PatternKindCode(k.kind), k.code) << k.kind;
        CString name("unchanged");
        PatternKindName(k.kind, name);
        if (!k.name)
            EXPECT_NE(name.Str(), "unchanged") << "a name of its own";
        else if (!*k.name)
            EXPECT_EQ(name.Str(), "unchanged") << k.kind;
        else
            EXPECT_EQ(name.Str(), k.name);
    }
}
