/*
 * Checks the exact bytes and texts the helpers produce, mostly through tables of input and
 * expected output picked at the limits where a result changes form. Stream writers are run through
 * Written, which captures their bytes from a temporary file; the readers are checked by a round
 * trip in a file of their own.
 */
#include "database/DbValueHelpers.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bytes a writer puts into a stream.
template <typename F>
std::vector<BYTE> Written(F write)
{
    // tmpfile opens in binary update mode, so no byte is translated and ftell equals the number of
    // bytes written. The rewind is also what permits reading after writing on one stream.
    FILE* f = std::tmpfile();
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a vector can't do.
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(write(f));
    long n = std::ftell(f);
    std::rewind(f);
    std::vector<BYTE> bytes((size_t)n);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

TEST(DbValueHelpersTest, LengthPrefixes)
{
    // Each pair sits on both sides of a limit: 251 is its own single byte, while 252 needs 0xFE
    // and two bytes, and 65535 to 65536 moves from two bytes to three.
    struct Case {
        DWORD length;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, {0x00}},
        {251, {0xFB}},
        {252, {0xFE, 0x00, 0xFC}},
        {65535, {0xFE, 0xFF, 0xFF}},
        {65536, {0xFD, 0x01, 0x00, 0x00}},
        {16777215, {0xFD, 0xFF, 0xFF, 0xFF}},
        {16777216, {0xFC, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written([&](FILE* f) { return WriteLengthPrefix(f, c.length); }), c.bytes) << c.length;
        EXPECT_EQ(GetLengthPrefixSize(c.length), (int)c.bytes.size()) << c.length;
    }
    EXPECT_EQ(Written([](FILE* f) { return WriteNullMarker(f); }), std::vector<BYTE>{0xFF});
    EXPECT_EQ(Written([](FILE* f) { return WriteNullWord(f); }), (std::vector<BYTE>{'N', 'U', 'L', 'L'}));
}

TEST(DbValueHelpersTest, BigEndianNumbersRoundTrip)
{
    // WriteBE24 gets a value with its top byte set to show that 0xAA is dropped and BB CC DD
    // remain.
    std::vector<BYTE> bytes = Written([](FILE* f) {
        return WriteBE16(f, 0x1234) && WriteBE24(f, 0xAABBCCDD) && WriteBE32(f, 0x89ABCDEF) &&
               WriteBE64(f, 0x0102030405060708ull);
    });
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x12, 0x34, 0xBB, 0xCC, 0xDD, 0x89, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8}));
    FILE* f = std::tmpfile();
    // The values have their top bit set, so the signed readers must give -2 and -1. The file holds
    // 2 + 4 + 8 = 14 bytes, all used up by the three reads, which is why a fourth read fails.
    ASSERT_TRUE(WriteBE16(f, 0xFFFE) && WriteBE32(f, 0xFFFFFFFF) && WriteBE64(f, 0x8000000000000001ull));
    std::rewind(f);
    short s = 0;
    int i = 0;
    ULONGLONG q = 0;
    EXPECT_TRUE(ReadBE16(f, &s));
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(ReadBE32(f, &i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(ReadBE64(f, &q));
    EXPECT_EQ(q, 0x8000000000000001ull);
    // A short read is false.
    EXPECT_FALSE(ReadBE16(f, &s));
    std::fclose(f);
}

TEST(DbValueHelpersTest, TextConversions)
{
    // Japanese UTF-8 becomes code page 932; a text longer than the buffer
    // gives its whole length and the first outSize - 1 bytes.
    std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC" "abc"; // 日本abc
    std::string ansi = WideToAnsiString(u"日本abc");
    char out[32];
    EXPECT_EQ(Utf8ToAnsi(utf8.c_str(), (int)utf8.size(), out, sizeof out), (int)ansi.size());
    EXPECT_EQ(std::string(out), ansi);
    char small[4];
    EXPECT_EQ(Utf8ToAnsi(utf8.c_str(), (int)utf8.size(), small, sizeof small), (int)ansi.size());
    EXPECT_EQ(std::string(small), ansi.substr(0, 3));
    // out still holds the earlier text here, so the empty string proves that a count of 0 clears
    // it.
    EXPECT_EQ(Utf8ToAnsi(utf8.c_str(), 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // Big-endian UTF-16; an odd last byte is ignored.
    const BYTE be[] = {0x65, 0xE5, 0x00, 0x41, 0x00};
    char text[16];
    // Five bytes make two units, 0x65E5 and 0x0041. Building the string from n also checks that
    // the result doesn't count a terminator.
    int n = Utf16BeToAnsi(text, be, sizeof be);
    EXPECT_EQ(std::string(text, (size_t)n), WideToAnsiString(u"日A"));
}

TEST(DbValueHelpersTest, TrimHexAndNumbers)
{
    // "A B " with a maximum of 2 looks only at "A ", so one blank goes and the text ends there;
    // "AB" with 0 is emptied.
    struct Trim {
        const char* in;
        int max;
        const char* out;
    } trims[] = {{"AB  ", 10, "AB"}, {"   ", 3, ""}, {"A B ", 2, "A"}, {"", 5, ""}, {"AB", 0, ""}};
    for (const Trim& t : trims) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", t.in);
        TrimTrailingBlanks(buffer, t.max);
        EXPECT_STREQ(buffer, t.out) << "[" << t.in << "] " << t.max;
    }
    char hex[16];
    // A null pointer is fine for length 0, as no data byte is read.
    FormatHexLiteral(nullptr, hex, 0);
    EXPECT_STREQ(hex, "0x");
    const BYTE bytes[] = {0x0A, 0xFF, 0x00};
    FormatHexLiteral(bytes, hex, 3);
    EXPECT_STREQ(hex, "0x0AFF00");
    // 1234567890 just fits ten digits and stays decimal; 12345678901 has eleven, so it turns to
    // exponent form, rounded and without its trailing zero.
    struct Number {
        double value;
        const char* text;
    } numbers[] = {{3.0, "3"},        {0.5, "0.5"},      {1e-20, "1e-20"},         {12345678901.0, "1.23456789e+10"},
                   {-2.25, "-2.25"},  {1234567890.0, "1234567890"}, {0.0, "0"}, {1.0 / 3, "0.3333333333"}};
    for (const Number& n : numbers) {
        char text[32];
        FormatDouble(n.value, text);
        EXPECT_STREQ(text, n.text) << n.value;
    }
    const BYTE zeros[4] = {};
    EXPECT_TRUE(IsAllZero(zeros, 4));
    EXPECT_FALSE(IsAllZero(bytes, 3));
}

} // namespace
