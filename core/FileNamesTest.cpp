#include "core/FileNames.h"

#include "platform/win32/StringTable.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// "ソ" in code page 932: its trail byte is '\'.
const char kSo[] = "\x83\x5C";
}

TEST(FileNames, NameAndPathTests)
{
    struct Case {
        const char* text;
        bool name;
        bool strict;
        bool path;
    } cases[] = {
        {"a;b.txt", true, false, false},
        {"a:b", false, false, false},
        {"C:\\dir\\file.txt", false, false, false},
        {"file.txt", true, true, true},
        {"", false, false, false},
        {"a\tb", false, false, false},
        {"\x83\x5C.txt", true, true, true}, // trail byte '\' is not a separator
        {"\x83\x7C", true, true, true},     // trail byte '|'
        {"a\x83", true, true, true},        // lone lead byte at the end
        {"a*", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFileName(c.text), c.name) << c.text;
        EXPECT_EQ(IsValidFileNameStrict(c.text), c.strict) << c.text;
    }
    EXPECT_TRUE(IsValidPathText("C:\\dir\\file.txt"));
    EXPECT_FALSE(IsValidPathText("C:\\dir\\*.txt"));
    EXPECT_FALSE(IsValidPathText("C:\\a;b"));
    EXPECT_TRUE(IsValidPathText(std::string(1024, 'a').c_str()));
    EXPECT_FALSE(IsValidPathText(std::string(1025, 'a').c_str()));
    EXPECT_TRUE(IsValidFileNameChar(0));
    EXPECT_FALSE(IsValidFileNameChar(31));
    EXPECT_TRUE(IsValidFileNameChar(0x7F));
}

TEST(FileNames, SanitizeKeepsDoubleByteCharacters)
{
    struct Case {
        const char* in;
        const char* out;
        const char* strictOut;
    } cases[] = {
        {"a<b>c", "a_b_c", "a_b_c"},
        {"\x83\x5C\\x;y", "\x83\x5C_x;y", "\x83\x5C_x_y"},
        {"a\x01:b", "a__b", "a__b"},
        {"\x83\x7C|", "\x83\x7C_", "\x83\x7C_"},
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.in);
        SanitizeFileName(text);
        EXPECT_STREQ(text, c.out);
        EXPECT_EQ(SanitizeFileNameString(c.in), c.out);
        std::strcpy(text, c.in);
        SanitizeFileNameStrict(text);
        EXPECT_STREQ(text, c.strictOut);
        EXPECT_EQ(SanitizeFileNameStrictString(c.in), c.strictOut);
    }
    // The copy stops at 1,023 bytes without splitting a character.
    std::string longName = "a" + std::string(kSo) + std::string(1100, 'b');
    std::string dbcsRun;
    for (int i = 0; i < 600; ++i)
        dbcsRun += kSo;
    EXPECT_EQ(SanitizeFileNameString(longName.c_str()).GetLength(), 1023);
    EXPECT_EQ(SanitizeFileNameString(dbcsRun.c_str()).GetLength(), 1022);
}

TEST(FileNames, CheckFileNameWarnsWith51304)
{
    static const StringTableEntry table[] = {{51304, "bad name"}};
    RegisterStringTable(table, 1);
    ScriptedPrompt prompt;
    prompt.Answer(IDOK);
    EXPECT_TRUE(CheckFileNameOrWarn("ok.txt"));
    EXPECT_FALSE(CheckFileNameOrWarn("a:b"));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51304u);
    EXPECT_EQ(prompt.Shown()[0].text, "bad name");
    UnregisterStringTable(table);
}

TEST(FileNames, JoinsAndBackslashes)
{
    char out[32];
    JoinPath("C:\\", "x", out, sizeof out);
    EXPECT_STREQ(out, "C:\\x");
    JoinPath("C:\\dir", "x", out, sizeof out);
    EXPECT_STREQ(out, "C:\\dir\\x");
    // A folder ending in "ソ" does not end in a backslash.
    std::string folder = std::string("C:\\") + kSo;
    JoinPath(folder.c_str(), "x", out, sizeof out);
    EXPECT_EQ(std::string(out), folder + "\\x");
    JoinPath("C:\\dir", "x", out, 5);
    EXPECT_STREQ(out, "C:\\d");
    EXPECT_EQ(JoinPathString("C:\\dir", nullptr), "C:\\dir");
    EXPECT_EQ(JoinPathString("C:\\dir\\", "y"), "C:\\dir\\y");
    EXPECT_TRUE(EndsWithBackslash("a\\"));
    EXPECT_FALSE(EndsWithBackslash(kSo));
    EXPECT_FALSE(EndsWithBackslash(""));
    EXPECT_TRUE(EndsWithBackslashString(CString(kSo) + "\\"));
}

TEST(FileNames, TruncateAtCharacterBoundaries)
{
    struct Case {
        std::string in;
        int length;
        std::string out;
    } cases[] = {
        {std::string(kSo) + kSo, 3, std::string(kSo) + kSo}, // straddling character kept
        {std::string(kSo) + kSo, 2, kSo},
        {"abcdef", 3, "abc"},
        {"ab", 5, "ab"},
        {"a" + std::string(kSo), 2, "a" + std::string(kSo)},
    };
    for (const Case& c : cases) {
        std::string buf = c.in;
        TruncateText(buf.data(), c.length);
        EXPECT_EQ(std::string(buf.c_str()), c.out);
        CString s(c.in);
        TruncateTextString(s, c.length);
        EXPECT_EQ(s.Str(), c.out);
    }
}

TEST(FileNames, FileNamePart)
{
    char buf[8];
    EXPECT_EQ(GetFileNamePart("C:\\dir\\file.txt", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "file.tx");
    EXPECT_EQ(GetFileNamePart("C:\\dir\\file.txt", nullptr, 0), 9);
    EXPECT_EQ(GetFileNamePart("a/b:c", nullptr, 0), 2);
    std::string withSo = std::string("dir\\") + kSo + "x";
    GetFileNamePart(withSo.c_str(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(kSo) + "x");
}

TEST(FileNames, ShortenPathForDisplay)
{
    struct Case {
        const char* in;
        int maximum;
        bool keepName;
        const char* out;
    } cases[] = {
        {"C:\\one\\two\\three\\file.txt", 20, true, "C:\\...\\file.txt"},
        {"C:\\one\\two\\three\\file.txt", 22, true, "C:\\...\\three\\file.txt"},
        {"C:\\one\\two\\three\\file.txt", 25, true, "C:\\one\\two\\three\\file.txt"},
        {"C:\\one\\two\\three\\file.txt", 7, true, "file.txt"},
        {"C:\\one\\two\\three\\file.txt", 7, false, ""},
        {"C:\\one\\two\\three\\file.txt", 14, true, "file.txt"}, // head + 5 + name > M
        {"\\\\server\\share\\dir\\file.txt", 24, true, "\\\\server\\...\\file.txt"},
        {".\\one\\two\\file.txt", 16, true, ".\\...\\file.txt"},
        {"dir\\one\\two\\file.txt", 18, true, "dir\\...\\file.txt"},
        {"C:file-without-root.txt", 22, true, "C:file-without-root.txt"}, // no backslash after the head
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        ShortenPathForDisplay(buf, c.maximum, c.keepName);
        EXPECT_STREQ(buf, c.out) << c.in << " " << c.maximum;
        CString s(c.in);
        ShortenPathForDisplay(s, c.maximum, c.keepName);
        EXPECT_EQ(s, c.out);
    }
}

TEST(FileNames, Wildcards)
{
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    } cases[] = {
        {"readme.txt", "*.TXT", 0}, {"ab", "ab?", -1},   {"abc", "ab", 1},    {"abc", "abc*", 0},
        {"abc", "a*c", 0},          {"abc", "a*d", 1},   {"abc", "?B?", 0},   {"", "*", 0},
        {"abcd", "a*b*c*d", 0},     {"abc", "abc", 0},   {"abc", "*", 0},     {"aXbXc", "a*b*d", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
    EXPECT_EQ(CountPatternChars("a*b?*"), 3);
    EXPECT_TRUE(MatchWildcardChar('x', '?'));
    EXPECT_TRUE(MatchWildcardChar('x', 'X'));
    EXPECT_FALSE(MatchWildcardChar('x', 'y'));
}

TEST(FileNames, PatternMatchWithCaseFlag)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool exact;
        int result;
    } cases[] = {
        {"*.*", "README", true, 1},      // "*.*" takes names without a dot too
        {"*.*", "", false, 1},
        {"*.jpg", "PHOTO.JPG", false, 1},
        {"*.jpg", "PHOTO.JPG", true, 0},
        {"*.jpg", "photo.jpg", true, 1},
        {"a?c", "abc", true, 1},
        {"a?c", "ac", true, 0},
        {"a*b*c", "aXXbYYbZc", true, 1},  // backs up past the first 'b'
        {"a*b*c", "aXXbYY", true, 0},
        {"*", "", true, 1},
        {"abc", "abcd", true, 0},
        {"abc*", "abc", true, 1},
        {"", "", true, 1},
        {"", "a", true, 0},
        {"word.*", "word", true, 1},    // a word, "." and "*" take the word alone
        {"word.*", "word.html", true, 1},
        {"*.html", "http://x/INDEX.HTML", false, 1},
        {"*.htm", "http://x/index.html", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPatternText(c.pattern, c.name, c.exact), c.result) << c.pattern << " " << c.name << " " << c.exact;
    EXPECT_EQ(MatchPatternText(nullptr, "a", false), 0);
    EXPECT_EQ(MatchPatternText("*", nullptr, false), 0);
}

TEST(FileNames, SourcePrefixes)
{
    EXPECT_TRUE(IsPrefixedSourceName("$P1:x"));
    EXPECT_FALSE(IsPrefixedSourceName("$P"));
    EXPECT_FALSE(IsPrefixedSourceName("P1:x"));
    EXPECT_STREQ(StripSourcePrefix("$P1:x"), "1:x");
    EXPECT_STREQ(StripSourcePrefix("C:\\x"), "C:\\x");
    EXPECT_EQ(StripSourcePrefix("$P"), nullptr);
}
