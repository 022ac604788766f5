/*
 * Pins down the exact texts and values of the formatting and parsing functions, mostly as tables
 * of input and expected result. The cases sit at the edges: unit changes, the lowest and highest
 * integers, clamped widths, overlong digits and characters that are not digits. Some formatted
 * integers are parsed back to show that both directions agree. The last test swaps in a string
 * table and a scripted prompt, so the warning can be checked without a user.
 */
#include "core/TextFormat.h"

#include "platform/win32/StringTable.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextFormat, SizeTextCutsTheDecimal)
{
    struct Case {
        ULONGLONG size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0KB"},
        {1536, "1.5KB"},
        {1048575, "1023.9KB"},
        {1048576, "1.0MB"},
        {1073741823, "1023.9MB"},
        {1073741824, "1.0GB"},
        {1ull << 32, "4.0GB"},
        {0xFFFFFFFFFFFFFFFFull, "17179869183.9GB"}, // no overflow of size x 10
    };
    // Each size goes through both functions, which must give the same text.
    for (const Case& c : cases) {
        char text[100];
        FormatSizeText(c.size, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.size;
        EXPECT_EQ(FormatSizeString(c.size), c.text);
    }
    // Four bytes leave room for three characters and the terminator, so the unit is cut off.
    char small[4];
    FormatSizeText(1536, small, sizeof small);
    EXPECT_STREQ(small, "1.5");
}

TEST(TextFormat, NumbersWithCommas)
{
    struct Case {
        LONG value;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"}, {-2147483647 - 1, "-2,147,483,648"},
    };
    for (const Case& c : cases) {
        char text[32];
        FormatIntWithCommas(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // The round trip includes the lowest LONG, whose magnitude does not fit a positive LONG.
        EXPECT_EQ(ParseIntWithCommas(text), c.value);
    }
    char text[32];
    FormatUintWithCommas(4294967295u, text, sizeof text);
    EXPECT_STREQ(text, "4,294,967,295");

    struct DoubleCase {
        double value;
        const char* text;
    } doubles[] = {
        {1234.5, "1,234.5"}, {1234.0, "1,234"}, {0, "0"}, {-1234567.25, "-1,234,567.25"},
        {0.5, "0.5"},        {1e12, "1,000,000,000,000"},
    };
    for (const DoubleCase& c : doubles) {
        FormatDoubleWithCommas(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    // Values without an end to their integer digits stay bounded.
    FormatDoubleWithCommas(1.0 / 0.0, text, sizeof text);
    EXPECT_STREQ(text, "inf");
    char big[600];
    FormatDoubleWithCommas(1.5e300, big, sizeof big);
    // "%.10g" writes this value with an exponent, and the point in that form must not be appended
    // as a fraction.
    EXPECT_EQ(std::strchr(big, '.'), nullptr);
    // 1.5e300 has 301 integer digits, and (301 - 1) / 3 = 100 commas stand between them.
    EXPECT_EQ(std::strlen(big), 301u + 100u);

    // Commas are skipped wherever they stand, and the x ends the number before the 4.
    EXPECT_EQ(ParseIntWithCommas("1,2,3x4"), 123);
    EXPECT_EQ(ParseIntWithCommas("-"), 0);
    EXPECT_DOUBLE_EQ(ParseDoubleWithCommas("-1,234.75"), -1234.0);
}

TEST(TextFormat, NumberTextWidthsAndRadices)
{
    struct Case {
        ULONGLONG value;
        int width;
        char fill;
        int radix;
        const char* text;
    } cases[] = {
        {255, 4, '0', 16, "00FF"},
        {255, -1, '0', 16, "FF"},
        {0, -1, ' ', 10, "0"},
        {0x12345, 3, '0', 16, "345"}, // the lowest digits that fit
        {7, 40, '.', 10, "...................7"},
        {0xFFFFFFFFFFFFFFFFull, -1, ' ', 2, "11111111111111111111"},
        {35, -1, ' ', 36, "Z"},
        {35, 2, ' ', 1, ""},
    };
    // The width of 40 is clamped to 20, which leaves 19 fill characters before the 7. The radix 2
    // case has 64 digits, of which 20 remain, and radix 1 gives an empty text.
    for (const Case& c : cases) {
        CNumberText number(c.value, c.width, c.fill);
        EXPECT_STREQ(number.Format(c.radix), c.text) << c.value << " " << c.width;
    }
}

TEST(TextFormat, RunTimeConversions)
{
    EXPECT_EQ(Uint64ToText(255, 16), "ff");
    EXPECT_EQ(Uint64ToText(0xFFFFFFFFFFFFFFFFull, 10), "18446744073709551615");
    EXPECT_EQ(Int64ToText(-5, 10), "-5");
    // Outside radix 10 the value is taken as unsigned, so no minus sign appears.
    EXPECT_EQ(Int64ToText(-1, 16), "ffffffffffffffff");
    EXPECT_EQ(Int64ToText(-9223372036854775807ll - 1, 10), "-9223372036854775808");
    EXPECT_EQ(Uint64ToText(1, 0), "");
    CString hex("x=");
    const BYTE bytes[] = {0x00, 0xAB, 0x5C};
    // The bytes are added after the "x=" already in the string, each with two digits, so 0x00 is
    // not lost.
    AppendHexBytes(bytes, 3, hex);
    EXPECT_EQ(hex, "x=00AB5C");
}

TEST(TextFormat, ParsingNumbers)
{
    struct Case {
        const char* text;
        int radix;
        LONGLONG value;
    } cases[] = {
        {"0x1F", 10, 31},
        {"0X1F", 10, 0},
        {"0x1F", 8, 31},
        {"-42", 10, -42},
        {"777", 8, 511},
        {"-ff", 16, -255},
        {"+101", 2, 5},
        {"0x", 10, 0},
        {"99999999999999999999999", 10, 9223372036854775807ll}, // clamped, no overflow
        {"1g", 16, 16 + ('g' - '0')}, // every character counts as a digit
    };
    // The "0x1F" pair gives 31 in radix 10 and radix 8 alike, because the prefix overrides the
    // radix. "0x" is too short for the prefix and is read as decimal up to the x, giving 0.
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumberText(c.text, c.radix), c.value) << c.text;
    (void)ParseNumberText("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 36); // wraps without undefined behaviour

    char text[] = "12g4";
    // Reading stops at the g, yet the whole text is upper-cased, so the g after the digits changes
    // too.
    EXPECT_EQ(ParseHex64(text, 4), 0x12u);
    EXPECT_STREQ(text, "12G4");
    char dbcs[] = "\x83\x61" "ab";
    // 0x83 is no hexadecimal digit, so nothing is read, although the letters behind the
    // double-byte character are still upper-cased.
    EXPECT_EQ(ParseHex64(dbcs, 8), 0u);
    EXPECT_STREQ(dbcs, "\x83\x61" "AB"); // the trail byte 'a' is left alone
    char many[] = "123456789abcdef0123";
    // The text has 19 digits; the limit of 16 leaves the last three unread.
    EXPECT_EQ(ParseHex64(many, 16), 0x123456789ABCDEF0ull);

    EXPECT_TRUE(IsDecimalText(""));
    EXPECT_TRUE(IsDecimalText("0123"));
    EXPECT_FALSE(IsDecimalText("12a"));
    EXPECT_TRUE(IsHexText("DEADbeef"));
    // The x is no hexadecimal digit, so a prefixed number fails this check even though
    // ParseNumberText accepts it.
    EXPECT_FALSE(IsHexText("0x12"));
}

TEST(TextFormat, NonNegativeNumberCheckShowsItsMessage)
{
    static const StringTableEntry table[] = {
        {51736, "0\x88\xc8\x8f\xe3\x82\xcc\x90\x94\x92\x6c\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"}};
    RegisterStringTable(table, 1);
    ScriptedPrompt prompt;
    EXPECT_TRUE(CheckNonNegativeNumberText(""));
    EXPECT_TRUE(CheckNonNegativeNumberText("120"));
    EXPECT_TRUE(prompt.Shown().empty());
    for (const char* bad : {"-1", "1.5", " 1", "x"}) {
        // Cleared on each pass so that the count of 1 below belongs to this text alone, with one
        // answer queued for the one message expected.
        prompt.Clear();
        prompt.Answer(IDOK);
        EXPECT_FALSE(CheckNonNegativeNumberText(bad)) << bad;
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, 51736u);
        EXPECT_EQ(prompt.Shown()[0].text, table[0].text);
    }
    // The table is taken out again so that its message text does not stay registered for later
    // tests.
    UnregisterStringTable(table);
}
