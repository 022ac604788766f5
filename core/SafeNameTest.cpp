#include "core/SafeName.h"

#include "core/FileNames.h"
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

namespace {
// "ソ" in code page 932: its trail byte is '\'.
const std::string kSo = "\x83\x5C";

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Every property a host file name made from outside input must have.
void ExpectPlainName(const std::string& input, const CString& result)
{
    SCOPED_TRACE("input: " + input);
    const std::string& s = result.Str();
    ASSERT_FALSE(s.empty());
    EXPECT_LE(s.size(), 255u);
    EXPECT_NE(s, ".");
    EXPECT_NE(s, "..");
    EXPECT_NE(s.back(), '.');
    EXPECT_NE(s.back(), ' ');
    EXPECT_FALSE(IsReservedDeviceName(s.c_str()));
    for (const char* p = s.c_str(); *p; p += CharByteLength(p)) {
        if (CharByteLength(p) == 2)
            continue;
        BYTE c = (BYTE)*p;
        EXPECT_TRUE(c >= 0x20 && c != 0x7F && !std::strchr("\\/:*?\"<>|", c)) << (int)c;
    }
    std::string host = MakeSafeHostName(input.c_str());
    EXPECT_EQ(host, AnsiToUtf8(s));
    EXPECT_LE(host.size(), 255u);
    EXPECT_EQ(host.find('/'), std::string::npos);
    EXPECT_EQ(host.find('\\'), std::string::npos);
    EXPECT_TRUE(IsSafeFileName(s.c_str())); // a second pass changes nothing

    CString joined = JoinSafePath("E:\\dest", {CString(input)});
    EXPECT_EQ(joined.Str(), "E:\\dest\\" + s);
    EXPECT_TRUE(IsPathInsideFolder("E:\\dest", joined));
}
}

TEST(SafeName, SanitizerTable)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"...", "___"},
        {"a\\b", "a_b"},
        {"a/b", "a_b"},
        {"C:x", "C_x"},
        {"\\\\?\\x", "____x"},
        {"\\\\.\\x", "__._x"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"COM1", "_COM1"},
        {"lpt9.tar.gz", "_lpt9.tar.gz"},
        {"Aux .txt", "_Aux .txt"},
        {"conout$", "_conout$"},
        {"COM10", "COM10"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"a\x01" "b\x7F", "a_b_"},
        {"\x1F\t\r\n", "____"},
        {"name. . ", "name____"},
        {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
        {kSo, kSo},                          // trail byte '\' is part of its character
        {kSo + "\\" + kSo, kSo + "_" + kSo},
        {"a\x83", "a_"},                     // lone lead byte
        {"\x83/x", "__x"},                   // lead byte with a separator after it
        {"\x83\x7F", "__"},
        {"\x80\xA0\xFF", "___"},
        {"\xB1\xB2.txt", "\xB1\xB2.txt"},    // half-width katakana
        {" lead space", " lead space"},
    };
    for (const Case& c : cases) {
        CString result = MakeSafeFileName(c.in.c_str());
        EXPECT_EQ(result.Str(), c.out) << c.in;
        ExpectPlainName(c.in, result);
    }
    EXPECT_EQ(MakeSafeFileName(nullptr), "_");
}

TEST(SafeName, LongNamesAreCutWithinBothLimits)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        // 3 UTF-8 bytes per character: 85 characters fit.
        {Repeat(kSo, 200), Repeat(kSo, 85)},
        {Repeat(kSo, 200) + ".txt", Repeat(kSo, 83) + ".txt"},
        {std::string(300, '\xB1'), std::string(85, '\xB1')},
        // A long extension is not kept; the cut name is still no device.
        {"CON." + std::string(300, 'x'), "_CON." + std::string(250, 'x')},
        // The cut leaves a trailing space, which is replaced.
        {std::string(254, 'a') + " b", std::string(254, 'a') + "_"},
        // A straddling double-byte character is dropped, not split.
        {std::string(254, 'a') + kSo, std::string(254, 'a')},
    };
    for (const Case& c : cases) {
        CString result = MakeSafeFileName(c.in.c_str());
        EXPECT_EQ(result.Str(), c.out) << c.in.size();
        ExpectPlainName(c.in, result);
    }
}

// Characters outside code page 932 arrive as run-local codes: they stay in
// the name, separators and dots around them are cleaned as ever, and the
// cut counts their UTF-8 length (4 bytes for an emoji).
TEST(SafeName, ForeignCharactersAmongSeparators)
{
    const std::string emoji = "\xF0\x9F\x8E\x89";
    struct Case {
        std::string in;  // UTF-8
        std::string out; // UTF-8 of the host name
    } cases[] = {
        {"\xC3\xA9/../x", "\xC3\xA9_.._x"},
        {emoji + "\\..\\..", emoji + "_..___"}, // the trailing dots too
        {"..\xED\x9A\x8C", "..\xED\x9A\x8C"},
        {"\xED\x9A\x8C:\xEC\x9D\x98*?", "\xED\x9A\x8C_\xEC\x9D\x98__"},
        {"\xE8\xBF\x99. ", "\xE8\xBF\x99__"},
        {"CON." + emoji, "_CON." + emoji},
        {"\xE2\x88\x95..\xE2\x88\x95" "etc", "\xE2\x88\x95..\xE2\x88\x95" "etc"},
        {Repeat(emoji, 100), Repeat(emoji, 63)},
        {Repeat("\xED\x9A\x8C", 100) + ".hwp", Repeat("\xED\x9A\x8C", 83) + ".hwp"},
    };
    for (const Case& c : cases) {
        std::string in = Utf8ToAnsi(c.in);
        ASSERT_EQ(AnsiToUtf8(in), c.in) << "a run-local code for every character";
        CString result = MakeSafeFileName(in.c_str());
        EXPECT_EQ(AnsiToUtf8(result.Str()), c.out) << c.in;
        ExpectPlainName(in, result);
    }
}

TEST(SafeName, InsideDestinationTable)
{
    std::string so = "E:\\" + kSo;
    struct Case {
        std::string dest;
        std::string path;
        bool inside;
    } cases[] = {
        {"E:\\dest", "E:\\dest\\x", true},
        {"E:\\dest", "E:\\dest", true},
        {"E:\\dest\\", "E:\\dest", true},
        {"E:\\dest", "E:\\dest2\\x", false},
        {"E:\\dest", "e:/DEST/x", true},
        {"E:\\Dest", "E:\\dEST\\x", true},
        {"E:\\dest", "E:\\dest\\..\\x", false},
        {"E:\\dest", "E:\\dest\\a\\..\\b", true},
        {"E:\\dest", "E:\\dest\\.\\a\\\\b", true},
        {"E:\\dest", "E:\\other\\..\\dest\\a", true},
        {"E:\\dest", "E:\\..\\dest\\a", false},
        {"E:\\dest", "F:\\dest\\a", false},
        {"E:\\dest", "E:dest\\a", false},
        {"E:dest", "E:dest\\a", false},
        {"E:\\dest", "\\dest\\a", false},
        {"E:\\dest", "dest\\a", false},
        {"E:\\dest", "\\\\?\\E:\\dest\\a", false},
        {"E:\\dest", "\\\\.\\E:", false},
        {"\\\\?\\E:\\dest", "\\\\?\\E:\\dest\\a", false},
        {"\\\\srv\\share\\d", "\\\\SRV\\share\\d\\x", true},
        {"\\\\srv\\share\\d", "\\\\srv\\other\\d\\x", false},
        {"\\\\srv", "\\\\srv\\x", false},
        {"E:\\dest", "E:\\dest\\...\\x", false},
        {"E:\\dest", "E:\\dest\\.. \\x", false},
        {"E:\\dest", "E:\\dest\\a:b", false},
        {"E:\\dest", "E:\\dest\\\x83/..", false}, // lead byte hiding a separator
        {so, so + "\\x", true},
        {so, so + "x", false},
        {so, "E:\\" + std::string("\x83_"), false},
        {"E:\\", "E:\\anything\\x", true},
        {"E:\\dest", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathInsideFolder(c.dest.c_str(), c.path.c_str()), c.inside) << c.dest << " | " << c.path;
    EXPECT_FALSE(IsPathInsideFolder(nullptr, "E:\\x"));
    EXPECT_FALSE(IsPathInsideFolder("E:\\x", nullptr));
}

TEST(SafeName, JoinedPathsStayInside)
{
    struct Case {
        std::string dest;
        std::string relative;
        std::string out;
    } cases[] = {
        {"E:\\dest", "\\..\\..\\windows\\system32", "E:\\dest\\__\\__\\windows\\system32"},
        {"E:\\dest", "a/b\\c", "E:\\dest\\a\\b\\c"},
        {"E:\\dest\\", "\\\\x\\\\y\\", "E:\\dest\\x\\y"},
        {"E:\\dest", "C:\\boot.ini", "E:\\dest\\C_\\boot.ini"},
        {"E:\\dest", "CON\\nul.txt", "E:\\dest\\_CON\\_nul.txt"},
        {"E:\\dest", kSo + "\\" + kSo, "E:\\dest\\" + kSo + "\\" + kSo},
        {"E:\\dest", ".\\a.", "E:\\dest\\_\\a_"},
        {"E:\\dest", "", "E:\\dest"},
        {"E:dest", "x", ""},   // drive-relative destination
        {"dest", "x", ""},
    };
    for (const Case& c : cases) {
        CString joined = JoinSafeRelativePath(c.dest.c_str(), c.relative.c_str());
        EXPECT_EQ(joined.Str(), c.out) << c.relative;
        if (!c.out.empty()) {
            EXPECT_TRUE(IsPathInsideFolder(c.dest.c_str(), joined));
        }
    }
    EXPECT_EQ(JoinSafePath("E:\\dest", {"..", "CON", "a\\b", ""}).Str(), "E:\\dest\\__\\_CON\\a_b\\_");

    // Depth from a medium is bounded.
    EXPECT_EQ(JoinSafeRelativePath("E:\\dest", Repeat("a\\", 300).c_str()), "");
    EXPECT_NE(JoinSafeRelativePath("E:\\dest", Repeat("a\\", 200).c_str()), "");
}

// Many generated names and paths made of hostile pieces (dots, separators,
// device names, drive and server prefixes, lone lead bytes, double-byte
// characters with a '\' trail byte, half-width katakana, control bytes, long
// runs): every answer is folded into one value, fixed from a run of the
// plain first implementation, so that any change of result shows.
TEST(SafeName, GeneratedNamesAndPathsAnswerAsBefore)
{
    const char* const pieces[] = {
        "..", ".", "\\", "/", "a", "Name", "CON", "nul", "com1", "x:", ":", " ", "*", "?", "<", "|", "\"",
        "\x83\x5C", "\x83", "\x81\x40", "\x88\x9F", "\xB1", "\xDF", "\x80", "\xA0", "\xFD", "\x01", "\x7F", "\t",
        ".txt", ".tar.gz", "E:", "e:\\", "\\\\srv\\share", "\\\\?\\", "\\\\.\\", "dest", "DEST", "~", "$",
    };
    const char* const destinations[] = {
        "E:\\dest", "E:\\dest\\", "e:/Dest", "E:\\", "E:\\a\\..\\dest", "\\\\srv\\share\\dest", "E:dest",
        "E:\\\x83\x5C", "E:\\dest\\.",
    };
    std::mt19937 random(20240611u);
    auto pick = [&](size_t n) { return (size_t)(random() % n); };
    uint64_t digest = 1469598103934665603ull;
    auto fold = [&](const std::string& text) {
        for (unsigned char c : text) {
            digest ^= c;
            digest *= 1099511628211ull;
        }
        digest ^= 0xFF;
        digest *= 1099511628211ull;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        size_t count = 1 + pick(8);
        for (size_t k = 0; k < count; ++k)
            name += pieces[pick(std::size(pieces))];
        if (pick(10) == 0)
            name += std::string(200 + pick(100), "a\xB1"[pick(2)]);
        if (pick(10) == 0)
            name = Repeat("\x83\x5C", (int)(60 + pick(40))) + name;
        fold(MakeSafeFileName(name.c_str()).Str());
        fold(MakeSafeHostName(name.c_str()));
        fold(IsSafeFileName(name.c_str()) ? "s" : "u");
        const char* dest = destinations[pick(std::size(destinations))];
        std::string path = (pick(3) ? std::string(destinations[pick(std::size(destinations))]) + "\\" : std::string()) + name;
        fold(IsPathInsideFolder(dest, path.c_str()) ? "i" : "o");
        fold(JoinSafeRelativePath(dest, name.c_str()).Str());
    }
    EXPECT_EQ(digest, 14024387190343126401ull);
}
