// Characters that code page 932 cannot hold travel as run-local codes of
// its user-defined area and come back whole at the boundary.
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/UserDefinedCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Narrow(const std::u16string& w, BOOL* used = nullptr, DWORD flags = 0)
{
    int n = WideCharToMultiByte(932, flags, w.data(), (int)w.size(), nullptr, 0, nullptr, used);
    std::string out((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) {
        EXPECT_EQ(WideCharToMultiByte(932, flags, w.data(), (int)w.size(), out.data(), n, nullptr, used), n);
    }
    return out;
}

bool IsUserDefinedCode(const std::string& s, size_t at)
{
    return at + 1 < s.size() && UserDefinedCodeIndex((BYTE)s[at], (BYTE)s[at + 1]) >= 0;
}

// The characters of a 932 text as the double-byte walkers see them.
size_t CharacterCount(const std::string& s)
{
    size_t n = 0;
    for (const char* p = s.c_str(); *p; p = CharNextA(p))
        ++n;
    return n;
}

} // namespace

TEST(UserDefinedCodes, NamesOutsideCp932TravelWhole)
{
    ResetUserDefinedCodesForTest();
    struct Case {
        std::u16string wide;
        const char* utf8;
        size_t foreign; // characters that need a run-local code
    };
    const Case cases[] = {
        {u"Café menü.docx", "Caf\xC3\xA9 men\xC3\xBC.docx", 2},
        {u"회의록.hwp", "\xED\x9A\x8C\xEC\x9D\x98\xEB\xA1\x9D.hwp", 3},
        {u"这是.txt", "\xE8\xBF\x99\xE6\x98\xAF.txt", 1},  // 这 is outside 932, 是 inside
        {u"\U0001F389.png", "\xF0\x9F\x8E\x89.png", 1},      // a surrogate pair is one character
        {u"ÄÖÜ 日本 회의 \U0001F389 这.txt", "\xC3\x84\xC3\x96\xC3\x9C \xE6\x97\xA5\xE6\x9C\xAC "
                                          "\xED\x9A\x8C\xEC\x9D\x98 \xF0\x9F\x8E\x89 \xE8\xBF\x99.txt", 7},
        {u"e\u0301.txt", "e\xCC\x81.txt", 1},                // a combining mark stays a character of its own
        {u"\uE000\uE757.txt", "\xEE\x80\x80\xEE\x9D\x97.txt", 2}, // private use too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        BOOL used = TRUE;
        std::string narrow = Narrow(c.wide, &used);
        EXPECT_FALSE(used);
        size_t codes = 0;
        for (size_t i = 0; i < narrow.size(); i += IsDBCSLeadByte((BYTE)narrow[i]) ? 2 : 1)
            codes += IsUserDefinedCode(narrow, i);
        EXPECT_EQ(codes, c.foreign);
        // Ordinary double-byte text above the layer: every code is one character.
        size_t characters = 0;
        for (char16_t u : c.wide)
            characters += u < 0xDC00 || u > 0xDFFF;
        EXPECT_EQ(CharacterCount(narrow), characters);
        EXPECT_EQ(AnsiToWide(narrow), c.wide);
        EXPECT_EQ(AnsiToUtf8(narrow), c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.utf8), narrow);
        WCHAR wide[64];
        EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, narrow.data(), (int)narrow.size(), wide, 64),
                  (int)c.wide.size());
    }
}

TEST(UserDefinedCodes, OneCodePerCharacterForTheRun)
{
    ResetUserDefinedCodesForTest();
    std::string first = Narrow(u"é");
    std::string again = Narrow(u"aé é");
    EXPECT_EQ(again, "a" + first + " " + first);
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA9"), first);
    EXPECT_NE(Narrow(u"è"), first);
    EXPECT_EQ(UserDefinedCodesInUse(), 2);
    // The emoji and the lone surrogates it is made of are different things.
    std::string emoji = Narrow(u"\U0001F600");
    EXPECT_EQ(emoji.size(), 2u);
    BOOL used = FALSE;
    EXPECT_EQ(Narrow(u"\xD83D", &used), "?");
    EXPECT_TRUE(used);
    EXPECT_EQ(Narrow(u"\xDE00" "x", &used), "?x");
    EXPECT_EQ(UserDefinedCodesInUse(), 3);
    // U+00A5 is a character 932 lacks (no best fit to 0x5C), with or without the flag.
    std::string yen = Narrow(u"\u00A5", &used, WC_NO_BEST_FIT_CHARS);
    EXPECT_FALSE(used);
    EXPECT_EQ(yen.size(), 2u);
    EXPECT_EQ(Narrow(u"\u00A5"), yen);
    EXPECT_EQ(AnsiToWide(yen), u"\u00A5");
}

// A private-use character takes its own code while it is free; once another
// character holds that code, the code reads as that character.
TEST(UserDefinedCodes, PrivateUseCharactersShareTheTable)
{
    ResetUserDefinedCodesForTest();
    EXPECT_EQ(AnsiToWide("\xF0\x41"), u"\uE001");   // not assigned: the code page's own answer
    EXPECT_EQ(Narrow(u"\uE001"), "\xF0\x41");
    std::string e = Narrow(u"é");
    EXPECT_EQ(e, "\xF0\x40");                         // the next free code
    EXPECT_EQ(Narrow(u"ü"), "\xF0\x42");              // past the taken one
    EXPECT_EQ(AnsiToWide("\xF0\x40"), u"é");
    std::string pua = Narrow(u"\uE000");              // its own code is taken
    EXPECT_EQ(pua, "\xF0\x43");
    EXPECT_EQ(AnsiToWide(pua), u"\uE000");
    EXPECT_EQ(AnsiToWide("\xF9\xFC"), u"\uE757");
}

TEST(UserDefinedCodes, AFullTableGivesTheOldAnswer)
{
    ResetUserDefinedCodesForTest();
    std::set<std::string> codes;
    std::vector<std::string> narrow(2000);
    for (int k = 0; k < 2000; ++k) {
        std::u16string w(1, (char16_t)(0xAC00 + k)); // Hangul syllables
        BOOL used = FALSE;
        narrow[(size_t)k] = Narrow(w, &used);
        if (k < kUserDefinedCodeCount) {
            ASSERT_FALSE(used) << k;
            ASSERT_EQ(narrow[(size_t)k].size(), 2u);
            EXPECT_TRUE(codes.insert(narrow[(size_t)k]).second) << k;
        } else {
            EXPECT_TRUE(used) << k;
            EXPECT_EQ(narrow[(size_t)k], "?");
        }
    }
    EXPECT_EQ(UserDefinedCodesInUse(), kUserDefinedCodeCount);
    for (int k = 0; k < kUserDefinedCodeCount; ++k)
        ASSERT_EQ(AnsiToWide(narrow[(size_t)k]), std::u16string(1, (char16_t)(0xAC00 + k)));
    EXPECT_EQ(Narrow(u"\U0001F389.png"), "?.png");
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), "caf?");
    // Characters met before the table filled keep their codes.
    EXPECT_EQ(Narrow(u"\uAC00"), narrow[0]);
}

// Several threads meet overlapping characters at once: each character ends
// with one code and no code with two characters.
TEST(UserDefinedCodes, ThreadsAgreeOnCodes)
{
    ResetUserDefinedCodesForTest();
    const int kThreads = 6;
    const int kChars = 600;
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(kChars));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int k = 0; k < kChars; ++k) {
                int c = (k * 7 + t * 13) % kChars; // a different order in every thread
                std::u16string w = u"x";
                w += (char16_t)(0xAC00 + c);
                seen[(size_t)t][(size_t)c] = Narrow(w).substr(1);
                std::u16string back = AnsiToWide("x" + seen[(size_t)t][(size_t)c]);
                if (back != w)
                    seen[(size_t)t][(size_t)c] = "mismatch";
            }
        });
    for (std::thread& th : threads)
        th.join();
    std::set<std::string> distinct;
    for (int c = 0; c < kChars; ++c) {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[(size_t)t][(size_t)c], seen[0][(size_t)c]) << c;
        EXPECT_EQ(seen[0][(size_t)c].size(), 2u);
        distinct.insert(seen[0][(size_t)c]);
    }
    EXPECT_EQ(distinct.size(), (size_t)kChars);
    EXPECT_EQ(UserDefinedCodesInUse(), kChars);
}

TEST(UserDefinedCodes, SizesCountTheWideUnitsOfACode)
{
    ResetUserDefinedCodesForTest();
    std::string narrow = Narrow(u"a\U0001F389");
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(MultiByteToWideChar(932, 0, narrow.data(), 3, nullptr, 0), 3);
    WCHAR wide[3];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, narrow.data(), 3, wide, 2), 0); // the pair does not fit
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(932, 0, narrow.data(), -1, nullptr, 0), 4);
    char small[2];
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\U0001F389", 3, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}
