/*
 * Checks the multibyte string functions on code page 932 text, where the second byte of a
 * character can have the value of a backslash, a letter or a lead byte. Fixed examples cover
 * stepping, searching, comparing, case change and bounded copying. Two tests check against an
 * independent answer instead: a forward walk over generated strings, and iconv's own table of
 * valid byte pairs. The tests share only the constant kSoBackslash and can run in any order.
 */
#include "platform/win32/Mbcs.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {
// "ソ\" in code page 932: ソ is 0x83 0x5C, its second byte the backslash's value.
const char kSoBackslash[] = "\x83\x5C\\";
}

TEST(Mbcs, TrailByte5CStaysPartOfItsCharacter)
{
    const char* s = kSoBackslash;
    EXPECT_EQ(CharNextA(s), s + 2);
    EXPECT_EQ(CharNext(s + 2), s + 3);
    EXPECT_EQ(CharNext(s + 3), s + 3); // the terminator
    EXPECT_EQ(CharPrevA(s, s + 3), s + 2);
    EXPECT_EQ(CharPrev(s, s + 2), s);
    // At the start of the string CharPrev stays where it is, while _mbsdec below answers null.
    EXPECT_EQ(CharPrev(s, s), s);
    EXPECT_EQ(_mbsrchr(s, '\\'), s + 2);
    EXPECT_EQ(_mbschr(s, '\\'), s + 2);
    // A double-byte character is searched for as lead * 256 + trail, so 0x83 0x5C is 0x835C.
    EXPECT_EQ(_mbschr(s, 0x835C), s);
    EXPECT_EQ(_mbschr(s, 0), s + 3);
    EXPECT_EQ(_mbsstr(s, "\\"), s + 2);
    EXPECT_EQ(_mbsinc(s), s + 2);
    EXPECT_EQ(_mbsdec(s, s + 3), s + 2);
    EXPECT_EQ(_mbsdec(s, s + 2), s);
    EXPECT_EQ(_mbsdec(s, s), nullptr);
    EXPECT_EQ(_mbslen(s), 2u);
    EXPECT_EQ(_mbschr("\x83\x7C", '|'), nullptr); // ポ's second byte is '|'
    const char* t = "a\\\x95\x5C"; // "a\表"
    EXPECT_EQ(_mbsrchr(t, '\\'), t + 1);
    EXPECT_EQ(_mbsstr(s, "\\\\"), nullptr); // a match that starts at a second byte is none
}

// CharPrev / _mbsdec against a forward walk over random 932 text built from
// characters whose bytes are all lead-byte values, backslashes and ASCII.
TEST(Mbcs, PreviousAgreesWithForwardWalk)
{
    const char* pieces[] = {"\x88\x9F", "\x83\x5C", "\\", "a", "\x95\x5C", "\x8C\x9F", "\xB1", "|", "\x83\x7C"};
    // The fixed seed gives the same strings in every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::string s;
        std::vector<size_t> starts;
        int count = (int)(rng() % 12);
        for (int k = 0; k < count; ++k) {
            starts.push_back(s.size());
            s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        }
        // The end offset counts as a start too, so each neighbouring pair in starts is one step,
        // the last one ending at the terminator. With count 0 there is no pair and only the length
        // is checked.
        starts.push_back(s.size());
        const char* p = s.c_str();
        for (size_t k = 1; k < starts.size(); ++k) {
            ASSERT_EQ(CharPrevA(p, p + starts[k]), p + starts[k - 1]) << s;
            ASSERT_EQ(_mbsdec(p, p + starts[k]), p + starts[k - 1]) << s;
            ASSERT_EQ(CharNextA(p + starts[k - 1]), p + starts[k]) << s;
        }
        EXPECT_EQ(_mbslen(p), (size_t)count);
    }
}

TEST(Mbcs, LeadAndTrailBytesMatchIconv)
{
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-31J");
    ASSERT_NE(cd, (iconv_t)-1);
    bool lead[256] = {}, trail[256] = {};
    // Tries all 65536 byte pairs; a byte is a lead or trail byte if at least one pair with it in
    // that place converts to one character.
    for (int l = 0; l < 256; ++l) {
        for (int t = 0; t < 256; ++t) {
            char in[2] = {(char)l, (char)t};
            char out[8];
            char* i = in;
            size_t il = 2;
            char* o = out;
            size_t ol = sizeof out;
            // Puts the converter back in its initial state, so that a pair that failed cannot
            // affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Both bytes must be used up and exactly one UTF-16 unit written. "ab" also converts,
            // but to two units, leaving 4 of the 8 output bytes instead of 6, and is not counted.
            if (iconv(cd, &i, &il, &o, &ol) != (size_t)-1 && il == 0 && ol == sizeof out - 2) {
                lead[l] = true;
                trail[t] = true;
            }
        }
    }
    iconv_close(cd);
    for (int b = 0; b < 256; ++b) {
        // Windows also counts the lead bytes of 932's empty rows.
        bool emptyRow = b == 0x85 || b == 0x86 || b == 0xEB || b == 0xEC || b == 0xEF;
        EXPECT_EQ(_ismbblead(b) != 0, lead[b] || emptyRow) << b;
        EXPECT_EQ(IsDBCSLeadByte((BYTE)b) != 0, lead[b] || emptyRow) << b;
        // Trail bytes need no allowance for empty rows, since the filled rows already show every
        // valid second byte.
        EXPECT_EQ(_ismbbtrail(b) != 0, trail[b]) << b;
    }
    // A whole character value is not a lead byte, although its high byte 0x81 is one.
    EXPECT_FALSE(_ismbblead(0x8140));
}

TEST(Mbcs, OtherCodePagesStepByTheirLeadBytes)
{
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // \xA1 escape.
    const char* kr = "\xB0\xA1" "a"; // 가a in 949
    EXPECT_EQ(CharNextExA(949, kr, 0), kr + 2);
    EXPECT_EQ(CharNextExA(1252, kr, 0), kr + 1);
    // Code page 0 is CP_ACP, which stands for 932 here.
    EXPECT_EQ(CharNextExA(0, kSoBackslash, 0), kSoBackslash + 2);
    EXPECT_EQ(CharPrevExA(949, kr, kr + 2, 0), kr);
    EXPECT_EQ(CharPrevExA(1252, kr, kr + 2, 0), kr + 1);
    const char* lone = "\x81";
    EXPECT_EQ(CharNextA(lone), lone + 1); // a lead byte before the terminator stands alone
    EXPECT_EQ(_mbsinc(lone), lone + 1);
}

TEST(Mbcs, CaseInsensitiveComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // The pair "_" and "a" fixes the direction of folding: '_' is 0x5F, below 'a' (0x61) but above
    // 'A' (0x41), so -1 comes out only when letters are folded to lower case.
    const Case cases[] = {
        {"ABC", "abc", 0},
        {"\x82\x60\x82\x61", "\x82\x81\x82\x82", 0},   // ＡＢ / ａｂ
        {"\x83\x41", "\x83\x61", -1},                  // ア / ヂ: second bytes 'A' and 'a' are not letters
        {"\x83\x5C\\x", "\x83\x5C\\X", 0},
        {"a", "B", -1},
        {"b", "A", 1},
        {"_", "a", -1},
        {"abc", "abcd", -1},
        {"", "", 0},
        {"\xB1", "\x81\x40", 1},                       // by bytes: 0xB1 after 0x81
    };
    for (const Case& c : cases) {
        auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
        // lstrcmpi has to return exactly -1, 0 or 1; for _mbsicmp only the sign is compared.
        EXPECT_EQ(lstrcmpiA(c.a, c.b), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(lstrcmpi(c.b, c.a), -c.sign) << c.a << " " << c.b;
        EXPECT_EQ(sign(_mbsicmp(c.a, c.b)), c.sign) << c.a << " " << c.b;
    }
    // A null string equals another null and sorts before any other string.
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
    EXPECT_EQ(lstrcmpiA(nullptr, "a"), -1);
    EXPECT_EQ(lstrcmpiA("a", nullptr), 1);
    // The count is in bytes: 5 covers "ABC" and one double-byte character, 6 also takes in the
    // differing x and y.
    EXPECT_EQ(_mbsnbicmp("ABC\x88\x9Fx", "abc\x88\x9Fy", 5), 0);
    EXPECT_NE(_mbsnbicmp("ABC\x88\x9Fx", "abc\x88\x9Fy", 6), 0);
    EXPECT_EQ(_mbsnbicmp("\x88\x9F", "\x88\x40", 1), 0); // only the lead byte is inside the count
}

TEST(Mbcs, CaseSensitiveComparisonGoesByCharacter)
{
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    // Characters compare by value here, so 0xB1 comes before 0x8140, the reverse of the
    // case-insensitive result above.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "abc", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"ABC", "abc", -1},       // case counts
        {"\xB1", "\x81\x40", -1}, // half-width ｱ (0xB1) before the double-byte 0x8140
        {"\x88\x9F", "\x88\x9F", 0},
        {"\x88\x9F", "\x88\xA0", -1},
        {"\x88", "\x88\x9F", -1}, // a lead byte before the terminator stands alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(_mbscmp(c.a, c.b)), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(sign(_mbscmp(c.b, c.a)), -c.sign) << c.a << " " << c.b;
    }
    EXPECT_EQ(_mbscmp((const char*)nullptr, nullptr), 0);
    EXPECT_LT(_mbscmp((const char*)nullptr, "a"), 0);
}

TEST(Mbcs, CaseChangeLeavesSecondBytesAlone)
{
    // The 0x61 in 0x8361 must stay although it equals 'a', while the full-width letter 0x8281 does
    // change, to 0x8260.
    char s[] = "ab\x83\x61\x83\x5C\\z\x82\x81";     // "abヂソ\zａ"
    EXPECT_EQ(std::string(_mbsupr(s)), "AB\x83\x61\x83\x5C\\Z\x82\x60");
    char t[] = "AB\x83\x41\x82\x60Q";               // "ABアＡQ"
    EXPECT_EQ(std::string(_mbslwr(t)), "ab\x83\x41\x82\x81q");
}

TEST(Mbcs, CopiesNeverCutACharacter)
{
    const char* src = "ab\x88\x9F";
    char buf[8];
    // The 'x' filling shows how far each copy wrote.
    memset(buf, 'x', sizeof buf);
    // Three bytes would split the double-byte character, so it is left out and its place is filled
    // with a zero.
    _mbsnbcpy(buf, src, 3);
    EXPECT_EQ(std::string(buf, 4), std::string("ab\0x", 4));
    memset(buf, 'x', sizeof buf);
    // The text takes 4 of the 6 bytes; the rest is padded with zeros.
    _mbsnbcpy(buf, src, 6);
    EXPECT_EQ(std::string(buf, 7), std::string("ab\x88\x9F\0\0x", 7));
    memset(buf, 'x', sizeof buf);
    _mbsnbcpy(buf, src, 4); // exactly full: no terminator
    EXPECT_EQ(std::string(buf, 5), std::string("ab\x88\x9Fx", 5));

    memset(buf, 'x', sizeof buf);
    // The size includes the terminator: 4 leaves room for 3 bytes, so the two-byte character does
    // not fit after "ab". With 5 it does.
    EXPECT_EQ(lstrcpynA(buf, src, 4), buf);
    EXPECT_STREQ(buf, "ab");
    lstrcpyn(buf, src, 5);
    EXPECT_STREQ(buf, src);
    lstrcpynA(buf, kSoBackslash, 3);
    EXPECT_STREQ(buf, "\x83\x5C");
    EXPECT_EQ(lstrcpynA(nullptr, src, 4), nullptr);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlen(kSoBackslash), 3);
}
